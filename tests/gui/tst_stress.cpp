// Drives real pages through the program's event paths in an order drawn
// from a seed: popups asked, answered, closed and ended in between, windows
// closed while a question is open, downloads started, cancelled and failed,
// full screen entered and the window hidden, feature requests, the leave
// question, navigations and renderers killed. Every question the program
// asks runs more of these steps before it is answered, as a person's slow
// answer lets the pages go on.
//
// WEBVANE_STRESS_SEED (1 unless set) and WEBVANE_STRESS_SECONDS (20 unless
// set) choose the run. It prints its seed first and the number of events
// driven at the end; a fault ends the process (on the sanitizer build, with
// the sanitizer's report), and scripts/stress prints the seed.

#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <memory>

#include "app/AppState.h"
#include "app/Boxes.h"
#include "app/QtUiServices.h"
#include "browser/WebBrowser.h"
#include "browser/WindowRegistry.h"
#include "browser/frmDownloads.h"
#include "browser/frmMain.h"
#include "root/ProgramState.h"
#include "tests/support/Files.h"
#include "tests/support/LocalServer.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TestMain.h"
#include "tests/support/Windows.h"

namespace {

// How deep steps run inside the questions of other steps.
constexpr int kMaxDepth = 3;

// Answers every question at random, after `whileAsked` has run.
class StressUi : public ScriptedUiServices {
public:
    explicit StressUi(QRandomGenerator &random, const QString &folder)
        : random_(random), folder_(folder) {}

    std::function<void()> whileAsked;
    int questions = 0;  // message boxes and file dialogs answered
    int ownBoxes = 0;   // of them, the program's own boxes shown

    MsgAnswer MsgBox(const QString &text, const QString &title, MsgButtons buttons,
                     MsgIcon icon) override {
        ++questions;
        if (RealBox()) return QtUiServices().MsgBox(text, title, buttons, icon);
        if (whileAsked) whileAsked();
        msgCalls.clear();
        msgAnswers.clear();
        const bool first = random_.bounded(2) == 0;
        if (buttons == MsgButtons::LeaveStay)
            msgAnswers << (first ? MsgAnswer::Leave : MsgAnswer::Stay);
        else
            msgAnswers << (first ? MsgAnswer::Yes : MsgAnswer::No);
        return ScriptedUiServices::MsgBox(text, title, buttons, icon);
    }

    // Cancelled, a new file in the test's folder, or a file in a "folder"
    // that is a plain file, where the download fails.
    QString ShowFileDialog(const FileDialogRequest &request, QWidget *owner) override {
        ++questions;
        if (RealBox()) return QtUiServices().ShowFileDialog(request, owner);
        if (whileAsked) whileAsked();
        fileCalls.clear();
        fileAnswers.clear();
        switch (random_.bounded(3)) {
            case 0:
                break;
            case 1:
                fileAnswers << folder_ + "/saved-" + QString::number(random_.generate()) + ".bin";
                break;
            default:
                fileAnswers << folder_ + "/plain/saved.bin";
        }
        return ScriptedUiServices::ShowFileDialog(request, owner);
    }

private:
    // One box in three is the program's own while the run goes on: it shows
    // until the test's box closer cancels it, at times after further steps,
    // among them the tray's and the hot key's actions on every window. Once
    // the run is over the closer has stopped: the windows' last questions
    // are the scripted ones.
    bool RealBox() {
        if (!whileAsked || random_.bounded(3) != 0) return false;
        ++ownBoxes;
        return true;
    }

    QRandomGenerator &random_;
    QString folder_;
};

QList<frmMain *> BrowserWindows() {
    QList<frmMain *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<frmMain *>(widget))
            if (!window->IsUnloaded()) windows << window;
    return windows;
}

}  // namespace

class StressTest : public QObject {
    Q_OBJECT

    LocalServer server_;
    QTemporaryDir dir_;
    QRandomGenerator random_;
    int events_ = 0;
    int kills_ = 0;
    int fileFields_ = 0;  // file fields' dialogs cancelled
    int depth_ = 0;

    template <typename T>
    T Pick(const QList<T> &items) {
        return items.at(random_.bounded(qsizetype(items.size())));
    }

    QString Web(const QString &path) const { return "http://" + server_.Address() + path; }

    QString Address() {
        const QString local =
            QString::fromLatin1(QUrl::fromLocalFile(WEBVANE_FIXTURES "/web/").toEncoded());
        return Pick(QStringList{Web("/web/stress.html"), Web("/web/stress.html"),
                                local + "stress.html", Web("/web/page1.html"), Web("/slow"),
                                Web("/web/leave.html"), local + "frameset.html", "about:blank",
                                Web("/download")});
    }

    QList<QWebEnginePage *> Pages() {
        QList<QWebEnginePage *> pages;
        for (frmMain *window : BrowserWindows())
            if (window->wbBrowser()->IsEngineAttached())
                pages << window->wbBrowser()->view()->page();
        for (QWebEngineView *popup : PopupViews()) pages << popup->page();
        return pages;
    }

    void OpenWindow() {
        if (!BrowserWindows().isEmpty()) {
            Pick(BrowserWindows())->Action("mnuWindow")->trigger();
            return;
        }
        // Every window gone: the program starts again.
        if (depth_ > 1) return;
        ProgramState::Reset();
        App().AppPath = dir_.path() + '/';
        App().NewWindow = random_.bounded(3);
        frmMain *window = NewBrowserWindow();
        Registry().MainWindow = window;
        window->Load();
        window->show();
    }

    void PageAct() {
        const QList<QWebEnginePage *> pages = Pages();
        if (pages.isEmpty()) return;
        static const QStringList acts{"fullScreen", "leaveFullScreen", "keep",  "notify",
                                      "locate",     "camera",          "alert", "confirm",
                                      "close",      "closeOpened"};
        QString script;
        switch (random_.bounded(6)) {
            case 0:
                script = QStringLiteral("act('open', '%1')")
                             .arg(Pick(QStringList{"page2.html", Web("/web/stress.html"),
                                                   "about:blank", Web("/download"), Web("/slow"),
                                                   Web("/web/page1.html")}));
                break;
            case 1:
                script = QStringLiteral("act('flood', %1)").arg(random_.bounded(1, 6));
                break;
            case 2:
                script = QStringLiteral("act('moveOpened', '%1')").arg(Address());
                break;
            case 3:
                script = QStringLiteral("act('go', '%1')")
                             .arg(Pick(QStringList{Web("/download"), Web("/big"), Address()}));
                break;
            case 4:
                script = QStringLiteral("act('spin', %1)").arg(random_.bounded(600));
                break;
            default:
                script = QStringLiteral("act('%1')").arg(Pick(acts));
        }
        Pick(pages)->runJavaScript("if (window.act) " + script);
    }

    // A click on the page, which lets an armed step run with the person's
    // activation.
    void ClickPage() {
        const QList<frmMain *> windows = BrowserWindows();
        if (!windows.isEmpty()) ClickPage(Pick(windows));
    }
    void ClickPage(frmMain *window) {
        if (!window->isVisible() || !window->wbBrowser()->IsEngineAttached()) return;
        QWidget *input = window->wbBrowser()->view()->focusProxy();
        if (!input) return;
        QTest::mouseClick(input, Qt::LeftButton, {},
                          QPoint(random_.bounded(1, 300), random_.bounded(1, 200)));
    }

    // A page's file field (one file or several) asks at the next click.
    void FileFieldStep() {
        const QList<frmMain *> windows = BrowserWindows();
        if (windows.isEmpty()) return;
        const QPointer<frmMain> window = Pick(windows);
        const auto armed = std::make_shared<bool>(false);  // the answer may come late
        window->wbBrowser()->view()->page()->runJavaScript(
            QStringLiteral("if (window.act) act('chooseFiles', %1)")
                .arg(random_.bounded(2) ? "true" : "false"),
            [armed](const QVariant &) { *armed = true; });
        if (QTest::qWaitFor([&] { return *armed || !window; }, 1000) && window) ClickPage(window);
    }

    void Trigger(const QList<const char *> &names) {
        const QList<frmMain *> windows = BrowserWindows();
        if (windows.isEmpty()) return;
        if (QAction *action = Pick(windows)->Action(Pick(names))) action->trigger();
    }

    void KillRenderer() {
        const QList<QWebEnginePage *> pages = Pages();
        if (pages.isEmpty()) return;
        const qint64 pid = Pick(pages)->renderProcessPid();
        if (pid > 0 && pid != getpid() && kill(pid_t(pid), SIGKILL) == 0) ++kills_;
    }

    void PopupStep() {
        const QList<QWebEngineView *> popups = PopupViews();
        if (popups.isEmpty()) return;
        QWebEngineView *popup = Pick(popups);
        switch (random_.bounded(3)) {
            case 0:
                popup->close();
                break;
            case 1:
                popup->page()->load(QUrl(Address()));
                break;
            default:
                popup->hide();
        }
    }

    void DownloadStep() {
        frmDownloads *downloads = frmDownloads::Current();
        if (!downloads) return;
        const QList<DownloadRow *> rows = downloads->findChildren<DownloadRow *>();
        if (rows.isEmpty()) return;
        DownloadRow *row = Pick(rows);
        // Open and Open folder start the desktop's programs: not here.
        QPushButton *button = random_.bounded(2) ? row->cbCancel : row->cbResume;
        if (button->isVisible() && button->isEnabled()) button->click();
        if (random_.bounded(4) == 0) downloads->close();
    }

    void KeyStep() {
        const QList<frmMain *> windows = BrowserWindows();
        if (windows.isEmpty()) return;
        QTest::keyClick(Pick(windows),
                        Pick(QList<Qt::Key>{Qt::Key_F11, Qt::Key_Escape, Qt::Key_F5}));
    }

    void CloseWindow() {
        const QList<frmMain *> windows = BrowserWindows();
        if (windows.isEmpty()) return;
        frmMain *window = Pick(windows);
        switch (random_.bounded(3)) {
            case 0:
                window->close();
                break;
            case 1:
                window->Action("mnuClose")->trigger();
                break;
            default:
                window->Action("mnuUnload")->trigger();
        }
    }

    // One step, drawn from the seed; steps nest inside the questions they
    // bring.
    void Step() {
        if (depth_ >= kMaxDepth) return;
        ++events_;
        ++depth_;
        switch (random_.bounded(17)) {
            case 0:
                OpenWindow();
                break;
            case 1:
            case 2:
                if (!BrowserWindows().isEmpty())
                    Pick(BrowserWindows())->wbBrowser()->Navigate(Address());
                break;
            case 3:
            case 4:
            case 5:
                PageAct();
                break;
            case 6:
                ClickPage();
                break;
            case 7:
                CloseWindow();
                break;
            case 8:
                Trigger({"mnuHide", "mnuShow", "mnuMinimize", "mnuSysTrayHide", "mnuSysTrayShow"});
                break;
            case 9:
                if (random_.bounded(4) == 0) Trigger({"mnuSysTrayClose"});
                break;
            case 10:
                KillRenderer();
                break;
            case 11:
                Trigger({"mnuBack", "mnuForward", "mnuRefresh", "mnuStop", "mnuHome"});
                break;
            case 12:
                App().NewWindow = random_.bounded(3);
                PopupStep();
                break;
            case 13:
                DownloadStep();
                break;
            case 14:
                KeyStep();
                break;
            case 15:
                FileFieldStep();
                break;
            default:
                QTest::qWait(random_.bounded(200));
        }
        --depth_;
    }

    void Pause() { QTest::qWait(random_.bounded(40)); }

private slots:
    void initTestCase() {
        QVERIFY(server_.listen(QHostAddress::LocalHost));
        QVERIFY(PlaceFile(dir_.filePath("plain"), "a plain file"));
        qApp->setQuitOnLastWindowClosed(false);
    }

    void pageEventsInRandomOrder() {
        const quint32 seed = qEnvironmentVariableIsSet("WEBVANE_STRESS_SEED")
                                 ? qEnvironmentVariable("WEBVANE_STRESS_SEED").toUInt()
                                 : 1;
        const int seconds = qEnvironmentVariableIsSet("WEBVANE_STRESS_SECONDS")
                                ? qEnvironmentVariableIntValue("WEBVANE_STRESS_SECONDS")
                                : 20;
        qInfo("stress seed %u, %d seconds", seed, seconds);
        random_.seed(seed);
        StressUi ui(random_, dir_.path());
        ui.whileAsked = [this] {
            for (int n = random_.bounded(3); n > 0; --n) {
                Step();
                Pause();
            }
        };
        // An open box of the program's own is cancelled, at times after more
        // steps: any of them, also one hidden with its window, so their
        // event loops end in any order. Each round sets up the next before
        // its steps, so a box that one of them asks is cancelled too (a
        // timer does not fire again while its own call runs).
        auto closer = std::make_unique<QObject>();
        std::function<void()> closeABox = [&] {
            QTimer::singleShot(150, closer.get(), closeABox);
            const QList<QDialog *> open = OpenBoxes();
            if (open.isEmpty()) return;
            const QPointer<QDialog> box = Pick(open);
            if (random_.bounded(2) == 0) Step();
            if (!box) return;
            if (box->objectName() == "fileFieldDialog") ++fileFields_;
            box->reject();
        };
        QTimer::singleShot(150, closer.get(), closeABox);

        OpenWindow();
        QElapsedTimer running;
        running.start();
        while (running.elapsed() < seconds * 1000) {
            Step();
            Pause();
        }
        closer.reset();
        ui.whileAsked = nullptr;
        for (frmMain *window : BrowserWindows()) window->close();
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<frmMain *>(widget) || qobject_cast<QWebEngineView *>(widget))
                widget->deleteLater();
        delete frmDownloads::Current();
        QTest::qWait(200);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgramState::Reset();
        qInfo(
            "stress events driven: %d, questions answered: %d (%d in the program's own boxes), "
            "file fields' dialogs cancelled: %d, renderers killed: %d",
            events_, ui.questions, ui.ownBoxes, fileFields_, kills_);
        QVERIFY(events_ > 0);
    }
};

WEBVANE_TEST_MAIN(StressTest)
#include "tst_stress.moc"
