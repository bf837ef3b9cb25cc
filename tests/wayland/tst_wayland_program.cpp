#include <signal.h>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/TestMain.h"
#include "tests/wayland/WaylandTools.h"

namespace {

// Sends keys through the compositor as a keyboard would. wtype's first key
// of each run is lost while the compositor takes its new keymap: a Shift
// goes first, and the keys that count half a second later (on a loaded
// machine the compositor took longer, and the next keys were lost too).
bool Type(const QStringList &keys) {
    QProcess wtype;
    wtype.start(QStringLiteral("wtype"), QStringList{"-k", "Shift_L", "-s", "500"} + keys);
    return wtype.waitForFinished(20000) && wtype.exitCode() == 0;
}

// What grim reads over a little more than a blink of the text caret: a
// capture taken meanwhile equals one of them.
QList<QImage> GrimShotsOverABlink() {
    QList<QImage> shots;
    for (int i = 0; i < 8; ++i) {
        shots << GrimShot();
        QTest::qWait(150);
    }
    return shots;
}

bool EqualsOneOf(const QImage &image, const QList<QImage> &shots, const QRect &part) {
    for (const QImage &shot : shots)
        if (SameColours(image, shot.copy(part))) return true;
    return false;
}

// Sway's id of the window that has the keyboard, or 0.
qint64 FocusedView() {
    for (const SwayView &view : SwayViews())
        if (view.focused) return view.id;
    return 0;
}

// Waits until the keyboard has stayed at one window for two seconds.
bool KeyboardStaysAtOneWindow() {
    const QDeadlineTimer deadline(30000);
    qint64 view = FocusedView();
    QElapsedTimer same;
    same.start();
    while (!deadline.hasExpired()) {
        QTest::qWait(50);
        const qint64 now = FocusedView();
        if (now != view) {
            view = now;
            same.restart();
        } else if (view != 0 && same.elapsed() >= 2000) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The built program on the headless sway session, driven by keys through
// the compositor as a person would: what its captures save is what grim
// reads from the screen.
class WaylandProgramTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QProcess program_;
    QRect window_;

    // Once the browser window has the keyboard, reads the screen with grim
    // into `shots`, presses a capture key, answers the save box with `name`
    // and reads the saved picture into `saved`; then reads the screen again
    // into `shots`, for a window of an earlier test that was still going.
    void CaptureWithKey(const QString &key, const QString &name, QList<QImage> &shots,
                        QImage &saved) {
        const QString path = dir_.filePath(name);
        QVERIFY2(QTest::qWaitFor([] { return SwayFocusedTitle().endsWith("Webvane"); }, 20000),
                 qPrintable("the keyboard is at " + SwayFocusedTitle()));
        shots = GrimShotsOverABlink();
        QVERIFY(Type({"-M", "ctrl", "-k", key, "-m", "ctrl"}));
        // Typing goes where the keyboard is: into the box once it has it.
        QVERIFY2(QTest::qWaitFor([] { return SwayFocusedTitle() == "Save Picture As..."; }, 20000),
                 qPrintable("no save box; the keyboard is at " + SwayFocusedTitle()));
        // The box opens in the program's directory, this test's, and takes
        // the bare name: a name that starts no other file's, so that no list
        // of completions opens and takes the keys.
        QVERIFY(Type({name}));
        QVERIFY(Type({"-k", "Return"}));
        // The picture is written once the box has gone.
        QVERIFY2(QTest::qWaitFor([&] { return !(saved = QImage(path)).isNull(); }, 20000),
                 qPrintable("nothing saved; the keyboard is at " + SwayFocusedTitle()));
        QVERIFY(QTest::qWaitFor([] { return SwayFocusedTitle().endsWith("Webvane"); }, 20000));
        shots += GrimShotsOverABlink();
    }

private slots:
    void initTestCase() {
        const QString copy = dir_.filePath(QStringLiteral("webvane"));
        QVERIFY(QFile::copy(QStringLiteral(WEBVANE_EXECUTABLE), copy));
        program_.setProgram(copy);
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        program_.start();
        QVERIFY(program_.waitForStarted());
        QVERIFY(QTest::qWaitFor([] { return SwayFocusedTitle().endsWith("Webvane"); }, 30000));
        // The window is made anew as the page's view joins it (a GL window
        // from then on), once its first page has loaded or a moment after
        // the load started: keys sent before would go to the window that
        // goes, as might its title.
        QVERIFY(KeyboardStaysAtOneWindow());
        QVERIFY(SwayFocusedTitle().endsWith("Webvane"));
        window_ = SwayWindowRect(SwayFocusedTitle());
    }
    // Its files are of no interest here: it ends at once.
    void cleanupTestCase() {
        program_.kill();
        program_.waitForFinished(20000);
    }

    // The window's app id is the desktop entry's id, by which panels find
    // the program's name and icon.
    void appIdIsTheDesktopEntryId() {
        QStringList appIds;
        for (const SwayView &view : SwayViews())
            if (view.pid == program_.processId()) appIds << view.appId;
        QCOMPARE(appIds, QStringList{"io.github.webvane.webvane"});
    }

    void screenKeySavesWhatTheCompositorShows() {
        QList<QImage> shots;
        QImage saved;
        CaptureWithKey(QStringLiteral("F8"), QStringLiteral("screen.bmp"), shots, saved);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(saved.size(), shots.constFirst().size());
        QVERIFY(EqualsOneOf(saved, shots, saved.rect()));
    }

    // The active window's capture holds the window as the compositor shows
    // it, black past its edges.
    void activeWindowKeySavesTheWindow() {
        QList<QImage> shots;
        QImage saved;
        CaptureWithKey(QStringLiteral("F7"), QStringLiteral("form.bmp"), shots, saved);
        if (QTest::currentTestFailed()) return;
        const QRect own = QRect(QPoint(), window_.size()) & saved.rect();
        QVERIFY(EqualsOneOf(saved.copy(own), shots, own.translated(window_.topLeft())));
        if (saved.height() > window_.height()) {
            QVERIFY(AllBlack(
                saved.copy(0, window_.height(), saved.width(), saved.height() - window_.height())));
        }
    }
};

WEBVANE_TEST_MAIN(WaylandProgramTest)
#include "tst_wayland_program.moc"
