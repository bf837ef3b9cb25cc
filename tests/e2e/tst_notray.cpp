#include <signal.h>
#include <sys/prctl.h>
#include <xcb/xcb.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>

#include "tests/support/TestMain.h"
#include "tests/support/XTools.h"

namespace {

// Polls `done` until it holds or `timeoutMs` has passed.
template <typename Condition>
bool WaitUntil(Condition done, int timeoutMs = 20000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(20);
    }
    return true;
}

// Started processes die with this test, even when it is killed.
void DieWithParent(QProcess &process) {
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// The ICCCM state the window manager gives a client window: "Normal",
// "Iconic", "Withdrawn", or empty when the window has none or is gone.
QString WmState(const QString &window) {
    const QString out = RunXTool(QStringLiteral("xprop"), {"-id", window, "WM_STATE"});
    static const QRegularExpression state(QStringLiteral("window state: (\\w+)"));
    const QRegularExpressionMatch match = state.match(out);
    return match.hasMatch() ? match.captured(1) : QString();
}

xcb_atom_t Atom(xcb_connection_t *connection, const char *name) {
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Pings the program through `window` as a window manager does, and waits
// for its answer: the program answers once it has taken in every event the
// X server sent it before the ping.
bool PingProgram(const QString &window) {
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The answer goes to the root window, to whoever takes its structure
    // events.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t ping = Atom(connection, "_NET_WM_PING");
    const xcb_window_t target = window.toUInt();
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = Atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = ping;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = target;
    xcb_send_event(connection, 0, target, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
    bool answered = false;
    const QDeadlineTimer deadline(20000);
    while (!answered && !deadline.hasExpired() && !xcb_connection_has_error(connection)) {
        xcb_generic_event_t *event = xcb_poll_for_event(connection);
        if (!event) {
            QThread::msleep(5);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto *reply = reinterpret_cast<const xcb_client_message_event_t *>(event);
            answered = reply->data.data32[0] == ping && reply->data.data32[2] == target;
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return answered;
}

// The owner of the notification area's selection on the first screen, none
// where no notification area runs (nor where the display cannot be reached).
xcb_window_t TrayOwner() {
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    xcb_window_t owner = XCB_NONE;
    if (!xcb_connection_has_error(connection)) {
        xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
            connection,
            xcb_get_selection_owner(connection, Atom(connection, "_NET_SYSTEM_TRAY_S0")), nullptr);
        if (reply) owner = reply->owner;
        std::free(reply);
    }
    xcb_disconnect(connection);
    return owner;
}

}  // namespace

// The built program on a desktop with a window manager but no notification
// area: nothing could show a hidden window again, so every hide minimizes.
class NoTrayTest : public QObject {
    Q_OBJECT

    static bool WriteFile(const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    static void Activate(const QString &window) {
        QVERIFY2(ActivateWindow(window),
                 qPrintable(window + " not focused: " + XDoTool({"getwindowfocus", "-f"}) + " " +
                            WmState(window) + " active " + XDoTool({"getactivewindow"})));
    }

    // Brings a minimized window back, as its taskbar entry would.
    static bool Restore(const QString &window) {
        XDoTool({"windowactivate", window});
        return WaitUntil([&] { return WmState(window) == QLatin1String("Normal"); });
    }

    // Releases the hot key. Minimized, the program's windows no longer have
    // the focus, so the release reaches none of them, and for a moment after
    // a window loses the focus the toolkit still counts it focused: ticks in
    // that moment take the key as held and minimize every window, also one
    // just restored. So the release goes to `window` as well, and once the
    // program has answered a ping sent after it, no tick acts on the key.
    static bool ReleaseHotKey(const QString &window) {
        XDoTool({"keyup", "Escape"});
        XDoTool({"keyup", "--window", window, "Escape"});
        return PingProgram(window);
    }

private slots:
    // The desktop (scripts/private-display without its notification area)
    // has a window manager and nothing that owns the tray selection.
    void initTestCase() {
        QCOMPARE(TrayOwner(), xcb_window_t(XCB_NONE));
        QVERIFY(RunXTool(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"})
                    .contains(QStringLiteral("window id")));
    }

    void hideMinimizesEveryWindow() {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(QStringLiteral(WEBVANE_EXECUTABLE), dir.filePath("webvane")));
        const QByteArray settings =
            "HistoryFile = History.txt\r\nUpdateHistory = False\r\nHotKey = 27\r\n"
            "HotKeyStatus = 2\r\nNewWindow = 1\r\n";
        QVERIFY(WriteFile(dir.filePath("webvane2.ini"), settings));
        QVERIFY(WriteFile(dir.filePath("History.txt"), "[Webvane History]\r\n"));

        QProcess program;
        DieWithParent(program);
        program.setProgram(dir.filePath("webvane"));
        program.setWorkingDirectory(QDir::tempPath());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start();
        QVERIFY(program.waitForStarted());
        // Found once their first page has loaded: the window the engine's
        // view joins is made anew then, under another id.
        const QStringList first = WaitForWindows(QStringLiteral("^about:blank - Webvane$"));
        QCOMPARE(first.size(), 1);
        const QString main = first[0];

        // File > New > Window: the hot key acts on the additional window too.
        Activate(main);
        XDoTool({"key", "--clearmodifiers", "ctrl+n"});
        QStringList both;
        QVERIFY(WaitUntil([&] {
            both = WaitForWindows(QStringLiteral("^about:blank - Webvane$"), 2000);
            return both.size() == 2;
        }));
        const QString extra = both[0] == main ? both[1] : both[0];

        // The hot key, held until it has acted: both windows go to the
        // taskbar (Iconic), none is withdrawn out of reach.
        Activate(main);
        XDoTool({"keydown", "Escape"});
        const bool minimized = WaitUntil([&] {
            return WmState(main) == QLatin1String("Iconic") &&
                   WmState(extra) == QLatin1String("Iconic");
        });
        QVERIFY(ReleaseHotKey(main));
        QVERIFY2(minimized, qPrintable(WmState(main) + " " + WmState(extra)));
        QCOMPARE(program.state(), QProcess::Running);

        // Window > Hide acts on its own window only, and minimizes it too.
        QVERIFY(Restore(extra));
        Activate(extra);
        XDoTool({"key", "--clearmodifiers", "ctrl+F1"});
        QVERIFY(WaitUntil([&] { return WmState(extra) == QLatin1String("Iconic"); }));
        QCOMPARE(WmState(main), QStringLiteral("Iconic"));
        QCOMPARE(program.state(), QProcess::Running);

        // Brought back, both close with File > Close; the program ends with
        // the last one and leaves its files as they were.
        for (const QString &window : {extra, main}) {
            QVERIFY(Restore(window));
            Activate(window);
            XDoTool({"key", "--clearmodifiers", "ctrl+q"});
            QVERIFY(WaitUntil([&] {
                const QString state = WmState(window);
                return state.isEmpty() || state == QLatin1String("Withdrawn");
            }));
        }
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 (QStringList{"History.txt", "webvane", "webvane2.ini"}));
    }
};

WEBVANE_TEST_MAIN(NoTrayTest)
#include "tst_notray.moc"
