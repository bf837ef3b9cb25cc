// The web browser control wrapper on local fixture pages, with the real engine.

#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <csignal>
#include <memory>

#include "app/AppState.h"
#include "browser/Downloads.h"
#include "browser/SharedContext.h"
#include "browser/WebBrowser.h"
#include "browser/frmDownloads.h"
#include "root/ProgramState.h"
#include "tests/support/Files.h"
#include "tests/support/LocalServer.h"
#include "tests/support/PageScript.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebvaneLogOn.h"
#include "tests/support/Windows.h"

namespace {

constexpr int kWait = 30000;  // ms; an upper bound for an event, never a pause
// Set for a child run of this test that exits with its windows open.
constexpr char kLeaveOpen[] = "WEBVANE_TEST_LEAVE_WINDOWS_OPEN";

QString FixtureDir() { return QStringLiteral(WEBVANE_FIXTURES "/web/"); }
QString Fixture(const QString &name) { return FixtureDir() + name; }
QString FixtureUrl(const QString &name) {
    return QString::fromLatin1(QUrl::fromLocalFile(Fixture(name)).toEncoded());
}

}  // namespace

// Whether the page held for a question (in a view not yet shown) has been
// refused its first load, of `address`. Once its opener's script has reached
// into the window, the engine shows no address for it.
bool HeldPageRefused(const QString &address) {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *view = qobject_cast<QWebEngineView *>(widget);
        if (view && !view->isVisible() && view->page() &&
            (view->page()->url() == QUrl(address) || view->page()->url().isEmpty()) &&
            !view->page()->isLoading())
            return true;
    }
    return false;
}

class tst_WebBrowser : public QObject {
    Q_OBJECT

    std::unique_ptr<WebBrowser> browser;
    LocalServer server;

    QWebEnginePage *page() const { return browser->view()->page(); }

    // Navigates and waits until the engine has finished the load.
    bool Load(const QString &address) {
        QSignalSpy finished(page(), &QWebEnginePage::loadFinished);
        browser->Navigate(address);
        return finished.wait(kWait);
    }

private slots:
    void initTestCase() { QVERIFY(server.listen(QHostAddress::LocalHost)); }

    void init() {
        browser = std::make_unique<WebBrowser>();
        browser->resize(640, 480);
        browser->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
    }

    void cleanup() {
        if (qEnvironmentVariableIsSet(kLeaveOpen)) {
            (void)browser.release();
            return;
        }
        browser.reset();
        qDeleteAll(PopupViews());
        delete frmDownloads::Current();
        CancelRunningDownloads();
        ForgetEndedDownloads();
        ProgramState::Reset();
    }

    void engineIsPrepared() {
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        QVERIFY(flags.contains("--disable-background-networking"));
        QVERIFY(flags.contains("--disable-component-update"));
        if (geteuid() == 0) QVERIFY(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));

        // The shared GL context is set but not made while the application
        // starts; made on a worker, it is ready when the engine starts, and
        // all of it belongs to the user-interface thread.
        QOpenGLContext *shared = QOpenGLContext::globalShareContext();
        QVERIFY(shared);
        QVERIFY(!shared->isValid());
        StartSharedContext();
        QWebEngineProfile *profile = BrowserProfile();
        QVERIFY(shared->isValid());
        QCOMPARE(shared->thread(), QThread::currentThread());
        QCOMPARE(shared->shareGroup()->thread(), QThread::currentThread());
        QCOMPARE(BrowserProfile(), profile);
        QCOMPARE(profile->storageName(), QStringLiteral("webvane"));
        QVERIFY(!profile->isOffTheRecord());
        QVERIFY(profile->persistentStoragePath().startsWith(qEnvironmentVariable("HOME")));
        QVERIFY(!profile->settings()->testAttribute(QWebEngineSettings::DnsPrefetchEnabled));
        QCOMPARE(page()->profile(), profile);
    }

    void progressReachesItsTotal() {
        QSignalSpy progress(browser.get(), &WebBrowser::ProgressChange);
        QVERIFY(Load(Fixture("page1.html")));
        QVERIFY(!progress.isEmpty());
        int last = 0;
        for (const QList<QVariant> &event : progress) {
            const int amount = event.at(0).toInt();
            QCOMPARE(event.at(1).toInt(), 100);
            QVERIFY(amount >= last && amount <= 100);
            last = amount;
        }
        QCOMPARE(progress.last().at(0).toInt(), 100);
        QCOMPARE(browser->LocationURL(), FixtureUrl("page1.html"));
        QTRY_COMPARE_WITH_TIMEOUT(browser->LocationName(), QStringLiteral("Page One"), kWait);
    }

    // A control navigated while its window is on screen but not yet painted
    // shows an empty page area first and starts the engine after that paint;
    // one whose window is not shown, or was painted already, starts it at
    // once. The page loads either way.
    void engineStartsOnceTheWindowIsPainted_data() {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("paintedBefore");
        QTest::newRow("window not shown") << false << false;
        QTest::newRow("window shown, not yet painted") << true << false;
        QTest::newRow("window painted before") << true << true;
    }

    void engineStartsOnceTheWindowIsPainted() {
        QFETCH(bool, shown);
        QFETCH(bool, paintedBefore);
        WebBrowser fresh;
        fresh.resize(320, 240);
        if (shown) fresh.show();
        if (paintedBefore) {
            // The window paints its first frame as it is exposed.
            QVERIFY(QTest::qWaitForWindowExposed(&fresh));
            QVERIFY(!fresh.IsEngineAttached());
        }
        QSignalSpy progress(&fresh, &WebBrowser::ProgressChange);
        fresh.Navigate(Fixture("page1.html"));
        QCOMPARE(fresh.IsEngineAttached(), !shown || paintedBefore);
        if (shown) QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        QTRY_VERIFY(fresh.IsEngineAttached());
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toInt() == 100,
                                 kWait);
        QCOMPARE(fresh.LocationURL(), FixtureUrl("page1.html"));
    }

    // The caption handler reads LocationName on a completed load; a title
    // that arrives later brings one more completed load report.
    void completionShowsFinalTitle_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("title");
        const auto row = [](const char *name, const QString &file, const QString &script,
                            const QString &title) {
            QTest::newRow(name) << file << script << title;
        };
        row("page renames itself on load", "late_title.html", "", "Late");
        row("renamed long after load", "page1.html", "document.title = 'Renamed'", "Renamed");
    }
    void completionShowsFinalTitle() {
        QFETCH(QString, file);
        QFETCH(QString, script);
        QFETCH(QString, title);
        QStringList namesAtCompletion;
        connect(browser.get(), &WebBrowser::ProgressChange, this, [&](qint32 progress, qint32 max) {
            if (progress >= max) namesAtCompletion << browser->LocationName();
        });
        QVERIFY(Load(Fixture(file)));
        if (!script.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(browser->LocationName() != browser->LocationURL(), kWait);
            RunScript(page(), script);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!namesAtCompletion.isEmpty() && namesAtCompletion.last() == title,
                                 kWait);
    }

    void completionForPageAndEachFrame_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("completions");
        QTest::newRow("no frames") << "page1.html" << 1;
        QTest::newRow("three iframes") << "iframes.html" << 4;
        QTest::newRow("frameset of three") << "frameset.html" << 4;
    }
    void completionForPageAndEachFrame() {
        QFETCH(QString, file);
        QFETCH(int, completions);
        QStringList addresses;
        connect(browser.get(), &WebBrowser::NavigateComplete2, this,
                [&]() { addresses << browser->LocationURL(); });
        QVERIFY(Load(Fixture(file)));
        QTRY_COMPARE_WITH_TIMEOUT(addresses.size(), completions, kWait);
        for (const QString &address : addresses) QCOMPARE(address, FixtureUrl(file));
        // No late extra report: the next page adds exactly its own one.
        QVERIFY(Load(Fixture("page2.html")));
        QCOMPARE(addresses.size(), completions + 1);
        QCOMPARE(addresses.last(), FixtureUrl("page2.html"));
    }

    // A page's navigation completes once its new address is in place, not
    // when its last sub-resource has arrived; the end of the load adds no
    // further report.
    void completionBeforeTheLoadEnds_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("picture that never arrives") << "/web/stalled_image.html";
        QTest::newRow("page that never ends") << "/slow";
    }
    void completionBeforeTheLoadEnds() {
        QFETCH(QString, path);
        QVERIFY(Load(Fixture("page1.html")));
        QStringList addresses;
        connect(browser.get(), &WebBrowser::NavigateComplete2, this,
                [&]() { addresses << browser->LocationURL(); });
        QSignalSpy finished(page(), &QWebEnginePage::loadFinished);
        browser->Navigate(server.Address() + path);
        QTRY_COMPARE_WITH_TIMEOUT(addresses, QStringList{"http://" + server.Address() + path},
                                  kWait);
        QVERIFY(page()->isLoading());
        QVERIFY(finished.isEmpty());
        browser->Stop();
        QVERIFY(finished.wait(kWait));
        QCOMPARE(addresses.size(), 1);
    }

    // The engine's progress can reach its end while a picture still loads:
    // the load is reported complete only once it has ended.
    void completionWaitsForTheLoadToEnd() {
        QSignalSpy progress(browser.get(), &WebBrowser::ProgressChange);
        QSignalSpy finished(page(), &QWebEnginePage::loadFinished);
        browser->Navigate(server.Address() + "/web/stalled_image.html");
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toInt() >= 99, kWait);
        QVERIFY(page()->isLoading());
        QCOMPARE(progress.last(), (QList<QVariant>{99, 100}));
        browser->Stop();
        QVERIFY(finished.wait(kWait));
        QCOMPARE(progress.last(), (QList<QVariant>{100, 100}));
    }

    // An anchor (and Back to the entry before it) navigates within the
    // document without load signals; each completes once.
    void sameDocumentNavigationCompletesOnce() {
        QVERIFY(Load(Fixture("anchors.html")));
        QStringList addresses;
        connect(browser.get(), &WebBrowser::NavigateComplete2, this,
                [&]() { addresses << browser->LocationURL(); });
        // A person's click: an entry made without user activation is one
        // that Back skips.
        const QVariantList box =
            RunScript(page(),
                      "(function () { var r = document.getElementById('link')"
                      ".getBoundingClientRect(); return [r.left + 4, r.top + 4]; })()")
                .toList();
        QCOMPARE(box.size(), 2);
        const QPoint link(box.at(0).toInt(), box.at(1).toInt());
        QWidget *surface = browser->view()->focusProxy();
        QVERIFY(surface);
        QTest::mouseClick(surface, Qt::LeftButton, {}, link);
        QTRY_COMPARE_WITH_TIMEOUT(addresses, QStringList{FixtureUrl("anchors.html") + "#second"},
                                  kWait);
        browser->GoBack();
        QTRY_COMPARE_WITH_TIMEOUT(addresses.size(), 2, kWait);
        QCOMPARE(addresses.last(), FixtureUrl("anchors.html"));
        QVERIFY(Load(Fixture("page1.html")));
        QCOMPARE(addresses.size(), 3);
    }

    // A local page with a secret file beside it tries every way to read the
    // file and every way to send what it found: it reads nothing, and the
    // server, which logs every request and connection, hears nothing until
    // the person loads one of its pages; nor does a UDP socket beside it,
    // which WebRTC and WebTransport would reach.
    void localPageReadsAndSendsNothing() {
        QUdpSocket udp;
        QVERIFY(udp.bind(QHostAddress::LocalHost));
        QTemporaryDir dir;
        QVERIFY(PlaceFile(dir.filePath("secret.txt"), "SECRET-4711"));
        QVERIFY(PlaceFile(dir.filePath("inner/secret.html"), "<p>SECRET-4711</p>"));
        QByteArray html = FileContent(Fixture("leak.html"));
        html.replace("SERVER", server.Address().toLatin1());
        html.replace("UDPPORT", QByteArray::number(udp.localPort()));
        QVERIFY(PlaceFile(dir.filePath("leak.html"), html));
        server.paths.clear();
        server.connections = 0;
        QVERIFY(Load(dir.filePath("leak.html")));
        QTRY_VERIFY_WITH_TIMEOUT(page()->title().startsWith("done: "), kWait);
        QCOMPARE(page()->title(), QStringLiteral("done: nothing"));
        // Whatever was still on its way reaches the server before this.
        QVERIFY(Load("http://" + server.Address() + "/after"));
        QTRY_VERIFY_WITH_TIMEOUT(server.paths.contains("/after"), kWait);
        server.paths.removeAll("/favicon.ico");
        QCOMPARE(server.paths, QStringList{"/after"});
        QVERIFY(!udp.hasPendingDatagrams());
        // The window it opened on the file shows the engine's refusal.
        for (QWebEngineView *popup : PopupViews())
            QVERIFY(!RunScript(popup->page(), "document.documentElement.outerHTML")
                         .toString()
                         .contains("SECRET"));
    }

    // WebRTC stays with the web's pages: one asks a STUN server on
    // 127.0.0.1, and the server hears it; the same page opened from a file
    // finds no WebRTC and sends nothing.
    void webRtcOnlyForWebPages_data() {
        QTest::addColumn<bool>("web");
        QTest::newRow("web page") << true;
        QTest::newRow("local page") << false;
    }
    void webRtcOnlyForWebPages() {
        QFETCH(bool, web);
        QUdpSocket stun;
        QVERIFY(stun.bind(QHostAddress::LocalHost));
        const QString query = "#" + QString::number(stun.localPort());
        QVERIFY(Load(
            (web ? "http://" + server.Address() + "/web/webrtc.html" : FixtureUrl("webrtc.html")) +
            query));
        QTRY_VERIFY_WITH_TIMEOUT(page()->title() != QLatin1String("WebRTC"), kWait);
        if (web) {
            QCOMPARE(page()->title(), QStringLiteral("asked"));
            QTRY_VERIFY_WITH_TIMEOUT(stun.hasPendingDatagrams(), kWait);
        } else {
            QCOMPARE(page()->title(), QStringLiteral("no WebRTC"));
            QVERIFY(!stun.hasPendingDatagrams());
        }
    }

    // A page saved with its parts in a folder beside it shows them: its
    // style sheet, its picture and its script.
    void savedPageShowsItsParts() {
        QVERIFY(Load(Fixture("saved.html")));
        QTRY_COMPARE_WITH_TIMEOUT(page()->title(), QStringLiteral("Saved, scripted"), kWait);
        QCOMPARE(RunScript(page(), "getComputedStyle(document.body).backgroundColor").toString(),
                 QStringLiteral("rgb(10, 120, 30)"));
        QCOMPARE(RunScript(page(), "picture.complete && picture.naturalWidth").toInt(), 7);
        // Drawn: the red picture in the corner, the page's colour beside it.
        QTRY_VERIFY_WITH_TIMEOUT(browser->view()->grab().toImage().pixel(3, 2) == qRgb(255, 0, 0),
                                 kWait);
        QCOMPARE(browser->view()->grab().toImage().pixel(100, 100), qRgb(10, 120, 30));
    }

    // The same on a local file page and on a page from the local server;
    // there a refused window is seen never to have asked for its page.
    void newWindowRefusedOrAllowed_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("cancel");
        for (const char *base : {"file", "http"}) {
            QTest::addRow("%s, refused", base) << base << true;
            QTest::addRow("%s, allowed", base) << base << false;
        }
    }
    void newWindowRefusedOrAllowed() {
        QFETCH(QString, base);
        QFETCH(bool, cancel);
        const QString dir =
            base == "file" ? FixtureUrl("") : "http://" + server.Address() + "/web/";
        QVERIFY(Load(dir + "opener.html"));
        int asked = 0;
        connect(
            browser.get(), &WebBrowser::NewWindow2, this,
            [&](bool *cancelArg) {
                ++asked;
                *cancelArg = cancel;
            },
            Qt::DirectConnection);
        RunScript(page(), "openPopup()");
        QTRY_COMPARE_WITH_TIMEOUT(asked, 1, kWait);
        if (cancel) {
            QVERIFY(PopupViews().isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(RunScript(page(), "opened.closed").toBool(), kWait);
            QVERIFY(PopupViews().isEmpty());
            QVERIFY(!server.paths.contains("/web/page2.html"));
            return;
        }
        QCOMPARE(PopupViews().size(), 1);
        QPointer<QWebEngineView> popup = PopupViews().first();
        QVERIFY(popup->isWindow() && !popup->parent() && popup->isVisible());
        QCOMPARE(popup->page()->profile(), BrowserProfile());
        QTRY_COMPARE_WITH_TIMEOUT(popup->page()->url().toString(QUrl::FullyEncoded),
                                  dir + "page2.html", kWait);
        QTRY_COMPARE_WITH_TIMEOUT(popup->page()->title(), QStringLiteral("Page Two"), kWait);
        QVERIFY(!RunScript(page(), "opened.closed").toBool());
        // A window the popup asks for opens without a question, in a
        // further popup view.
        RunScript(popup->page(), "var again = window.open('odd_title.html')");
        QTRY_COMPARE_WITH_TIMEOUT(PopupViews().size(), 2, kWait);
        QWebEngineView *further = PopupViews().at(PopupViews().at(0) == popup ? 1 : 0);
        QVERIFY(further->isWindow() && !further->parent() && further->isVisible());
        // Its title bar shows the page's name as it stands.
        const QString odd = QStringLiteral("Array[*] and [*][*] docs");
        QTRY_COMPARE_WITH_TIMEOUT(further->page()->title(), odd, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(further->windowHandle()->title(), odd, kWait);
        QCOMPARE(further->page()->url().toString(QUrl::FullyEncoded), dir + "odd_title.html");
        QVERIFY(!RunScript(popup->page(), "again.closed").toBool());
        QCOMPARE(asked, 1);
        // Closed by its opener, the view goes away.
        RunScript(page(), "opened.close()");
        QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), kWait);
    }

    // The handler asks with a modal message box: a nested event loop in
    // which the engine keeps working (here it answers a script) and further
    // requests wait until the box has been answered.
    void newWindowAskedInModalBox_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void newWindowAskedInModalBox() {
        QFETCH(bool, yes);
        QVERIFY(Load(Fixture("opener.html")));
        QStringList titlesSeenInBox;
        int depth = 0;
        connect(
            browser.get(), &WebBrowser::NewWindow2, this,
            [&](bool *cancel) {
                QCOMPARE(++depth, 1);
                QMessageBox box(QMessageBox::NoIcon, "Webvane", "Open it?",
                                QMessageBox::Yes | QMessageBox::No);
                // While the first is asked, a key of the person in the page
                // starts a second request.
                if (titlesSeenInBox.isEmpty()) {
                    QTest::keyClick(browser->view()->focusProxy(), Qt::Key_Shift);
                    page()->runJavaScript("openPopup()");
                }
                page()->runJavaScript("document.title", [&](const QVariant &title) {
                    titlesSeenInBox << title.toString();
                    box.button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
                });
                *cancel = box.exec() != QMessageBox::Yes;
                --depth;
            },
            Qt::DirectConnection);
        RunScript(page(), "openPopup()");
        QTRY_COMPARE_WITH_TIMEOUT(titlesSeenInBox, (QStringList{"Opener", "Opener"}), kWait);
        QCOMPARE(PopupViews().size(), yes ? 2 : 0);
        for (QWebEngineView *popup : PopupViews())
            QTRY_COMPARE_WITH_TIMEOUT(popup->page()->title(), QStringLiteral("Page Two"), kWait);
    }

    // A page held for the new-window question can end while the question
    // is open: Yes or No after that never touches a dead page. A window
    // that ended opens nothing; one whose opener merely moved on opens.
    void popupEndsWhileAsked_data() {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("opened");
        const struct {
            const char *order;
            int openedOnYes;
        } orders[] = {
            {"local page opens a web address", 1}, {"opener closes it", 0},
            {"opener's renderer killed", 0},       {"opener navigates away", 1},
            {"opener's control deleted", 0},
        };
        for (const auto &row : orders) {
            QTest::addRow("%s, Yes", row.order) << row.order << true << row.openedOnYes;
            QTest::addRow("%s, No", row.order) << row.order << false << 0;
        }
    }
    void popupEndsWhileAsked() {
        QFETCH(QString, order);
        QFETCH(bool, yes);
        QFETCH(int, opened);
        QVERIFY(Load(Fixture("opener.html")));
        const QPointer<QWebEnginePage> opener = page();
        const QString web = "http://" + server.Address() + "/popup-target";
        bool answered = false;
        connect(
            browser.get(), &WebBrowser::NewWindow2, this,
            [&](bool *cancel) {
                // The end comes while the question's box is open.
                if (order == "opener closes it") {
                    RunScript(opener, "opened.close()");
                    QTRY_VERIFY_WITH_TIMEOUT(RunScript(opener, "opened.closed").toBool(), kWait);
                } else if (order == "opener's renderer killed") {
                    QSignalSpy gone(opener, &QWebEnginePage::renderProcessTerminated);
                    opener->load(QUrl("chrome://kill"));
                    QTRY_VERIFY_WITH_TIMEOUT(!gone.isEmpty(), kWait);
                } else if (order == "opener navigates away") {
                    QSignalSpy finished(opener, &QWebEnginePage::loadFinished);
                    browser->Navigate(Fixture("page1.html"));
                    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWait);
                } else if (order == "opener's control deleted") {
                    browser.reset();
                } else {
                    // The held page has asked for the address, and been
                    // refused it for now.
                    QTRY_VERIFY_WITH_TIMEOUT(HeldPageRefused(web), kWait);
                }
                *cancel = !yes;
                answered = true;
            },
            Qt::DirectConnection);
        opener->runJavaScript(order == "local page opens a web address"
                                  ? "opened = window.open('" + web + "')"
                                  : QStringLiteral("openPopup()"));
        QTRY_VERIFY_WITH_TIMEOUT(answered, kWait);
        QCOMPARE(PopupViews().size(), opened);
        if (opened && order == "opener navigates away")
            QTRY_COMPARE_WITH_TIMEOUT(PopupViews().first()->page()->url().toString(),
                                      FixtureUrl("page2.html"), kWait);
        // A local page's window opens none of the web.
        QVERIFY(!server.paths.contains("/popup-target"));
        // The engine goes on as before.
        if (!browser) init();
        QVERIFY(Load(Fixture("page2.html")));
        QTRY_COMPARE_WITH_TIMEOUT(browser->LocationName(), QStringLiteral("Page Two"), kWait);
    }

    // A renderer killed with a signal leaves a page saying so, with the
    // address kept; Refresh brings the page back, and another control's
    // page goes on meanwhile.
    void killedRendererShowsStoppedPage() {
        QVERIFY(Load(Fixture("page1.html")));
        WebBrowser other;
        other.resize(320, 240);
        QSignalSpy otherDone(other.view()->page(), &QWebEnginePage::loadFinished);
        other.Navigate(Fixture("page2.html"));
        QVERIFY(otherDone.wait(kWait));
        QSignalSpy gone(page(), &QWebEnginePage::renderProcessTerminated);
        QCOMPARE(::kill(pid_t(page()->renderProcessPid()), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!gone.isEmpty(), kWait);
        QVERIFY(browser->PageStopped());
        auto *stopped = browser->findChild<QLabel *>("lblStopped");
        QVERIFY(stopped && stopped->isVisible());
        QVERIFY(stopped->text().contains("stopped"));
        QCOMPARE(stopped->parentWidget()->geometry(), browser->view()->rect());
        QCOMPARE(browser->LocationURL(), FixtureUrl("page1.html"));
        if (other.view()->page()->renderProcessPid() != page()->renderProcessPid())
            QCOMPARE(RunScript(other.view()->page(), "document.title").toString(),
                     QStringLiteral("Page Two"));

        QSignalSpy finished(page(), &QWebEnginePage::loadFinished);
        browser->Refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWait);
        QVERIFY(!browser->PageStopped());
        QVERIFY(!stopped->isVisible());
        QCOMPARE(RunScript(page(), "document.title").toString(), QStringLiteral("Page One"));
    }

    // A popup whose renderer is killed says so too, with its address kept;
    // F5, Ctrl+R or its Reload button brings the page back, and the opener's
    // window goes on meanwhile.
    void killedPopupRendererShowsStoppedPage_data() {
        QTest::addColumn<QString>("reload");
        for (const char *reload : {"F5", "Ctrl+R", "button"}) QTest::newRow(reload) << reload;
    }
    void killedPopupRendererShowsStoppedPage() {
        QFETCH(QString, reload);
        QVERIFY(Load("http://" + server.Address() + "/web/opener.html"));
        // Opened without its opener: the popup has a renderer of its own.
        const QString address = "http://" + server.Address() + "/web/page2.html";
        RunScript(page(), "window.open('" + address + "', '_blank', 'noopener,width=400')");
        QTRY_COMPARE_WITH_TIMEOUT(PopupViews().size(), 1, kWait);
        QWebEngineView *popup = PopupViews().first();
        QTRY_COMPARE_WITH_TIMEOUT(popup->page()->title(), QStringLiteral("Page Two"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(popup->page()->renderProcessPid() > 0, kWait);
        QVERIFY(popup->page()->renderProcessPid() != page()->renderProcessPid());
        QVERIFY(QTest::qWaitForWindowExposed(popup));

        QSignalSpy gone(popup->page(), &QWebEnginePage::renderProcessTerminated);
        QCOMPARE(::kill(pid_t(popup->page()->renderProcessPid()), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!gone.isEmpty(), kWait);
        auto *stopped = popup->findChild<QLabel *>("lblStopped");
        QVERIFY(stopped && stopped->isVisible());
        QVERIFY(stopped->text().contains("This page has stopped"));
        QCOMPARE(stopped->parentWidget()->geometry(), popup->rect());
        QCOMPARE(popup->page()->url(), QUrl(address));
        QCOMPARE(RunScript(page(), "document.title").toString(), QStringLiteral("Opener"));

        QSignalSpy finished(popup->page(), &QWebEnginePage::loadFinished);
        popup->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(popup));
        if (reload == "button")
            QTest::mouseClick(popup->findChild<QPushButton *>("btnReload"), Qt::LeftButton);
        else
            QTest::keySequence(popup, QKeySequence(reload));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWait);
        QVERIFY(!stopped->isVisible());
        QCOMPARE(RunScript(popup->page(), "document.title").toString(), QStringLiteral("Page Two"));
    }

    // The control's window may be unloaded while its handler asks: the
    // request is then refused and nothing is left behind.
    void controlDeletedWhileAsking() {
        QVERIFY(Load(Fixture("opener.html")));
        QPointer<QWebEnginePage> oldPage = page();
        bool asked = false;
        connect(
            browser.get(), &WebBrowser::NewWindow2, this,
            [&](bool *cancel) {
                asked = true;
                QEventLoop loop;
                QTimer::singleShot(0, &loop, [&]() {
                    browser.reset();
                    loop.quit();
                });
                loop.exec();
                *cancel = false;
            },
            Qt::DirectConnection);
        oldPage->runJavaScript("openPopup(); openPopup()");
        QTRY_VERIFY_WITH_TIMEOUT(asked, kWait);
        QVERIFY(!browser);
        QVERIFY(oldPage.isNull());
        QVERIFY(PopupViews().isEmpty());
        // The engine goes on as before.
        init();
        QVERIFY(Load(Fixture("page1.html")));
        QVERIFY(PopupViews().isEmpty());
    }

    // The application object deletes no window still open at exit; no page
    // may outlive the profile all the same. A child run of this test leaves
    // a control and its popup open and exits.
    void exitWithWindowsOpen() {
        if (qEnvironmentVariableIsSet(kLeaveOpen)) {
            QVERIFY(Load(Fixture("opener.html")));
            RunScript(page(), "openPopup()");
            QTRY_COMPARE_WITH_TIMEOUT(PopupViews().size(), 1, kWait);
            QTRY_COMPARE_WITH_TIMEOUT(PopupViews().first()->page()->title(),
                                      QStringLiteral("Page Two"), kWait);
            return;
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kLeaveOpen, "1");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"exitWithWindowsOpen"});
        QVERIFY(child.waitForFinished(4 * kWait));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        QVERIFY(output.contains("PASS   : tst_WebBrowser::exitWithWindowsOpen()"));
        QVERIFY2(!output.contains("Release of profile requested"), output.constData());
    }

    // A download whose page has gone before the engine hands it over is
    // saved as one of no page (the engine's own record of its page is
    // unusable then).
    void downloadOfAPageThatHasGone() {
        QTemporaryDir target;
        const QString path = target.filePath("kept.txt");
        ScriptedUiServices ui;
        ui.fileAnswers << path;
        QVERIFY(Load("http://" + server.Address() + "/web/page1.html"));
        QSignalSpy requested(BrowserProfile(), &QWebEngineProfile::downloadRequested);
        page()->download(QUrl("http://" + server.Address() + "/download"));
        browser.reset();
        QVERIFY(requested.wait(kWait));
        QTRY_COMPARE_WITH_TIMEOUT(FileContent(path), QByteArray("saved content"), kWait);
    }

    // A file the server sends to be saved asks where, in a save dialog
    // that offers its name; cancelled, nothing is written.
    void downloadAsksWhereToSave_data() {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("saved") << true;
        QTest::newRow("cancelled") << false;
    }
    void downloadAsksWhereToSave() {
        QFETCH(bool, chosen);
        QTemporaryDir target;
        const QString path = target.filePath("kept.txt");
        ScriptedUiServices ui;
        if (chosen) ui.fileAnswers << path;
        QVERIFY(Load(Fixture("page1.html")));
        browser->Navigate(server.Address() + "/download");
        QTRY_COMPARE_WITH_TIMEOUT(ui.fileCalls.size(), 1, kWait);
        const FileDialogRequest &request = ui.fileCalls.first();
        QCOMPARE(request.kind, FileDialogRequest::Kind::Save);
        QCOMPARE(request.title, QStringLiteral("Save As..."));
        QCOMPARE(request.fileName, QStringLiteral("notes.txt"));
        QVERIFY(request.confirmOverwrite);
        if (chosen) {
            QTRY_COMPARE_WITH_TIMEOUT(FileContent(path), QByteArray("saved content"), kWait);
        } else {
            // Saved the next time: by then the cancelled one would have
            // arrived in the standard download directory.
            ui.fileAnswers << path;
            browser->Navigate(server.Address() + "/download");
            QTRY_COMPARE_WITH_TIMEOUT(FileContent(path), QByteArray("saved content"), kWait);
            QCOMPARE(ui.fileCalls.size(), 2);
            const QDir downloads(
                QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
            QVERIFY(!downloads.exists("notes.txt"));
        }
        QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{"kept.txt"});
        QCOMPARE(browser->LocationURL(), FixtureUrl("page1.html"));
    }

    // A PDF shows in the engine's viewer, in the page: no save box, no
    // download, the viewer drawn where the page was white.
    void pdfShownInThePage() {
        ScriptedUiServices ui;
        QSignalSpy downloads(BrowserProfile(), &QWebEngineProfile::downloadRequested);
        QVERIFY(Load(Fixture("document.pdf")));
        QCOMPARE(browser->LocationURL(), FixtureUrl("document.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(
            browser->view()->grab().toImage().pixel(10, 240) != qRgb(255, 255, 255), kWait);
        QVERIFY(downloads.isEmpty());
        QVERIFY(ui.fileCalls.isEmpty());
    }

    // A download shows in the downloads window as it comes in, and ends
    // there done (the file whole), cancelled (no file at all, not even a
    // part) or failed with the engine's reason (never shown as done): here
    // its folder is a plain file.
    void downloadsWindowShowsProgress_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("ending");
        QTest::newRow("whole") << "" << false << "Done, 20.0 MB";
        QTest::newRow("cancelled") << "" << true << "Cancelled";
        QTest::newRow("failed") << "plain" << false << "Failed: it could not be saved in ";
    }
    void downloadsWindowShowsProgress() {
        QFETCH(QString, where);
        QFETCH(bool, cancel);
        QFETCH(QString, ending);
        QTemporaryDir target;
        if (!where.isEmpty()) QVERIFY(PlaceFile(target.filePath(where), "a file"));
        const QString folder = where.isEmpty() ? target.path() : target.filePath(where);
        const QString file = folder + "/big.bin";
        ScriptedUiServices ui;
        ui.fileAnswers << file;
        QVERIFY(Load(Fixture("page1.html")));
        browser->Navigate(server.Address() + "/big");
        QTRY_VERIFY_WITH_TIMEOUT(frmDownloads::Current(), kWait);
        frmDownloads *window = frmDownloads::Current();
        QCOMPARE(window->windowTitle(), QStringLiteral("Webvane: Downloads"));
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), kWait);
        const auto rows = window->findChildren<DownloadRow *>();
        QCOMPARE(rows.size(), 1);
        DownloadRow *row = rows.first();
        QCOMPARE(row->lblName->text(), QStringLiteral("big.bin"));
        QCOMPARE(row->FilePath(), file);
        if (where.isEmpty()) {
            // Part of the file in, with its size and speed.
            QTRY_VERIFY2_WITH_TIMEOUT(row->pbProgress->value() > row->pbProgress->minimum() &&
                                          row->lblStatus->text().contains("/s"),
                                      qPrintable(row->lblStatus->text()), kWait);
            QVERIFY(row->pbProgress->value() < row->pbProgress->maximum());
            QVERIFY2(row->lblStatus->text().contains(" of 20.0 MB, "),
                     qPrintable(row->lblStatus->text()));
            QVERIFY(row->cbCancel->isEnabled());
            QVERIFY(!row->cbOpen->isEnabled());
        }
        if (cancel) QTest::mouseClick(row->cbCancel, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!row->cbCancel->isEnabled(), kWait);
        QVERIFY2(row->lblStatus->text().startsWith(ending), qPrintable(row->lblStatus->text()));
        const bool done = ending.startsWith("Done");
        QCOMPARE(row->cbOpen->isEnabled(), done);
        QCOMPARE(row->cbOpenFolder->isEnabled(), done);
        QCOMPARE(row->pbProgress->value() == row->pbProgress->maximum(), done);
        if (cancel) {
            QTRY_COMPARE_WITH_TIMEOUT(QDir(target.path()).entryList(QDir::Files | QDir::Hidden),
                                      QStringList(), kWait);
        }
        if (!done) return;
        QCOMPARE(FileContent(file), LocalServer::BigFile());
        // Nothing of it is left beside where it was written.
        QCOMPARE(QDir::home().entryList({".webvane-download-*"}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // Open and Open folder hand the file and its folder to xdg-open (a
    // script of the test's in its place); when that opens nothing, or does
    // not start, a box says so with its reason.
    void openAndOpenFolderTellFailures_data() {
        QTest::addColumn<QByteArray>("opener");
        QTest::addColumn<QString>("told");
        QTest::newRow("opened") << QByteArray("echo \"$1\" >> \"$0.log\"") << QString();
        QTest::newRow("nothing for it")
            << QByteArray("echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3")
            << "xdg-open: no method available for opening";
        QTest::newRow("silent failure") << QByteArray("exit 4") << "The program for it failed.";
        QTest::newRow("killed") << QByteArray("kill -9 $$") << "xdg-open crashed.";
        QTest::newRow("not started")
            << QByteArray() << "xdg-open could not be started: No such file or directory";
    }
    void openAndOpenFolderTellFailures() {
        QFETCH(QByteArray, opener);
        QFETCH(QString, told);
        QTemporaryDir tools, target;
        const QString script = tools.filePath("xdg-open");
        QVERIFY(PlaceFile(script, "#!/bin/sh\n" + opener + "\n"));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // With no xdg-open to be found.
        qputenv("PATH", opener.isEmpty() ? tools.filePath("none").toUtf8()
                                         : tools.path().toUtf8() + ":" + path);
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        const QString file = target.filePath("notes.txt");
        ScriptedUiServices ui;
        ui.realPrograms = true;
        ui.fileAnswers << file;
        QVERIFY(Load(Fixture("page1.html")));
        browser->Navigate(server.Address() + "/download");
        QTRY_VERIFY_WITH_TIMEOUT(frmDownloads::Current(), kWait);
        DownloadRow *row = frmDownloads::Current()->findChild<DownloadRow *>();
        QTRY_VERIFY_WITH_TIMEOUT(row->cbOpen->isEnabled(), kWait);
        QTest::mouseClick(row->cbOpen, Qt::LeftButton);
        QTest::mouseClick(row->cbOpenFolder, Qt::LeftButton);
        using Started = QPair<QString, QStringList>;
        QCOMPARE(ui.startedPrograms, (QList<Started>{Started("xdg-open", {file}),
                                                     Started("xdg-open", {target.path()})}));
        if (told.isEmpty()) {
            // The two openers run at once and may log in either order.
            const auto logged = [&] {
                QList<QByteArray> lines = FileContent(script + ".log").split('\n');
                std::sort(lines.begin(), lines.end());
                return lines;
            };
            QList<QByteArray> expected{QByteArray(), file.toUtf8(), target.path().toUtf8()};
            std::sort(expected.begin(), expected.end());
            QTRY_COMPARE_WITH_TIMEOUT(logged(), expected, kWait);
            QTest::qWait(200);
            QCOMPARE(ui.msgCalls.size(), 0);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(ui.msgCalls.size(), 2, kWait);
        for (const auto &call : ui.msgCalls) {
            QCOMPARE(call.title, QStringLiteral("Webvane: Downloads"));
            QCOMPARE(call.icon, MsgIcon::Critical);
            QVERIFY2(call.text.contains(told), qPrintable(call.text));
        }
        // The two openers end in either order: one box for each.
        QStringList named;
        for (const auto &call : ui.msgCalls) named << call.text.section(QLatin1Char('\n'), 0, 0);
        named.sort();
        QStringList expected{"Nothing could open \"" + file + "\".",
                             "Nothing could open \"" + target.path() + "\"."};
        expected.sort();
        QCOMPARE(named, expected);
    }

    // While a save box is open, the rows of the other downloads go on, and
    // one that ends behind the box is whole, in its place and shown done.
    void rowsMoveWhileASaveBoxIsOpen() {
        QTemporaryDir target;
        const QString big = target.filePath("big.bin");
        ScriptedUiServices ui;
        ui.fileAnswers << big << target.filePath("notes.txt");
        bool watchedBehindTheBox = false;
        ui.onFileDialog = [&](const FileDialogRequest &request) {
            if (request.fileName != QLatin1String("notes.txt")) return;
            DownloadRow *row = frmDownloads::Current()->findChild<DownloadRow *>();
            const QString before = row->lblStatus->text();
            QTRY_VERIFY_WITH_TIMEOUT(row->lblStatus->text() != before, kWait);
            QTRY_VERIFY2_WITH_TIMEOUT(row->lblStatus->text().startsWith("Done"),
                                      qPrintable(row->lblStatus->text()), kWait);
            QCOMPARE(FileContent(big), LocalServer::BigFile());
            watchedBehindTheBox = true;
        };
        QVERIFY(Load(Fixture("page1.html")));
        browser->Navigate(server.Address() + "/big");
        QTRY_VERIFY_WITH_TIMEOUT(frmDownloads::Current(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(
            frmDownloads::Current()->findChild<DownloadRow *>()->lblStatus->text().contains("/s"),
            kWait);
        // From another page: one page's downloads in a row ask once for all.
        WebBrowser other;
        other.show();
        other.Navigate(server.Address() + "/download");
        QTRY_VERIFY_WITH_TIMEOUT(watchedBehindTheBox, 2 * kWait);
        QTRY_COMPARE_WITH_TIMEOUT(FileContent(target.filePath("notes.txt")),
                                  QByteArray("saved content"), kWait);
        QCOMPARE(frmDownloads::Current()->findChildren<DownloadRow *>().size(), 2);
    }

    // While a page's alert is open the engine is held inside its own call
    // and tells no progress; the row goes on from the file growing on disk,
    // in its usual words, and ends done once the alert is closed.
    void rowsMoveWhileAPageDialogIsOpen() {
        QTemporaryDir target;
        const QString big = target.filePath("big.bin");
        ScriptedUiServices ui;
        ui.fileAnswers << big;
        bool watchedBehindTheDialog = false;
        ui.onPageDialog = [&](const PageDialogRequest &) {
            DownloadRow *row = frmDownloads::Current()->findChild<DownloadRow *>();
            const int before = row->pbProgress->value();
            QTRY_VERIFY2_WITH_TIMEOUT(row->pbProgress->value() > before + 100,
                                      qPrintable(row->lblStatus->text()), kWait);
            QVERIFY2(
                QRegularExpression("^[0-9.]+ (bytes|[kKM]B) of 20.0 MB, [0-9.]+ (bytes|[kKM]B)/s$")
                    .match(row->lblStatus->text())
                    .hasMatch(),
                qPrintable(row->lblStatus->text()));
            watchedBehindTheDialog = true;
        };
        QVERIFY(Load(server.Address() + "/web/page1.html"));
        browser->Navigate(server.Address() + "/big");
        QTRY_VERIFY_WITH_TIMEOUT(frmDownloads::Current(), kWait);
        DownloadRow *row = frmDownloads::Current()->findChild<DownloadRow *>();
        QTRY_VERIFY_WITH_TIMEOUT(row->lblStatus->text().contains("/s"), kWait);
        RunScript(page(), "setTimeout(() => alert('held'), 0); true");
        QTRY_VERIFY_WITH_TIMEOUT(watchedBehindTheDialog, 2 * kWait);
        QTRY_VERIFY2_WITH_TIMEOUT(row->lblStatus->text().startsWith("Done"),
                                  qPrintable(row->lblStatus->text()), kWait);
        QCOMPARE(FileContent(big), LocalServer::BigFile());
    }

    // A server that dies mid-way: the download stays in its one row and
    // ends "Failed: " with the engine's reason, no second box asks for it;
    // Resume goes on where it broke off and completes the file byte for byte.
    void dyingServerFailsAndResumes() {
        QTemporaryDir target;
        const QString file = target.filePath("dying.bin");
        server.dying = true;
        const auto revive = qScopeGuard([&] { server.dying = true; });
        ScriptedUiServices ui;
        ui.fileAnswers << file;
        QVERIFY(Load(Fixture("page1.html")));
        browser->Navigate(server.Address() + "/dying");
        QTRY_VERIFY_WITH_TIMEOUT(frmDownloads::Current(), kWait);
        DownloadRow *row = frmDownloads::Current()->findChild<DownloadRow *>();
        QTRY_VERIFY2_WITH_TIMEOUT(row->lblStatus->text().startsWith("Failed: "),
                                  qPrintable(row->lblStatus->text()), 3 * kWait);
        QVERIFY2(row->lblStatus->text().size() > 8, qPrintable(row->lblStatus->text()));
        QCOMPARE(ui.fileCalls.size(), 1);
        QCOMPARE(frmDownloads::Current()->findChildren<DownloadRow *>().size(), 1);
        QVERIFY(row->cbResume->isVisible());
        QVERIFY(!row->cbCancel->isEnabled());
        QVERIFY(!QFile::exists(file));
        server.dying = false;
        const qsizetype asked = server.heads.size();
        QTest::mouseClick(row->cbResume, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(row->lblStatus->text().startsWith("Done"),
                                  qPrintable(row->lblStatus->text()), kWait);
        QCOMPARE(FileContent(file), LocalServer::DyingFile());
        QCOMPARE(ui.fileCalls.size(), 1);
        QVERIFY(!row->cbResume->isVisible());
        bool ranged = false;
        for (const QByteArray &head : server.heads.mid(asked))
            ranged |= head.contains("\r\nRange: bytes=");
        QVERIFY(ranged);
    }

    // The same name twice: the save box offers a free name in the folder
    // chosen last; a file that comes to stand at a download's place while it
    // runs is kept, the download taking a free name beside it.
    void sameNameTwiceReplacesNothing() {
        QTemporaryDir target;
        const QString notes = target.filePath("notes.txt");
        ScriptedUiServices ui;
        ui.fileAnswers << notes << notes;
        QVERIFY(Load(Fixture("page1.html")));
        browser->Navigate(server.Address() + "/file?name=notes.txt&size=20000000");
        QTRY_COMPARE_WITH_TIMEOUT(ui.fileCalls.size(), 1, kWait);
        WebBrowser other;
        other.show();
        other.Navigate(server.Address() + "/download");
        QTRY_COMPARE_WITH_TIMEOUT(FileContent(notes), QByteArray("saved content"), kWait);
        QCOMPARE(ui.fileCalls.size(), 2);
        QCOMPARE(ui.fileCalls[1].initialDir, target.path());
        // The first one's place is taken, though its file is not there yet.
        QCOMPARE(ui.fileCalls[1].fileName, QStringLiteral("notes (1).txt"));
        const QString moved = target.filePath("notes (1).txt");
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(moved).size(), 20000000, kWait);
        QCOMPARE(FileContent(notes), QByteArray("saved content"));
        const auto rows = frmDownloads::Current()->findChildren<DownloadRow *>();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->FilePath(), moved);
        QTRY_VERIFY(rows[0]->lblStatus->text().startsWith("Done"));

        // Offered again: the next free name.
        ui.fileAnswers << QString();
        WebBrowser third;
        third.show();
        third.Navigate(server.Address() + "/download");
        QTRY_COMPARE_WITH_TIMEOUT(ui.fileCalls.size(), 3, kWait);
        QCOMPARE(ui.fileCalls[2].fileName, QStringLiteral("notes (2).txt"));
    }

    // A page that starts 20 downloads by script asks once whether it may
    // download several files; allowed, the first asks where and the others
    // follow it into that folder, none dropped; refused, none is saved.
    void manyDownloadsFromOnePageAskOnce_data() {
        QTest::addColumn<bool>("allow");
        QTest::newRow("allowed") << true;
        QTest::newRow("refused") << false;
    }
    void manyDownloadsFromOnePageAskOnce() {
        QFETCH(bool, allow);
        QTemporaryDir target;
        ScriptedUiServices ui;
        ui.msgAnswers << (allow ? MsgAnswer::Yes : MsgAnswer::No);
        ui.onFileDialog = [&](const FileDialogRequest &request) {
            ui.fileAnswers << target.filePath(request.fileName);
        };
        QVERIFY(Load(server.Address() + "/web/page1.html"));
        RunScript(page(),
                  "for (let i = 0; i < 20; ++i) { const frame = document.createElement('iframe');"
                  " frame.src = '/file?name=f' + i + '.txt'; document.body.appendChild(frame); }");
        if (allow) {
            QTRY_COMPARE_WITH_TIMEOUT(QDir(target.path()).entryList(QDir::Files).size(), 20, kWait);
            for (const QString &name : QDir(target.path()).entryList(QDir::Files))
                QCOMPARE(QFileInfo(target.filePath(name)).size(), 13);
            QCOMPARE(frmDownloads::Current()->findChildren<DownloadRow *>().size(), 20);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(server.paths.count("/file?name=f19.txt"), 1, kWait);
            QTRY_COMPARE_WITH_TIMEOUT(RunningDownloadCount(), 0, kWait);
            QTest::qWait(500);
            QVERIFY(QDir(target.path()).entryList(QDir::Files).size() <= 1);
        }
        int questions = 0;
        for (const auto &call : ui.msgCalls) {
            if (!call.text.contains("wants to download several files")) continue;
            ++questions;
            QCOMPARE(call.text,
                     QStringLiteral("127.0.0.1 wants to download several files. Allow?"));
            QCOMPARE(call.buttons, MsgButtons::YesNo);
        }
        QCOMPARE(questions, 1);
        QVERIFY(ui.fileCalls.size() <= 1);
        QCOMPARE(QDir::home().entryList({".webvane-download-*"}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // Downloads that no navigation of the page names (links with a download
    // attribute, addresses the server sends on to the file) are the page's
    // too: three from one page ask once.
    void linkDownloadsFromOnePageAskOnce_data() {
        QTest::addColumn<QString>("script");
        QTest::newRow("download links")
            << "for (let i = 0; i < 3; ++i) { const a = document.createElement('a');"
               " a.href = '/file?name=d' + i + '.txt'; a.download = 'd' + i + '.txt';"
               " document.body.appendChild(a); a.click(); }";
        QTest::newRow("redirected")
            << "for (let i = 0; i < 3; ++i) { const frame = document.createElement('iframe');"
               " frame.src = '/redirect?to=' + encodeURIComponent('/file?name=d' + i + '.txt');"
               " document.body.appendChild(frame); }";
    }
    void linkDownloadsFromOnePageAskOnce() {
        QFETCH(QString, script);
        QTemporaryDir target;
        ScriptedUiServices ui;
        ui.msgAnswers << MsgAnswer::Yes;
        ui.onFileDialog = [&](const FileDialogRequest &request) {
            ui.fileAnswers << target.filePath(request.fileName);
        };
        QVERIFY(Load(server.Address() + "/web/page1.html"));
        RunScript(page(), script);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(target.path()).entryList(QDir::Files),
                                  (QStringList{"d0.txt", "d1.txt", "d2.txt"}), kWait);
        QCOMPARE(ui.fileCalls.size(), 1);
        QCOMPARE(ui.msgCalls.size(), 1);
        QCOMPARE(ui.msgCalls[0].text,
                 QStringLiteral("127.0.0.1 wants to download several files. Allow?"));
    }

    // Names from the server are made safe: control characters replaced,
    // no path, a long name shortened with its extension kept. The box opens
    // in the desktop's downloads folder.
    void hostileNamesAreMadeSafe_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("offered");
        QTest::newRow("control characters") << QByteArray("a%01b%07c.txt") << "a_b_c.txt";
        QTest::newRow("up the tree") << QByteArray("..%2F..%2Fevil.txt") << "evil.txt";
        QTest::newRow("too long") << QByteArray(300, 'n') + ".txt" << QString(251, 'n') + ".txt";
    }
    void hostileNamesAreMadeSafe() {
        QFETCH(QByteArray, sent);
        QFETCH(QString, offered);
        const QString downloads = QDir::home().filePath("Downloads");
        QVERIFY(QDir().mkpath(downloads));
        ScriptedUiServices ui;
        ui.onFileDialog = [&](const FileDialogRequest &request) {
            ui.fileAnswers << QDir(request.initialDir).filePath(request.fileName);
        };
        QVERIFY(Load(Fixture("page1.html")));
        browser->Navigate(server.Address() + "/file?name=" + QString::fromLatin1(sent));
        QTRY_COMPARE_WITH_TIMEOUT(ui.fileCalls.size(), 1, kWait);
        QCOMPARE(ui.fileCalls[0].initialDir, downloads);
        QCOMPARE(ui.fileCalls[0].fileName, offered);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(downloads).entryList(QDir::Files), QStringList{offered},
                                  kWait);
        QVERIFY(QDir(downloads).removeRecursively());
    }

    // A page that asks for a user name and password gets them from a log-in
    // box that names the server and hides the password as it is typed;
    // cancelled, the page shows the server's refusal.
    void loginAsked_data() {
        QTest::addColumn<bool>("login");
        QTest::addColumn<QString>("host");  // each its own: the engine keeps a log-in for a host
        QTest::newRow("logged in") << true << "127.0.0.1";
        QTest::newRow("cancelled") << false << "localhost";
    }
    void loginAsked() {
        QFETCH(bool, login);
        QFETCH(QString, host);
        const QString server = host + ":" + QString::number(this->server.serverPort());
        QString title;
        QString prompt;
        bool hidden = false;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog) return;
            answer.stop();
            auto *user = dialog->findChild<QLineEdit *>("tbUser");
            auto *password = dialog->findChild<QLineEdit *>("tbPassword");
            auto *label = dialog->findChild<QLabel *>("lblPrompt");
            QVERIFY(user && password && label);
            title = dialog->windowTitle();
            prompt = label->text();
            hidden = password->echoMode() == QLineEdit::Password;
            user->setText("user");
            password->setText("secret");
            login ? dialog->accept() : dialog->reject();
        });
        answer.start(10);
        QVERIFY(Load(server + "/private"));
        QCOMPARE(title, QStringLiteral("Webvane: Log In"));
        QVERIFY(prompt.contains(server));
        QVERIFY(prompt.contains("Test realm"));
        QVERIFY(hidden);
        QTRY_COMPARE_WITH_TIMEOUT(browser->LocationName(),
                                  login ? QStringLiteral("Private") : QStringLiteral("Refused"),
                                  kWait);
    }

    void backAndForward() {
        QVERIFY(Load(Fixture("page1.html")));
        QVERIFY(Load(Fixture("page2.html")));
        QSignalSpy completed(browser.get(), &WebBrowser::NavigateComplete2);
        browser->GoBack();
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, kWait);
        QCOMPARE(browser->LocationURL(), FixtureUrl("page1.html"));
        QTRY_COMPARE_WITH_TIMEOUT(browser->LocationName(), QStringLiteral("Page One"), kWait);
        browser->GoForward();
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 2, kWait);
        QCOMPARE(browser->LocationURL(), FixtureUrl("page2.html"));
    }

    // Operations with nothing to act on are ignored; the next real
    // navigation is the only one that completes.
    void idleOperationsAreIgnored() {
        QStringList addresses;
        connect(browser.get(), &WebBrowser::NavigateComplete2, this,
                [&]() { addresses << browser->LocationURL(); });
        browser->GoBack();
        browser->GoForward();
        browser->Stop();
        browser->Refresh();
        browser->Navigate(QString());
        browser->Navigate("   ");
        {
            // An address that reads as no address at all is only logged.
            const WebvaneLogOn log;
            QTest::ignoreMessage(QtWarningMsg, "address refused: \"[\"");
            browser->Navigate("[");
        }
        QVERIFY(Load(Fixture("page1.html")));
        QCOMPARE(addresses, QStringList{FixtureUrl("page1.html")});
    }

    void stopEndsALoad() {
        const int before = server.paths.count("/slow");
        QSignalSpy progress(browser.get(), &WebBrowser::ProgressChange);
        QSignalSpy completed(browser.get(), &WebBrowser::NavigateComplete2);
        QSignalSpy finished(page(), &QWebEnginePage::loadFinished);
        browser->Navigate(server.Address() + "/slow");
        QTRY_COMPARE_WITH_TIMEOUT(server.paths.count("/slow"), before + 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(browser->LocationName(), QStringLiteral("Slow"), kWait);
        QVERIFY(page()->isLoading());
        QVERIFY(finished.isEmpty());
        browser->Stop();
        QVERIFY(finished.wait(kWait));
        QVERIFY(!page()->isLoading());
        QCOMPARE(progress.last(), (QList<QVariant>{100, 100}));
        QCOMPARE(completed.size(), 1);
        QCOMPARE(browser->LocationURL(), "http://" + server.Address() + "/slow");
    }

    void goHomeLoadsBuiltInPage() {
        QVERIFY(WebBrowser::HomeAddress().startsWith("qrc:/webvane/"));
        QFile home(":" + WebBrowser::HomeAddress().mid(4));
        QVERIFY(home.open(QIODevice::ReadOnly));
        const QByteArray html = home.readAll();
        QVERIFY(!html.contains("http") && !html.contains("//"));

        QSignalSpy finished(page(), &QWebEnginePage::loadFinished);
        browser->GoHome();
        QVERIFY(finished.wait(kWait));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(browser->LocationURL(), WebBrowser::HomeAddress());
        QTRY_COMPARE_WITH_TIMEOUT(browser->LocationName(), QStringLiteral("Webvane"), kWait);
    }

    // Addresses as a person types them; relative paths start in the
    // program's directory. "PORT" stands for the local server's address,
    // "NUMBER" for its port.
    void navigateTypedAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("location");
        const auto row = [](const char *name, const QString &typed, const QString &location) {
            QTest::newRow(name) << typed << location;
        };
        row("absolute path", Fixture("page1.html"), FixtureUrl("page1.html"));
        row("relative path", "page2.html", FixtureUrl("page2.html"));
        row("file URL", FixtureUrl("page1.html"), FixtureUrl("page1.html"));
        row("about:blank", "about:blank", "about:blank");
        row("blanks around", "  about:blank ", "about:blank");
        row("address without scheme", "PORT/typed", "http://PORT/typed");
        row("host name without scheme", "localhost:NUMBER/typed", "http://localhost:NUMBER/typed");
        row("full URL", "http://PORT/full", "http://PORT/full");
        // A password in the address is neither shown nor kept in the history.
        row("password left out", "http://user:secret@PORT/full", "http://user@PORT/full");
        row("non-ASCII is encoded", FixtureUrl("page1.html") + "?q=\u00e4 b",
            FixtureUrl("page1.html") + "?q=%C3%A4%20b");
    }
    void navigateTypedAddress() {
        QFETCH(QString, typed);
        QFETCH(QString, location);
        for (QString *text : {&typed, &location}) {
            text->replace("PORT", server.Address());
            text->replace("NUMBER", QString::number(server.serverPort()));
        }
        // The settings may live elsewhere; relative paths start beside the program.
        QTemporaryDir files;
        App().ProgramDir = FixtureDir();
        App().AppPath = files.path() + '/';
        QSignalSpy completed(browser.get(), &WebBrowser::NavigateComplete2);
        QVERIFY(Load(typed));
        QCOMPARE(completed.size(), 1);
        QCOMPARE(browser->LocationURL(), location);
    }
};

WEBVANE_TEST_MAIN(tst_WebBrowser)
#include "tst_webbrowser.moc"
