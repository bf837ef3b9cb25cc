// What pages ask of a browser window: to be kept when it closes, to use a
// feature, to fill the screen, to close a popup. Real windows, the real
// engine, real X input.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/AppState.h"
#include "app/Boxes.h"
#include "app/WindowLifetime.h"
#include "browser/Downloads.h"
#include "browser/WebBrowser.h"
#include "browser/frmDownloads.h"
#include "browser/frmMain.h"
#include "root/ProgramState.h"
#include "tests/support/Files.h"
#include "tests/support/LocalServer.h"
#include "tests/support/PageScript.h"
#include "tests/support/ScriptedKeyState.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TestMain.h"
#include "tests/support/TlsServer.h"
#include "tests/support/Windows.h"
#include "tests/support/XTools.h"
#include "tray/TrayIcon.h"
#include "tray/modHotKey.h"

namespace {

constexpr int kWait = 30000;  // ms; an upper bound for an event, never a pause

void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QString WindowId(const QWidget *window) { return QString::number(window->winId()); }

bool WmFullScreen(const QWidget *window) {
    return RunXTool("xprop", {"-id", WindowId(window), "_NET_WM_STATE"})
        .contains("_NET_WM_STATE_FULLSCREEN");
}

QWebEnginePage *PageOf(frmMain *window) { return window->wbBrowser()->view()->page(); }

QString FixtureUrl(const char *name) {
    return QUrl::fromLocalFile(QStringLiteral(WEBVANE_FIXTURES "/web/") + name).toString();
}

// Whether `window` is off the screen: hidden, or minimized where hidden
// windows could not be brought back.
bool OffScreen(const QWidget *window) { return window->isHidden() || window->isMinimized(); }

// The page dialog shown, if one is.
QDialog *PageDialog() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("pageDialog") && widget->isVisible())
            return static_cast<QDialog *>(widget);
    return nullptr;
}

// The leave questions among the boxes shown (saving at the unload may show
// others).
QList<ScriptedUiServices::MsgCall> LeaveQuestions(const ScriptedUiServices &ui) {
    QList<ScriptedUiServices::MsgCall> calls;
    for (const ScriptedUiServices::MsgCall &call : ui.msgCalls)
        if (call.buttons == MsgButtons::LeaveStay) calls << call;
    return calls;
}

}  // namespace

class PageRequestsTest : public QObject {
    Q_OBJECT

    LocalServer server_;
    std::unique_ptr<QTemporaryDir> dir_;

    static bool Load(frmMain *window, const QString &address) {
        QSignalSpy finished(PageOf(window), &QWebEnginePage::loadFinished);
        window->wbBrowser()->Navigate(address);
        return finished.wait(kWait);
    }

    // Clicks the page of `window` at `point` (page pixels), as the pointer
    // does, where the engine takes its input. The engine drops input until
    // it has drawn the page: the click is repeated until the page has seen
    // one.
    static QWidget *ClickPage(frmMain *window, QPoint point) {
        return ClickView(window->wbBrowser()->view(), point);
    }
    static QWidget *ClickView(QWebEngineView *view, QPoint point) {
        QWidget *input = view->focusProxy();
        if (!input || !ActivateWindow(WindowId(view->window()))) return nullptr;
        RunScript(view->page(),
                  "window.clicks = 0; document.addEventListener('mousedown',"
                  " function () { ++window.clicks; }, true)");
        for (int tries = 0; tries < 60; ++tries) {
            QTest::mouseClick(input, Qt::LeftButton, {}, point);
            if (QTest::qWaitFor(
                    [&] { return RunScript(view->page(), "window.clicks").toInt() > 0; }, 500))
                return input;
        }
        return nullptr;
    }

    QString SettingsFile() const { return dir_->filePath("webvane2.ini"); }

private slots:
    void initTestCase() { QVERIFY(server_.listen(QHostAddress::LocalHost)); }

    void init() {
        ProgramState::Reset();
        dir_ = std::make_unique<QTemporaryDir>();
        App().AppPath = dir_->path() + QLatin1Char('/');
        App().HotKey = 27;
        App().HotKeyStatus = 0;
    }

    void cleanup() {
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<frmMain *>(w) || qobject_cast<QWebEngineView *>(w)) windows << w;
        for (const QPointer<QWidget> &w : windows) delete w.data();
        CancelRunningDownloads();
        ForgetEndedDownloads();
        delete frmDownloads::Current();
        // An icon left to the application object's end would outlive the
        // windows it belongs to.
        qDeleteAll(qApp->findChildren<QSystemTrayIcon *>());
        FlushDeletes();
    }

    // Ctrl+Shift+Y in a browser window brings the downloads window back
    // once it was closed, with this run's downloads; Clear takes the ended
    // ones off, the running ones stay.
    void downloadsWindowComesBack() {
        QTemporaryDir target;
        ScriptedUiServices ui;
        ui.fileAnswers << target.filePath("notes.txt");
        ui.onMsgBox = [&](const ScriptedUiServices::MsgCall &call) {
            if (call.text.contains("several files")) ui.msgAnswers.prepend(MsgAnswer::Yes);
        };
        frmMain *window = OpenMainWindow();
        QVERIFY(window);
        window->wbBrowser()->Navigate("http://" + server_.Address() + "/download");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target.filePath("notes.txt")), kWait);
        window->wbBrowser()->Navigate("http://" + server_.Address() +
                                      "/file?name=big.bin&size=20000000");
        QTRY_COMPARE_WITH_TIMEOUT(frmDownloads::Current()->findChildren<DownloadRow *>().size(), 2,
                                  kWait);
        frmDownloads::Current()->close();
        QVERIFY(!frmDownloads::Current()->isVisible());
        QVERIFY(ActivateWindow(WindowId(window)));
        QVERIFY(XDoToolWithEvents({"key", "ctrl+shift+y"}));
        QTRY_VERIFY_WITH_TIMEOUT(frmDownloads::Current()->isVisible(), kWait);
        QTest::mouseClick(frmDownloads::Current()->cbClear, Qt::LeftButton);
        QTRY_COMPARE(frmDownloads::Current()->findChildren<DownloadRow *>().size(), 1);
        QCOMPARE(frmDownloads::Current()->findChild<DownloadRow *>()->FilePath(),
                 target.filePath("big.bin"));
        QVERIFY(QFile::exists(target.filePath("notes.txt")));
    }

    // Closing the last window while a download runs asks whether to cancel
    // it and quit: Quit ends the program with nothing of the file left,
    // Wait keeps it, with the downloads window, until the file is whole.
    // The hot key's unload and the end of the session ask nothing: they
    // cancel it, leaving nothing.
    void endingWithADownloadRunning_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close, Quit") << "Quit";
        QTest::newRow("close, Wait") << "Wait";
        QTest::newRow("hot key") << "hot key";
        QTest::newRow("end signal") << "end signal";
    }
    void endingWithADownloadRunning() {
        QFETCH(QString, how);
        QTemporaryDir target;
        const QString file = target.filePath("big.bin");
        ScriptedUiServices ui;
        ui.fileAnswers << file;
        ui.onMsgBox = [&](const ScriptedUiServices::MsgCall &call) {
            if (call.buttons == MsgButtons::QuitWait && how == "Quit")
                ui.msgAnswers.prepend(MsgAnswer::Quit);
        };
        ScriptedKeyState keys;
        if (how == "hot key") App().HotKeyStatus = 3;
        // As the program ends.
        bool ended = false;
        const QMetaObject::Connection end = connect(
            &WindowLifetime::instance(), &WindowLifetime::lastWindowUnloaded, this,
            [&] { EndAfterDownloads([&] { ended = true; }); }, Qt::QueuedConnection);
        const auto disconnectEnd = qScopeGuard([&] { disconnect(end); });
        QPointer<frmMain> window = OpenMainWindow();
        QVERIFY(window);
        window->wbBrowser()->Navigate("http://" + server_.Address() +
                                      "/file?name=big.bin&size=20000000");
        QTRY_VERIFY_WITH_TIMEOUT(frmDownloads::Current(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(
            frmDownloads::Current()->findChild<DownloadRow *>()->lblStatus->text().contains("/s"),
            kWait);
        QCOMPARE(RunningDownloadCount(), 1);
        if (how == "hot key")
            keys.Press(27);
        else if (how == "end signal")
            CloseEveryWindow();
        else
            window->Action("mnuClose")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!window, kWait);
        const auto asked = [&] {
            QList<ScriptedUiServices::MsgCall> calls;
            for (const auto &call : ui.msgCalls)
                if (call.buttons == MsgButtons::QuitWait) calls << call;
            return calls;
        };
        if (how == "Quit" || how == "Wait") {
            QTRY_COMPARE_WITH_TIMEOUT(asked().size(), 1, kWait);
            QCOMPARE(asked()[0].text,
                     QStringLiteral("1 download is still running. Cancel it and quit?"));
            QCOMPARE(asked()[0].title, QStringLiteral("Webvane: Downloads"));
        }
        if (how == "Wait") {
            QVERIFY(!ended);
            QVERIFY(frmDownloads::Current()->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
            QCOMPARE(FileContent(file), QByteArray(20000000, 'x'));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        if (how != "Quit") QCOMPARE(asked().size(), 0);
        QCOMPARE(RunningDownloadCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(target.path()).entryList(QDir::Files | QDir::Hidden),
                                  QStringList(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir::home().entryList({".webvane-download-*"}, QDir::Files | QDir::Hidden),
            QStringList(), kWait);
    }

    // The leave question is recognised by the engine's own sentence: a page
    // of the engine alone, asked to leave a page that holds what was typed,
    // asks exactly the sentence the program looks for. An engine that words
    // it otherwise fails here.
    void engineAsksTheRecognisedLeaveSentence() {
        class RecordingPage : public QWebEnginePage {
        public:
            QStringList asked;

        protected:
            bool javaScriptConfirm(const QUrl &, const QString &msg) override {
                asked << msg;
                return true;
            }
        };
        QWebEngineView view;
        auto *page = new RecordingPage;
        page->setParent(&view);
        view.setPage(page);
        view.resize(320, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        page->load(QUrl("http://" + server_.Address() + "/web/leave.html"));
        QVERIFY(finished.wait(kWait));
        QWidget *input = ClickView(&view, {40, 40});
        QVERIFY(input);
        QTest::keyClicks(input, "typed");
        QTRY_COMPARE_WITH_TIMEOUT(
            RunScript(page, "document.getElementById('text').value").toString(),
            QStringLiteral("typed"), kWait);
        page->load(QUrl("http://" + server_.Address() + "/web/page1.html"));
        QTRY_COMPARE_WITH_TIMEOUT(page->asked.size(), 1, kWait);
        QCOMPARE(page->asked.first(), EngineLeaveQuestion());
    }

    // A page that holds what was typed into it asks before its window
    // closes, on every way of closing it: Stay keeps the window as it is,
    // nothing saved; Leave closes it as usual. The hot key's unload is the
    // emergency exit and asks nothing.
    void leaveQuestionOnClose_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("leave");
        for (const char *how : {"close box", "File > Close", "Window > Unload", "tray Close"}) {
            QTest::addRow("%s, Stay", how) << how << false;
            QTest::addRow("%s, Leave", how) << how << true;
        }
        QTest::newRow("hot key") << "hot key" << true;
    }
    void leaveQuestionOnClose() {
        QFETCH(QString, how);
        QFETCH(bool, leave);
        ScriptedUiServices ui;
        ui.msgAnswers << (leave ? MsgAnswer::Leave : MsgAnswer::Stay);
        ScriptedKeyState keys;
        // A window polls the hot key only while it has an action.
        if (how == "hot key") App().HotKeyStatus = 3;
        QPointer<frmMain> window = OpenMainWindow();
        QVERIFY(window);
        const QString address = "http://" + server_.Address() + "/web/leave.html";
        QVERIFY(Load(window, address));
        QWidget *input = ClickPage(window, {40, 40});
        QVERIFY(input);
        QTest::keyClicks(input, "typed");
        QTRY_COMPARE_WITH_TIMEOUT(
            RunScript(PageOf(window), "document.getElementById('text').value").toString(),
            QStringLiteral("typed"), kWait);

        if (how == "close box") {
            QVERIFY(ActivateWindow(WindowId(window)));
            QVERIFY(XDoToolWithEvents({"key", "alt+F4"}));
        } else if (how == "File > Close") {
            window->Action("mnuClose")->trigger();
        } else if (how == "Window > Unload") {
            window->Action("mnuUnload")->trigger();
        } else if (how == "tray Close") {
            window->Action("mnuSysTrayClose")->trigger();
        } else {
            keys.Press(27);
        }

        if (how == "hot key") {
            QTRY_VERIFY_WITH_TIMEOUT(!window || window->IsUnloaded(), kWait);
            QVERIFY(LeaveQuestions(ui).isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(LeaveQuestions(ui).size(), 1, kWait);
        const ScriptedUiServices::MsgCall call = LeaveQuestions(ui).first();
        QCOMPARE(call.title, QStringLiteral("Webvane: Leave Page"));
        QVERIFY2(call.text.contains(address), qPrintable(call.text));
        if (leave) {
            QTRY_VERIFY_WITH_TIMEOUT(!window || window->IsUnloaded(), kWait);
            QVERIFY(QFile::exists(SettingsFile()));
            return;
        }
        // Stay: the window, its page and what was typed are as they were.
        QVERIFY(window && !window->IsUnloaded());
        QVERIFY(window->isVisible());
        QCOMPARE(RunScript(PageOf(window), "document.getElementById('text').value").toString(),
                 QStringLiteral("typed"));
        QVERIFY(!QFile::exists(SettingsFile()));
        QCOMPARE(LeaveQuestions(ui).size(), 1);
        // Asked again the next time, and then it goes.
        ui.msgAnswers << MsgAnswer::Leave;
        window->Action("mnuClose")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!window || window->IsUnloaded(), kWait);
        QCOMPARE(LeaveQuestions(ui).size(), 2);
    }

    // A page with nothing to keep closes at once, without a question.
    void noQuestionWithoutAHandlerAtWork() {
        ScriptedUiServices ui;
        QPointer<frmMain> window = OpenMainWindow();
        QVERIFY(window);
        QVERIFY(Load(window, "http://" + server_.Address() + "/web/leave.html"));
        window->Action("mnuClose")->trigger();
        QVERIFY(window->IsUnloaded());
        QVERIFY(LeaveQuestions(ui).isEmpty());
    }

    // A feature request is asked in a box naming the site and the feature;
    // the answer holds for that site, a site of its own is asked anew.
    void featureRequestAskedAndKept() {
        ScriptedUiServices ui;
        frmMain *window = OpenMainWindow();
        QVERIFY(window);
        const QString site = "http://" + server_.Address();
        QVERIFY(Load(window, site + "/web/notify.html"));
        RunScript(PageOf(window), "ask()");
        QTRY_COMPARE_WITH_TIMEOUT(window->wbBrowser()->LocationName(), QStringLiteral("denied"),
                                  kWait);
        QCOMPARE(ui.msgCalls.size(), 1);
        const ScriptedUiServices::MsgCall &call = ui.msgCalls.first();
        QCOMPARE(call.title, QStringLiteral("Webvane: Permission"));
        QCOMPARE(call.buttons, MsgButtons::YesNo);
        QVERIFY2(call.text.contains(site) && call.text.contains("show notifications"),
                 qPrintable(call.text));

        // The No holds for the site, also on a fresh load.
        QVERIFY(Load(window, site + "/web/notify.html"));
        RunScript(PageOf(window), "ask()");
        QTRY_COMPARE_WITH_TIMEOUT(window->wbBrowser()->LocationName(), QStringLiteral("denied"),
                                  kWait);
        QCOMPARE(ui.msgCalls.size(), 1);

        ui.msgAnswers << MsgAnswer::Yes;
        const QString other = "http://localhost:" + QString::number(server_.serverPort());
        QVERIFY(Load(window, other + "/web/notify.html"));
        RunScript(PageOf(window), "ask()");
        QTRY_COMPARE_WITH_TIMEOUT(window->wbBrowser()->LocationName(), QStringLiteral("granted"),
                                  kWait);
        QCOMPARE(ui.msgCalls.size(), 2);
        QVERIFY(ui.msgCalls.last().text.contains(other));
    }

    // A server whose certificate nobody signed: the box names the site and
    // the engine's reason, No the default. No keeps the engine's error page,
    // the server reached by no request; Yes loads the page, and that site's
    // certificate is not asked about again.
    void untrustedCertificateAsked() {
        TlsServer tls;
        QVERIFY(tls.Listen());
        ScriptedUiServices ui;
        frmMain *window = OpenMainWindow();
        QVERIFY(window);
        QVERIFY(Load(window, tls.Address()));
        QCOMPARE(ui.msgCalls.size(), 1);
        const ScriptedUiServices::MsgCall call = ui.msgCalls.first();
        QCOMPARE(call.title, QStringLiteral("Webvane: Certificate"));
        QCOMPARE(call.buttons, MsgButtons::YesNoDefaultNo);
        const QString site = tls.Address().chopped(1);
        QVERIFY2(call.text.startsWith("The connection to " + site + " is not trusted:\n") &&
                     call.text.size() > 60,
                 qPrintable(call.text));
        QCOMPARE(tls.requests, 0);
        QVERIFY(RunScript(PageOf(window), "document.body.innerText")
                    .toString()
                    .contains("ERR_CERT_AUTHORITY_INVALID"));
        QCOMPARE(window->cAddress()->currentText(), tls.Address());

        ui.msgAnswers << MsgAnswer::Yes;
        QVERIFY(Load(window, tls.Address()));
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Secure - Webvane"));
        QCOMPARE(ui.msgCalls.size(), 2);
        QVERIFY(tls.requests > 0);
        QVERIFY(Load(window, tls.Address() + "again"));
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Secure - Webvane"));
        QCOMPARE(window->cAddress()->currentText(), tls.Address() + "again");
        QCOMPARE(ui.msgCalls.size(), 2);
    }

    // A click on a page's full-screen button puts the window full screen,
    // the page filling it; each way out brings the window back with its
    // menus and bars, the page out of full screen too.
    void pageFullScreen_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("page leaves") << "page leaves";
        QTest::newRow("F11") << "F11";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("tray Hide, Show") << "tray Hide, Show";
        QTest::newRow("window deleted") << "window deleted";
    }
    void pageFullScreen() {
        QFETCH(QString, way);
        frmMain *window = OpenMainWindow();
        QVERIFY(window);
        QVERIFY(Load(window, "http://" + server_.Address() + "/web/fullscreen.html"));
        QVERIFY(ClickPage(window, {40, 40}));
        QTRY_VERIFY_WITH_TIMEOUT(WmFullScreen(window), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(window->isFullScreen(), kWait);
        QTRY_VERIFY(!window->menuBar()->isVisible());
        QVERIFY(window->tToolbar()->isHidden() && window->cAddress()->isHidden());
        QTRY_COMPARE(window->wbBrowser()->geometry(), window->innerArea()->rect());
        QTRY_COMPARE(window->innerArea()->size(), window->screen()->geometry().size());
        QTRY_VERIFY(RunScript(PageOf(window), "document.fullscreenElement !== null").toBool());
        QVERIFY(window->Action("mnuStandardButtons")->isChecked());

        if (way == "window deleted") {
            delete window;
            return;
        }
        if (way == "page leaves") {
            RunScript(PageOf(window), "document.exitFullscreen()");
        } else if (way == "F11" || way == "Escape") {
            QVERIFY(ActivateWindow(WindowId(window)));
            QVERIFY(XDoToolWithEvents({"key", way}));
        } else {
            window->Action("mnuSysTrayHide")->trigger();
            QVERIFY(window->isHidden());
            window->Action("mnuSysTrayShow")->trigger();
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!WmFullScreen(window), kWait);
        QTRY_VERIFY(!window->isFullScreen());
        QTRY_VERIFY(window->menuBar()->isVisible());
        QVERIFY(window->tToolbar()->isVisible() && window->cAddress()->isVisible());
        QTRY_COMPARE(window->wbBrowser()->geometry().top(), 71);
        QTRY_VERIFY(RunScript(PageOf(window), "document.fullscreenElement === null").toBool());
    }

    // F11 puts a window full screen with its menus and bars, and back.
    void f11TogglesTheWindow() {
        frmMain *window = OpenMainWindow();
        QVERIFY(window);
        QVERIFY(ActivateWindow(WindowId(window)));
        QVERIFY(XDoToolWithEvents({"key", "F11"}));
        QTRY_VERIFY_WITH_TIMEOUT(WmFullScreen(window), kWait);
        QVERIFY(window->menuBar()->isVisible());
        QTRY_COMPARE(window->wbBrowser()->geometry().top(), 71);
        QVERIFY(XDoToolWithEvents({"key", "F11"}));
        QTRY_VERIFY_WITH_TIMEOUT(!WmFullScreen(window), kWait);
    }

    // window.close() from a page closes the popup it opened; a browser
    // window's own page closes nothing.
    // A page that opens fifty windows at once gets one, under either
    // policy; a click of the person in it lets it open one more (with
    // "ask", that question offers to refuse the rest, and refused, no
    // further click opens any). The hot key hides the popups with the
    // windows, and the tray's Close ends the program with them open.
    void popupFlood_data() {
        QTest::addColumn<int>("policy");
        QTest::newRow("allow") << 2;
        QTest::newRow("ask") << 1;
    }
    void popupFlood() {
        QFETCH(int, policy);
        App().NewWindow = policy;
        App().HotKeyStatus = 2;
        ScriptedUiServices ui;
        ScriptedKeyState keys;
        ui.msgAnswers << MsgAnswer::Yes << MsgAnswer::RefuseRest;
        QPointer<frmMain> window = OpenMainWindow();
        QVERIFY(window);
        AddTrayIcon(window->pbSysTray(), QStringLiteral("Webvane"));
        QVERIFY(Load(window, FixtureUrl("flood.html")));
        RunScript(PageOf(window), "flood()");
        QTRY_COMPARE_WITH_TIMEOUT(PopupViews().size(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(RunScript(PageOf(window), "stillOpen()").toInt(), 1, kWait);
        QCOMPARE(ui.msgCalls.size(), policy == 1 ? 1 : 0);

        QVERIFY(ClickPage(window, {10, 10}));
        RunScript(PageOf(window), "flood()");
        const int opened = policy == 1 ? 1 : 2;
        QTRY_COMPARE_WITH_TIMEOUT(PopupViews().size(), opened, kWait);
        if (policy == 1) {
            QCOMPARE(ui.msgCalls.size(), 2);
            QCOMPARE(ui.msgCalls[1].buttons, MsgButtons::YesNoRefuseRest);
            QVERIFY(ClickPage(window, {10, 10}));
            RunScript(PageOf(window), "flood()");
            QCOMPARE(ui.msgCalls.size(), 2);
        }
        QTRY_COMPARE_WITH_TIMEOUT(RunScript(PageOf(window), "stillOpen()").toInt(), opened, kWait);
        QCOMPARE(PopupViews().size(), opened);

        QList<QPointer<QWebEngineView>> popups;
        for (QWebEngineView *popup : PopupViews()) popups << popup;
        keys.Press(27);
        QTRY_VERIFY(OffScreen(window));
        keys.Release(27);
        for (const QPointer<QWebEngineView> &popup : popups) QTRY_VERIFY(OffScreen(popup));

        QSignalSpy last(&WindowLifetime::instance(), &WindowLifetime::lastWindowUnloaded);
        window->Action("mnuSysTrayClose")->trigger();
        FlushDeletes();
        QTRY_VERIFY(!window);
        for (const QPointer<QWebEngineView> &popup : popups) QTRY_VERIFY(!popup);
        QCOMPARE(last.size(), 1);
    }

    // A page showing one box after the other: from the second on the box
    // offers to stop the page's dialogs. The boxes block no window: the
    // window's own close works while one shows, and so does the tray's
    // Close, which ends the program.
    void alertLoop_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("stop check box") << "stop";
        QTest::newRow("close box") << "close box";
        QTest::newRow("tray Close") << "tray Close";
    }
    void alertLoop() {
        QFETCH(QString, how);
        ScriptedUiServices ui;
        ui.realPageDialogs = true;
        QPointer<frmMain> window = OpenMainWindow();
        QVERIFY(window);
        AddTrayIcon(window->pbSysTray(), QStringLiteral("Webvane"));
        QVERIFY(Load(window, FixtureUrl("alerts.html")));
        QSignalSpy last(&WindowLifetime::instance(), &WindowLifetime::lastWindowUnloaded);
        // Each box runs an event loop of its own until it closes: the person
        // is played by a timer that answers each new box as it shows.
        QStringList texts;
        QList<bool> offeredStop;
        bool acted = false;
        QPointer<QDialog> seen;
        QTimer person;
        person.setInterval(50);
        connect(&person, &QTimer::timeout, this, [&] {
            QDialog *box = PageDialog();
            if (!box || box == seen) return;
            seen = box;
            // Once the person has acted, a box that still comes is cancelled.
            if (acted) return box->reject();
            QCOMPARE(box->windowTitle(), QStringLiteral("Webvane: file:///"));
            texts << box->findChild<QLabel *>("lblText")->text();
            auto *stop = box->findChild<QCheckBox *>("cStopDialogs");
            offeredStop << (stop != nullptr);
            if (texts.size() == 1) {
                box->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
                return;
            }
            acted = true;
            if (how == "stop") {
                stop->setChecked(true);
                box->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            } else if (how == "close box") {
                window->close();
            } else {
                window->Action("mnuSysTrayClose")->trigger();
            }
        });
        person.start();
        PageOf(window)->runJavaScript("setTimeout(loop, 0)");
        QTRY_VERIFY_WITH_TIMEOUT(acted, kWait);
        QCOMPARE(texts, (QStringList{"Box 1", "Box 2"}));
        QCOMPARE(offeredStop, (QList<bool>{false, true}));
        if (how == "stop") {
            // The loop runs on without boxes, until it is told to end.
            QTRY_VERIFY_WITH_TIMEOUT(!PageDialog(), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(RunScript(PageOf(window), "1").toInt() == 1, kWait);
            QVERIFY(!PageDialog());
            QCOMPARE(last.size(), 0);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window, kWait);
        QVERIFY(!PageDialog());
        QCOMPARE(last.size(), 1);
    }

    // A page whose script never ends holds only its own renderer: the hot
    // key, the tray's commands and the tray's Close go on working, and the
    // page answers nothing throughout.
    void spinningPageLeavesThePersonInControl() {
        App().HotKeyStatus = 2;
        ScriptedUiServices ui;
        ScriptedKeyState keys;
        QPointer<frmMain> window = OpenMainWindow();
        QVERIFY(window);
        AddTrayIcon(window->pbSysTray(), QStringLiteral("Webvane"));
        QVERIFY(Load(window, FixtureUrl("page1.html")));
        PageOf(window)->runJavaScript("for (;;) {}");
        bool answered = false;
        PageOf(window)->runJavaScript("1", [&](const QVariant &) { answered = true; });
        keys.Press(27);
        QTRY_VERIFY_WITH_TIMEOUT(OffScreen(window), kWait);
        keys.Release(27);
        window->Action("mnuSysTrayShow")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!OffScreen(window), kWait);
        QVERIFY(!answered);

        QSignalSpy last(&WindowLifetime::instance(), &WindowLifetime::lastWindowUnloaded);
        window->Action("mnuSysTrayClose")->trigger();
        FlushDeletes();
        QTRY_VERIFY_WITH_TIMEOUT(!window, kWait);
        QCOMPARE(last.size(), 1);
    }

    // A page's file field asks in the program's own file dialog, which
    // blocks only the page's window: one file or several as the field asks,
    // its accepted types as the dialog's filters, a folder for a folder
    // field. What is chosen there reaches the page; Cancel gives none.
    void fileFieldAsksOverItsWindow_data() {
        QTest::addColumn<QString>("field");  // the input's attributes
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QString>("typed");     // into the name field; none: Cancel
        QTest::addColumn<QString>("accepted");  // the first filter, if any
        QTest::addColumn<QString>("files");     // what the page gets
        QTest::newRow("one file") << "" << int(QFileDialog::ExistingFile) << "chosen.txt"
                                  << ""
                                  << "chosen.txt";
        QTest::newRow("several files")
            << "multiple" << int(QFileDialog::ExistingFiles) << "\"chosen.txt\" \"other.txt\""
            << ""
            << "chosen.txt,other.txt";
        QTest::newRow("accepted types")
            << "accept='.txt,image/png'" << int(QFileDialog::ExistingFile) << "chosen.txt"
            << "Accepted types (*.png *.txt)"
            << "chosen.txt";
        QTest::newRow("folder") << "webkitdirectory" << int(QFileDialog::Directory) << "folder"
                                << ""
                                << "folder/inner.txt";
        QTest::newRow("cancelled") << "" << int(QFileDialog::ExistingFile) << ""
                                   << ""
                                   << "";
    }
    void fileFieldAsksOverItsWindow() {
        QFETCH(QString, field);
        QFETCH(int, fileMode);
        QFETCH(QString, typed);
        QFETCH(QString, accepted);
        QFETCH(QString, files);
        ScriptedUiServices ui;
        QPointer<frmMain> window = OpenMainWindow();
        QVERIFY(window);
        for (const char *name : {"chosen.txt", "other.txt", "folder/inner.txt"})
            QVERIFY(PlaceFile(dir_->filePath(name), "text"));
        QVERIFY(
            Load(window, "data:text/html,<input type=file id=f " + field +
                             " style='position:absolute;left:0;top:0;width:300px;height:60px'>"));
        // The person goes to the folder and types the names into the name
        // field, as with the keyboard: selectFile() leaves that field alone
        // once it has the focus, as it has soon after the dialog shows. One
        // that never closes is cancelled after a while, so the test fails
        // rather than waits.
        bool answered = false;
        int ticks = 0;
        bool windowModal = false;
        int shownMode = -1;
        QString firstFilter;
        QTimer person;
        person.setInterval(50);
        connect(&person, &QTimer::timeout, this, [&] {
            const QList<QDialog *> open = OpenBoxes();
            auto *dialog = open.isEmpty() ? nullptr : qobject_cast<QFileDialog *>(open.last());
            if (!dialog || !dialog->isVisible()) return;
            if (ticks++ == 0) {
                windowModal = dialog->windowModality() == Qt::WindowModal &&
                              dialog->parentWidget()->window() == window;
                shownMode = dialog->fileMode();
                const QStringList filters = dialog->nameFilters();
                if (filters.size() > 1) firstFilter = filters.first();
            }
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (typed.isEmpty() || ticks > 200 || !name) {
                dialog->reject();
                answered = true;
                return;
            }
            dialog->setDirectory(dir_->path());
            name->setText(typed);
            static_cast<QDialog *>(dialog)->accept();
            answered = dialog->result() == QDialog::Accepted;
        });
        person.start();
        QVERIFY(ClickPage(window, QPoint(20, 20)));
        QTRY_VERIFY_WITH_TIMEOUT(answered, kWait);
        const QString script = "Array.from(f.files, f => f.webkitRelativePath || f.name).join()";
        QTRY_COMPARE_WITH_TIMEOUT(RunScript(PageOf(window), script).toString(), files, kWait);
        QVERIFY(ticks <= 200);
        QVERIFY(windowModal);
        QCOMPARE(shownMode, fileMode);
        QCOMPARE(firstFilter, accepted);
    }

    void windowCloseFromAPage() {
        frmMain *window = OpenMainWindow();
        QVERIFY(window);
        QVERIFY(Load(window, QUrl::fromLocalFile(WEBVANE_FIXTURES "/web/opener.html").toString()));
        App().NewWindow = 2;
        RunScript(PageOf(window), "openPopup()");
        QTRY_COMPARE_WITH_TIMEOUT(PopupViews().size(), 1, kWait);
        QPointer<QWebEngineView> popup = PopupViews().first();
        QTRY_COMPARE_WITH_TIMEOUT(popup->page()->title(), QStringLiteral("Page Two"), kWait);
        RunScript(popup->page(), "window.close()");
        QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), kWait);
        QCOMPARE(RunScript(PageOf(window), "opened.closed").toBool(), true);

        RunScript(PageOf(window), "window.close()");
        // A second script's answer comes after the engine has dealt with it.
        QCOMPARE(RunScript(PageOf(window), "1 + 1").toInt(), 2);
        QCoreApplication::processEvents();
        QVERIFY(!window->IsUnloaded());
        QVERIFY(window->isVisible());
    }
};

WEBVANE_TEST_MAIN(PageRequestsTest)
#include "tst_pagerequests.moc"
