#include <QAction>
#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/AppState.h"
#include "app/Settings.h"
#include "browser/ExtraWindows.h"
#include "browser/WebBrowser.h"
#include "browser/WindowRegistry.h"
#include "browser/frmMain.h"
#include "root/ProgramState.h"
#include "root/modMain.h"
#include "tests/support/LocalServer.h"
#include "tests/support/PageScript.h"
#include "tests/support/ScriptedKeyState.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TestMain.h"
#include "tests/support/XTools.h"
#include "tray/Notifications.h"
#include "tray/TrayIcon.h"
#include "tray/TrayState.h"
#include "tray/modHotKey.h"

namespace {

// Moves the pointer to `at` and waits until it is there. (xdotool's own
// --sync waits seconds when the pointer is already in place.)
void PointAt(QPoint at) {
    QVERIFY(XDoToolWithEvents({"mousemove", QString::number(at.x()), QString::number(at.y())}));
    QTRY_COMPARE(QCursor::pos(), at);
}

constexpr qint32 Escape = 27;

// The program's icons in the notification area and its balloons, as the
// X11 platform shows them: a window each.
QList<QWidget *> ShownWindowsOf(const char *className) {
    QList<QWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->inherits(className)) windows << widget;
    return windows;
}

QList<QSystemTrayIcon *> TrayIcons() { return qApp->findChildren<QSystemTrayIcon *>(); }

// Counts the pointer entering a tray icon in its place.
class IconEntries : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Enter || !watched->isWidgetType()) return false;
        const auto *widget = static_cast<QWidget *>(watched);
        const QRect place(widget->mapToGlobal(QPoint()), widget->size());
        for (const QSystemTrayIcon *icon : TrayIcons())
            if (widget->isWindow() && icon->geometry() == place && place.contains(QCursor::pos()))
                ++count;
        return false;
    }
};

// Records, in order, which watched windows were minimized, hidden or
// unloaded.
class ActionLog : public QObject {
public:
    void Watch(QWidget *window, const QString &name) {
        names_.insert(window, name);
        window->installEventFilter(this);
    }
    QStringList Of(const QString &kind) const {
        QStringList names;
        for (const auto &[name, what] : entries_)
            if (what == kind) names << name;
        return names;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QString name = names_.value(watched);
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Hide && !event->spontaneous())
            entries_.append({name, QStringLiteral("hide")});
        else if (event->type() == QEvent::Close)
            entries_.append({name, QStringLiteral("unload")});
        else if (event->type() == QEvent::WindowStateChange && window->isMinimized())
            entries_.append({name, QStringLiteral("minimize")});
        return false;
    }

private:
    QHash<QObject *, QString> names_;
    QList<QPair<QString, QString>> entries_;
};

}  // namespace

class TrayTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    ScriptedUiServices *ui_ = nullptr;
    QPointer<frmMain> main_;
    QList<QPointer<frmMain>> extra_;  // slots 1 to 3
    ActionLog *log_ = nullptr;

    // The main window with its tray icon, as startup makes them, and
    // `extraCount` additional windows; all shown and watched.
    void LoadWindows(int extraCount) {
        Registry().MainWindow = main_ = NewBrowserWindow();
        main_->Load();
        AddTrayIcon(main_->pbSysTray(), QStringLiteral("Webvane"));
        main_->show();
        log_->Watch(main_, QStringLiteral("M"));
        for (int i = 1; i <= extraCount; ++i) {
            OpenExtraWindow(main_->cAddress(), 0);
            extra_ << Registry().ExtraWindows[i].window;
            log_->Watch(extra_.last(), QString::number(i));
        }
        QVERIFY(QTest::qWaitForWindowExposed(main_));
        for (const QPointer<frmMain> &window : extra_)
            QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void Focus(QWidget *window) {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

private slots:
    void init() {
        ProgramState::Reset();
        App().AppPath = dir_.path() + QLatin1Char('/');
        App().HotKey = Escape;
        App().HotKeyStatus = 2;
        ui_ = new ScriptedUiServices;
        log_ = new ActionLog;
        extra_.clear();
    }

    void cleanup() {
        XDoToolWithEvents({QStringLiteral("keyup"), QStringLiteral("Escape")});
        QList<QPointer<frmMain>> windows;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *browser = qobject_cast<frmMain *>(window)) windows << browser;
        for (const QPointer<frmMain> &window : windows) delete window.data();
        qDeleteAll(TrayIcons());
        delete log_;
        delete ui_;
        ProgramState::Reset();
    }

    // A real key press: each action reaches slots 1, 2 and 3, then the
    // window whose timer ticked, once each, while every window polls and
    // the key is held over several ticks.
    void hotKeyVisitsSlotsInOrder_data() {
        QTest::addColumn<qint32>("status");
        QTest::addColumn<QString>("kind");
        QTest::newRow("minimize") << 1 << QStringLiteral("minimize");
        QTest::newRow("hide") << 2 << QStringLiteral("hide");
        QTest::newRow("unload") << 3 << QStringLiteral("unload");
    }

    void hotKeyVisitsSlotsInOrder() {
        QFETCH(qint32, status);
        QFETCH(QString, kind);
        if (status == 2 && !QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("hiding needs a notification area");
        App().HotKeyStatus = status;
        // The unload saves without a question: a history file named but
        // missing is created, not asked about.
        App().HistoryFile = QStringLiteral("history.txt");
        LoadWindows(3);
        Focus(main_);
        const QStringList order{"1", "2", "3", "M"};
        QVERIFY(XDoToolWithEvents({QStringLiteral("keydown"), QStringLiteral("Escape")}));
        QTRY_COMPARE(log_->Of(kind), order);
        QVERIFY(XDoToolWithEvents({QStringLiteral("keyup"), QStringLiteral("Escape")}));
        QTRY_VERIFY(!KeyState().IsKeyDown(Escape));
        QCOMPARE(log_->Of(kind), order);
        if (status == 3) {
            QTRY_VERIFY(!main_);
            for (const QPointer<frmMain> &window : extra_) QVERIFY(!window);
            QCOMPARE(TrayIcons().size(), 1);
            QVERIFY(TrayIcons().first()->isVisible());
            QCOMPARE(ui_->msgCalls.size(), 0);
            QVERIFY(QFile::exists(dir_.filePath("history.txt")));
            QVERIFY(QFile::exists(SettingsFilePath()));
        } else {
            QVERIFY(main_);
            for (const QPointer<frmMain> &window : extra_) QVERIFY(window);
        }
    }

    // The release of a key that hid the windows goes to another program;
    // windows shown again at once do not take the key as still held.
    void keyReleasedElsewhereIsNotHeld() {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("hiding needs a notification area");
        LoadWindows(1);
        Focus(main_);
        QVERIFY(XDoToolWithEvents({QStringLiteral("keydown"), QStringLiteral("Escape")}));
        QTRY_VERIFY(main_->isHidden() && extra_[0]->isHidden());
        QVERIFY(XDoToolWithEvents({QStringLiteral("keyup"), QStringLiteral("Escape")}));
        main_->Action("mnuSysTrayShow")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(main_));
        QVERIFY(QTest::qWaitForWindowExposed(extra_[0]));
        QVERIFY(!KeyState().IsKeyDown(Escape));
        QTRY_VERIFY(!main_->tTimer()->isActive() && !extra_[0]->tTimer()->isActive());
        QVERIFY(main_->isVisible() && extra_[0]->isVisible());
    }

    // A quick tap (xdotool's press and release 12 ms apart, often between
    // two ticks) hides every window, each time, and the polls sleep again.
    void tapHidesEveryWindow_data() {
        QTest::addColumn<int>("extraCount");
        QTest::newRow("one window") << 0;
        QTest::newRow("four windows") << 3;
    }

    void tapHidesEveryWindow() {
        QFETCH(int, extraCount);
        if (!QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("hiding needs a notification area");
        LoadWindows(extraCount);
        QList<QPointer<frmMain>> windows = extra_;
        windows << main_;
        for (int tap = 0; tap < 10; ++tap) {
            Focus(main_);
            QVERIFY(XDoToolWithEvents({QStringLiteral("key"), QStringLiteral("Escape")}));
            for (const QPointer<frmMain> &window : windows) QTRY_VERIFY(window->isHidden());
            for (const QPointer<frmMain> &window : windows)
                QTRY_VERIFY(!window->tTimer()->isActive());
            main_->Action("mnuSysTrayShow")->trigger();
            for (const QPointer<frmMain> &window : windows)
                QVERIFY(QTest::qWaitForWindowExposed(window));
        }
    }

    // A press released before any tick ran still counts as one tick with
    // the key down, in every polling window.
    void pressReleasedBeforeATickCounts() {
        ScriptedKeyState keys;
        App().HotKeyStatus = 1;
        LoadWindows(3);
        keys.Press(Escape);
        keys.Release(Escape);
        QTRY_VERIFY(main_->isMinimized());
        for (const QPointer<frmMain> &window : extra_) QVERIFY(window->isMinimized());
        QCOMPARE(log_->Of(QStringLiteral("minimize")).mid(0, 4), (QStringList{"1", "2", "3", "M"}));
        QTRY_VERIFY(!main_->tTimer()->isActive());
    }

    // Held down, the key repeats the action on every tick: a window
    // restored meanwhile is minimized again, and every window stays loaded.
    void heldKeyRepeatsHarmlessly() {
        ScriptedKeyState keys;
        App().HotKeyStatus = 1;
        LoadWindows(3);
        keys.Press(Escape);
        QTRY_VERIFY(main_->isMinimized());
        for (const QPointer<frmMain> &window : extra_) QVERIFY(window->isMinimized());
        extra_[1]->showNormal();
        QTRY_VERIFY(extra_[1]->isMinimized());
        keys.Release(Escape);
        QVERIFY(main_ && extra_[0] && extra_[1] && extra_[2]);
        QCOMPARE(log_->Of(QStringLiteral("unload")), QStringList());
    }

    // Status 0 switches a window's polling off for good, whether it held at
    // the load or came after it, and turning the key on again before the
    // next press leaves it off; a window loaded later polls again.
    void statusZeroLeavesWindowDeaf_data() {
        QTest::addColumn<bool>("offAtLoad");
        QTest::newRow("off at load") << true;
        QTest::newRow("off after load") << false;
    }

    void statusZeroLeavesWindowDeaf() {
        QFETCH(bool, offAtLoad);
        App().HotKeyStatus = offAtLoad ? 0 : 2;
        LoadWindows(0);
        QVERIFY(IsHotKeyPolling(main_) != offAtLoad);
        App().HotKeyStatus = 0;
        QTRY_VERIFY(!IsHotKeyPolling(main_));
        App().HotKeyStatus = 2;
        OpenExtraWindow(main_->cAddress(), 0);
        QPointer<frmMain> later = Registry().ExtraWindows[1].window;
        QVERIFY(QTest::qWaitForWindowExposed(later));
        QVERIFY(IsHotKeyPolling(later));
        // The key goes to the deaf window; the later one, hidden, keeps
        // polling and seeing it down.
        Focus(main_);
        QSignalSpy laterTicks(later->tTimer(), &QTimer::timeout);
        QVERIFY(XDoToolWithEvents({QStringLiteral("keydown"), QStringLiteral("Escape")}));
        QTRY_VERIFY(later->isHidden());
        const int ticks = laterTicks.count();
        QTRY_VERIFY(laterTicks.count() > ticks + 5);
        QVERIFY(KeyState().IsKeyDown(Escape));
        QVERIFY(main_->isVisible());
        QVERIFY(!IsHotKeyPolling(main_) && !main_->tTimer()->isActive());
    }

    // A status outside 0 to 3 makes the key stop the page and nothing else.
    void otherStatusOnlyStopsThePage() {
        QTcpServer silent;  // accepts and never answers: the page keeps loading
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        App().HotKeyStatus = 4;
        LoadWindows(1);
        QWebEngineView *view = main_->wbBrowser()->view();
        QSignalSpy started(view, &QWebEngineView::loadStarted);
        QSignalSpy finished(view, &QWebEngineView::loadFinished);
        main_->wbBrowser()->Navigate(
            QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
        QVERIFY(started.wait());
        finished.clear();
        Focus(main_);
        QVERIFY(XDoToolWithEvents({QStringLiteral("keydown"), QStringLiteral("Escape")}));
        QTRY_VERIFY(!finished.isEmpty());
        QVERIFY(XDoToolWithEvents({QStringLiteral("keyup"), QStringLiteral("Escape")}));
        QVERIFY(main_->isVisible() && !main_->isMinimized());
        QVERIFY(extra_[0]->isVisible() && !extra_[0]->isMinimized());
    }

    // A closed additional window is loaded again by show, hide and minimize,
    // and left closed by unload.
    void closedWindowInRegistry_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("reloaded");
        QTest::addColumn<bool>("visible");
        QTest::newRow("tray Hide") << "tray Hide" << true << false;
        QTest::newRow("tray Show") << "tray Show" << true << true;
        QTest::newRow("hot key hide") << "2" << true << false;
        QTest::newRow("hot key minimize") << "1" << true << false;
        QTest::newRow("hot key unload") << "3" << false << false;
        QTest::newRow("tray Close") << "tray Close" << false << false;
    }

    void closedWindowInRegistry() {
        QFETCH(QString, command);
        QFETCH(bool, reloaded);
        QFETCH(bool, visible);
        ScriptedKeyState keys;
        LoadWindows(3);
        extra_[1]->close();
        QTRY_VERIFY(!Registry().ExtraWindows[2].window);
        if (command == QLatin1String("tray Hide")) {
            main_->Action("mnuSysTrayHide")->trigger();
        } else if (command == QLatin1String("tray Show")) {
            main_->Action("mnuSysTrayShow")->trigger();
        } else if (command == QLatin1String("tray Close")) {
            main_->Action("mnuSysTrayClose")->trigger();
        } else {
            App().HotKeyStatus = command.toInt();
            keys.Press(Escape);
            QTRY_VERIFY(!main_ || main_->isHidden() || main_->isMinimized());
            keys.Release(Escape);
        }
        QPointer<frmMain> slot = Registry().ExtraWindows[2].window;
        QVERIFY(Registry().ExtraWindows[2].filled);
        QCOMPARE(bool(slot), reloaded);
        if (!reloaded) return;
        QCOMPARE(slot->isVisible(), visible);
        QVERIFY(IsHotKeyPolling(slot));
        if (command == QLatin1String("1")) QVERIFY(slot->isMinimized());
    }

    // With no additional window every command acts on its last window
    // alone, and no event pump runs.
    void noExtraWindowsNoEventPump() {
        ScriptedKeyState keys;
        LoadWindows(0);
        main_->Action("mnuSysTrayHide")->trigger();
        QVERIFY(main_->isHidden());
        main_->Action("mnuSysTrayShow")->trigger();
        QVERIFY(main_->isVisible());
        keys.Press(Escape);
        QTRY_VERIFY(main_->isHidden());
        keys.Release(Escape);
        QCOMPARE(ui_->doEventsCalls, 0);
    }

    // The Window menu acts on its own window only.
    void windowMenuActsOnItsWindow_data() {
        QTest::addColumn<QString>("item");
        QTest::newRow("Hide") << "mnuHide";
        QTest::newRow("Show on a hidden window") << "mnuShow";
        QTest::newRow("Show on a visible window") << "mnuShow";
        QTest::newRow("Minimize") << "mnuMinimize";
        QTest::newRow("Unload") << "mnuUnload";
    }

    void windowMenuActsOnItsWindow() {
        QFETCH(QString, item);
        LoadWindows(3);
        QPointer<frmMain> target = extra_[1];
        const bool startHidden = QByteArray(QTest::currentDataTag()).contains("hidden");
        if (startHidden) target->hide();
        target->findChild<QAction *>(item)->trigger();
        if (item == QLatin1String("mnuUnload")) {
            QTRY_VERIFY(!target);
            QVERIFY(Registry().ExtraWindows[2].filled);
            QCOMPARE(TrayIcons().size(), 1);
        } else if (item == QLatin1String("mnuMinimize")) {
            QVERIFY(target->isMinimized());
            QVERIFY(target->isVisible());
        } else {
            QCOMPARE(target->isVisible(), item == QLatin1String("mnuShow"));
            QVERIFY(!target->isMinimized());
        }
        for (const QPointer<frmMain> &window : {main_, extra_[0], extra_[2]}) {
            QVERIFY(window->isVisible());
            QVERIFY(!window->isMinimized());
        }
    }

    // Once the main window is unloaded its tray menu is gone and nothing
    // could show a hidden window again: Hide minimizes instead, also while
    // the unloaded main window still awaits its deletion.
    void hideWithoutMainWindowMinimizes_data() {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("main window unloaded") << false;
        QTest::newRow("main window deleted") << true;
    }

    void hideWithoutMainWindowMinimizes() {
        QFETCH(bool, deleted);
        if (!QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("no notification area");
        LoadWindows(2);
        main_->close();
        if (deleted)
            QTRY_VERIFY(!main_);
        else
            QVERIFY(main_ && main_->IsUnloaded());
        extra_[0]->Action("mnuHide")->trigger();
        QTRY_VERIFY(!main_);
        QVERIFY(extra_[0]->isVisible() && extra_[0]->isMinimized());
        QVERIFY(extra_[1]->isVisible() && !extra_[1]->isMinimized());
    }

    // A window hidden when the main window unloads could not be shown again:
    // it comes back minimized.
    void hiddenWindowsReturnWhenMainWindowUnloads() {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("no notification area");
        LoadWindows(2);
        extra_[0]->Action("mnuHide")->trigger();
        QVERIFY(extra_[0]->isHidden());
        main_->close();
        QTRY_VERIFY(!main_);
        QVERIFY(extra_[0]->isVisible() && extra_[0]->isMinimized());
        QVERIFY(extra_[1]->isVisible() && !extra_[1]->isMinimized());
    }

    // A window unloaded while a command lets events run between the windows
    // it visits is left alone by the rest of the command.
    void windowUnloadedDuringACommand_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("tray Show") << "tray Show";
        QTest::newRow("hot key minimize") << "1";
    }

    void windowUnloadedDuringACommand() {
        QFETCH(QString, command);
        ScriptedKeyState keys;
        LoadWindows(1);
        main_->Action("mnuSysTrayHide")->trigger();
        QVERIFY(main_->isHidden());
        QTimer::singleShot(0, main_, &frmMain::Unload);
        if (command == QLatin1String("tray Show")) {
            main_->Action("mnuSysTrayShow")->trigger();
        } else {
            App().HotKeyStatus = command.toInt();
            keys.down.insert(Escape);
            HotKeyTick(main_);
            keys.down.clear();
        }
        QVERIFY(main_ && main_->IsUnloaded());
        QVERIFY(main_->isHidden());
        QTRY_VERIFY(!main_);
        QVERIFY(extra_[0]->isVisible());
    }

    // Show brings back hidden windows as they were: a window minimized
    // before it was hidden comes back minimized.
    void trayShowKeepsWindowStates() {
        LoadWindows(2);
        extra_[0]->showMinimized();
        QTRY_VERIFY(extra_[0]->isMinimized());
        main_->Action("mnuSysTrayHide")->trigger();
        QVERIFY(main_->isHidden() && extra_[0]->isHidden() && extra_[1]->isHidden());
        main_->Action("mnuSysTrayShow")->trigger();
        QVERIFY(main_->isVisible() && extra_[0]->isVisible() && extra_[1]->isVisible());
        QVERIFY(extra_[0]->isMinimized());
        QVERIFY(!main_->isMinimized() && !extra_[1]->isMinimized());
    }

    // A granted notification is shown by the program's own icon, in a
    // balloon: no second icon comes into the notification area, while the
    // balloon shows or after; a click on the balloon tells the page and
    // brings its window to the front.
    void notificationThroughTheProgramsIcon() {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("no notification area");
        LocalServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        ShowPageNotifications();
        LoadWindows(0);
        QTRY_COMPARE(ShownWindowsOf("QSystemTrayIconSys").size(), 1);
        QWebEnginePage *page = main_->wbBrowser()->view()->page();
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        main_->wbBrowser()->Navigate("http://" + server.Address() + "/web/notify.html");
        QVERIFY(finished.wait(30000));
        ui_->msgAnswers << MsgAnswer::Yes;
        RunScript(page, "ask()");
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("granted"), 30000);
        RunScript(page,
                  "const n = new Notification('Hello', {body: 'From the page'});"
                  " n.onclick = function () { document.title = 'clicked'; };");
        QTRY_COMPARE_WITH_TIMEOUT(ShownWindowsOf("QBalloonTip").size(), 1, 30000);
        QCOMPARE(ShownWindowsOf("QSystemTrayIconSys").size(), 1);
        main_->showMinimized();
        QTRY_VERIFY(main_->isMinimized());
        QWidget *balloon = ShownWindowsOf("QBalloonTip").first();
        QTest::mouseClick(balloon, Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("clicked"), 30000);
        QTRY_VERIFY(!main_->isMinimized() && main_->isVisible());
        QTRY_VERIFY(ShownWindowsOf("QBalloonTip").isEmpty());
        QTest::qWait(200);
        QCOMPARE(ShownWindowsOf("QSystemTrayIconSys").size(), 1);
    }

    void iconAndTip() {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("no notification area");
        LoadWindows(0);
        QCOMPARE(TrayIcons().size(), 1);
        QSystemTrayIcon *icon = TrayIcons().first();
        QVERIFY(icon->isVisible());
        QCOMPARE(icon->toolTip(), QStringLiteral("Webvane"));
        QVERIFY(!icon->icon().isNull());
        const TrayIconData &data = Tray().trayIconData;
        QCOMPARE(data.cbSize, 88);
        QVERIFY(data.hWnd != 0 && data.hIcon != 0);
        QCOMPARE(data.uID, 1);
        QCOMPARE(data.uFlags, 7);
        QCOMPARE(data.uCallbackMessage, 512);
        QCOMPARE(QByteArray(data.szTip.data(), 64),
                 QByteArray("Webvane") + '\0' + QByteArray(56, ' '));
    }

    // The pointer coming over the icon in the notification area opens the
    // main window's tray menu, and so does a left, right or double click on
    // it after the menu was closed there.
    void activationOpensTrayMenu_data() {
        QTest::addColumn<QStringList>("click");
        QTest::newRow("pointer passing") << QStringList{};
        QTest::newRow("left click") << QStringList{"click", "1"};
        QTest::newRow("right click") << QStringList{"click", "3"};
        QTest::newRow("double click") << QStringList{"click", "--repeat", "2", "1"};
    }

    void activationOpensTrayMenu() {
        QFETCH(QStringList, click);
        if (!QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("no notification area");
        LoadWindows(0);
        QSystemTrayIcon *icon = TrayIcons().first();
        QTRY_VERIFY(icon->geometry().isValid());
        const QPoint centre = icon->geometry().center();
        PointAt(QGuiApplication::primaryScreen()->geometry().center());
        PointAt(centre);
        QTRY_VERIFY(main_->Menu("mnuSysTray")->isVisible());
        QCOMPARE(main_->Menu("mnuSysTray")->actions().size(), 8);
        IconEntries entries;
        qApp->installEventFilter(&entries);
        main_->Menu("mnuSysTray")->hide();
        if (click.isEmpty()) {
            // An icon that appears under the resting pointer opens nothing.
            PointAt(QGuiApplication::primaryScreen()->geometry().center());
            RemoveTrayIcon(main_->pbSysTray());
            PointAt(centre);
            entries.count = 0;
            AddTrayIcon(main_->pbSysTray(), QStringLiteral("Webvane"));
            QTRY_VERIFY(entries.count > 0);
            QCoreApplication::processEvents();
            QVERIFY(!main_->Menu("mnuSysTray")->isVisible());
            return;
        }
        // Closed with the pointer resting on the icon, it stays closed until
        // the click.
        QTRY_VERIFY(entries.count > 0);
        QCoreApplication::processEvents();
        QVERIFY(!main_->Menu("mnuSysTray")->isVisible());
        QSignalSpy activated(icon, &QSystemTrayIcon::activated);
        QVERIFY(XDoToolWithEvents(click));
        QTRY_VERIFY(!activated.isEmpty());
        QTRY_VERIFY(main_->Menu("mnuSysTray")->isVisible());
        main_->Menu("mnuSysTray")->hide();
    }

    // Whatever box of the program is open, the tray icon opens its menu:
    // Hide hides every window with the box, Show brings them back with the
    // box still open, and Close ends the program, the box answered as
    // cancelled and the settings saved.
    void trayMenuOverAnOpenBox_data() {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"question", "input box", "file dialog", "Options", "page dialog",
                                 "page's file field"})
            QTest::newRow(kind) << kind;
    }
    void trayMenuOverAnOpenBox() {
        QFETCH(QString, kind);
        if (!QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("no notification area");
        delete ui_;  // the program's own boxes
        ui_ = nullptr;
        LoadWindows(1);
        Focus(main_);
        QSystemTrayIcon *icon = TrayIcons().first();
        QTRY_VERIFY(icon->geometry().isValid());
        const QPointer<QMenu> menu = main_->Menu("mnuSysTray");
        // The person opens the tray menu by the pointer over the icon (again
        // when the first pass brought nothing) and clicks an item.
        const auto choose = [&](const char *item) {
            for (int tries = 0; tries < 3 && !menu->isVisible(); ++tries) {
                PointAt(QGuiApplication::primaryScreen()->geometry().center());
                PointAt(icon->geometry().center());
                if (QTest::qWaitFor([&] { return menu->isVisible(); }, 2000)) break;
            }
            QVERIFY(menu->isVisible());
            QTest::mouseClick(menu, Qt::LeftButton, {},
                              menu->actionGeometry(main_->Action(item)).center());
        };
        // The box runs an event loop of its own until it is answered: the
        // person acts in it, once it shows.
        QPointer<QWidget> box;
        bool fileDialog = false;
        bool keptOpen = false;
        QTimer person;
        person.setInterval(50);
        connect(&person, &QTimer::timeout, main_, [&] {
            box = QApplication::activeWindow();
            if (!box || qobject_cast<frmMain *>(box.data())) return;
            person.stop();
            fileDialog = qobject_cast<QFileDialog *>(box.data());
            // Should a step fail, the box still closes.
            const auto end = qScopeGuard([&] {
                if (!keptOpen && main_) main_->Action("mnuSysTrayClose")->trigger();
            });
            choose("mnuSysTrayHide");
            QTRY_VERIFY(main_->isHidden());
            QTRY_VERIFY(extra_[0]->isHidden());
            QTRY_VERIFY(box->isHidden());
            choose("mnuSysTrayShow");
            QTRY_VERIFY(main_->isVisible());
            QTRY_VERIFY(extra_[0]->isVisible());
            QTRY_VERIFY(box->isVisible());
            keptOpen = true;
            choose("mnuSysTrayClose");
        });
        person.start();
        bool cancelled = false;
        if (kind == "question") {
            cancelled = Ui().MsgBox("Go on?", "Webvane", MsgButtons::YesNo) == MsgAnswer::No;
        } else if (kind == "input box") {
            cancelled = !Ui().InputBox("Address:", "Webvane").has_value();
        } else if (kind == "file dialog") {
            cancelled = Ui().ShowFileDialog({}, main_).isEmpty();
        } else if (kind == "Options") {
            main_->Action("mnuSysTrayOptions")->trigger();
            cancelled = true;
        } else if (kind == "page dialog") {
            PageDialogRequest request;
            request.kind = PageDialogRequest::Kind::Confirm;
            request.text = "Go on?";
            cancelled = !Ui().PageDialog(request, main_).accepted;
        } else {
            // The engine asks from its own events, once the click reaches
            // the page; it drops input until it has drawn the page, so the
            // person clicks again until the dialog has come and gone.
            QWebEngineView *view = main_->wbBrowser()->view();
            QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
            main_->wbBrowser()->Navigate(
                "data:text/html,<input type=file style='position:absolute;left:0;top:0;"
                "width:100%;height:100%'>");
            QVERIFY(loaded.wait(30000));
            const QPointer<QWidget> input = view->focusProxy();
            for (int tries = 0; tries < 60 && input && !keptOpen; ++tries) {
                QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, 20));
                if (QTest::qWaitFor([&] { return keptOpen; }, 500)) break;
            }
            cancelled = fileDialog;
        }
        QVERIFY(keptOpen);
        QVERIFY(cancelled);
        QTRY_VERIFY(!main_ && !extra_[0] && !box);
        QVERIFY(TrayIcons().isEmpty());
        QVERIFY(QFile::exists(SettingsFilePath()));
    }

    // Closing the main window by its close box leaves the icon; activity
    // over it then opens nothing. Only the tray menu's Close removes it.
    void iconOutlivesMainWindowButNotTrayClose() {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("no notification area");
        LoadWindows(1);
        QSystemTrayIcon *icon = TrayIcons().first();
        main_->close();
        QTRY_VERIFY(!main_);
        QCOMPARE(TrayIcons().size(), 1);
        QVERIFY(icon->isVisible());
        QSignalSpy activated(icon, &QSystemTrayIcon::activated);
        const QPoint centre = icon->geometry().center();
        PointAt(centre);
        QVERIFY(XDoToolWithEvents({"click", "1"}));
        QTRY_VERIFY(!activated.isEmpty());
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(extra_[0]);

        Registry().MainWindow = main_ = NewBrowserWindow();
        main_->Load();
        AddTrayIcon(main_->pbSysTray(), QStringLiteral("Webvane"));
        main_->show();
        QCOMPARE(TrayIcons().size(), 2);
        main_->Action("mnuSysTrayClose")->trigger();
        QTRY_VERIFY(!main_ && !extra_[0]);
        QCOMPARE(TrayIcons(), QList<QSystemTrayIcon *>{icon});
    }
};

WEBVANE_TEST_MAIN(TrayTest)
#include "tst_tray.moc"
