#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <memory>

#include "app/AppState.h"
#include "browser/WebBrowser.h"
#include "browser/WindowRegistry.h"
#include "browser/frmMain.h"
#include "capture/CaptureCommands.h"
#include "capture/ShotImage.h"
#include "capture/frmArea.h"
#include "capture/modShot.h"
#include "root/ProgramState.h"
#include "root/modMain.h"
#include "tests/gui/AreaMouse.h"
#include "tests/gui/PatternWindow.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TestMain.h"
#include "tests/wayland/WaylandTools.h"
#include "tray/TrayIcon.h"

namespace {

// True once grim sees the pattern window's four colours where sway put it.
bool PatternOnScreen(const PatternWindow &window) {
    const QRect place = SwayWindowRect(window.windowTitle());
    const QImage shot = GrimShot();
    if (place.isEmpty() || shot.isNull() || place.size() != window.size()) return false;
    const int w = window.width(), h = window.height();
    for (const QPoint p :
         {QPoint(2, 2), QPoint(w - 3, 2), QPoint(2, h - 3), QPoint(w - 3, h - 3)}) {
        const QPoint at = (QPointF(place.topLeft() + p) * window.devicePixelRatioF()).toPoint();
        if (PixelColour(shot, at.x(), at.y()) != window.ColourAt(p.x(), p.y())) return false;
    }
    return true;
}

// The item of this process that the session's notification area holds, as
// "service/path", or empty.
QString OurTrayItem() {
    QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                           QStringLiteral("/StatusNotifierWatcher"),
                           QStringLiteral("org.kde.StatusNotifierWatcher"));
    const QStringList items = watcher.property("RegisteredStatusNotifierItems").toStringList();
    for (const QString &item : items) {
        const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(
            item.left(item.indexOf(QLatin1Char('/'))));
        if (pid.isValid() && pid.value() == uint(QCoreApplication::applicationPid())) return item;
    }
    return QString();
}

// Calls the program's tray item as the notification area does: on a
// connection of its own, as the panel is another client of the bus. The
// program answers on this thread, so the wait lets its events run.
QDBusMessage CallAsPanel(const QString &service, const QString &path, const QString &interface,
                         const QString &method, const QVariantList &arguments) {
    QDBusConnection panel =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel"));
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return panel.call(call, QDBus::BlockWithGui, 5000);
}

// A left click on the item.
bool ActivateTrayItem(const QString &item) {
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    return CallAsPanel(item.left(slash), item.mid(slash),
                       QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"),
                       {0, 0})
               .type() == QDBusMessage::ReplyMessage;
}

// The id of the entry labelled `label` in a menu layout (id, properties,
// children) as the menu interface sends it, or -1.
int EntryId(const QDBusArgument &layout, const QString &label) {
    int id = -1, found = -1;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    if (properties.value(QStringLiteral("label")).toString() == label) found = id;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const int inChild = EntryId(child.variant().value<QDBusArgument>(), label);
        if (found < 0) found = inChild;
    }
    layout.endArray();
    layout.endStructure();
    return found;
}

// Clicks the entry labelled `label` of the menu the item hands the
// notification area, as the panel does after a right click.
bool ClickTrayMenuEntry(const QString &item, const QString &label) {
    const QString service = item.left(item.indexOf(QLatin1Char('/')));
    const QDBusMessage menu =
        CallAsPanel(service, item.mid(service.size()),
                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
    if (menu.arguments().isEmpty()) return false;
    const QString path = menu.arguments()
                             .constFirst()
                             .value<QDBusVariant>()
                             .variant()
                             .value<QDBusObjectPath>()
                             .path();
    const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
    const QDBusMessage layout = CallAsPanel(service, path, menuInterface,
                                            QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (layout.arguments().size() < 2) return false;
    const int id = EntryId(layout.arguments().at(1).value<QDBusArgument>(), label);
    if (id < 0) return false;
    return CallAsPanel(
               service, path, menuInterface, QStringLiteral("Event"),
               {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), uint(0)})
               .type() == QDBusMessage::ReplyMessage;
}

}  // namespace

// Capture on a headless sway session through the desktop portal, compared
// with what grim reads from the compositor.
class WaylandTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<ScriptedUiServices> ui_;

    QString PathOf(const QString &name) const { return dir_.filePath(name); }

private slots:
    // On wayland, or on xcb through XWayland.
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), qEnvironmentVariable("QT_QPA_PLATFORM"));
    }
    void init() {
        ProgramState::Reset();
        App().AppPath = dir_.path() + '/';
        ui_ = std::make_unique<ScriptedUiServices>();
    }
    void cleanup() {
        if (QPointer<frmArea> area = AreaShotWindow()) {
            area->close();
            QTRY_VERIFY(!area);
        }
        ui_.reset();
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }

    void screenCaptureEqualsWhatTheCompositorShows() {
        PatternWindow window(QRect(0, 0, 400, 300));
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(PatternOnScreen(window), 20000);
        const QImage before = GrimShot();
        const Picture picture = CaptureScreen();
        QCOMPARE(picture.size(), before.size());
        QVERIFY(SameColours(picture.pixels(), before));
        QVERIFY(!AllBlack(picture.pixels()));

        // The Screen command saves that picture.
        ui_->fileAnswers.enqueue(PathOf("screen.bmp"));
        CaptureScreenAndSave();
        QVERIFY(SameColours(QImage(PathOf("screen.bmp")), before));
        // The portal's file is read and taken away.
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/out.png")));
    }

    // The browser window draws itself into the picture: its own pixels from
    // its corner, black past its edges.
    void formCaptureHoldsTheWindowsPixels() {
        frmMain *window = NewBrowserWindow();
        window->Load();
        window->show();
        window->wbBrowser()->Navigate(
            QUrl::fromLocalFile(QStringLiteral(WEBVANE_FIXTURES "/web/page1.html")).toString());
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle().startsWith(QLatin1String("Page One")), true,
                                  20000);
        QTRY_VERIFY(QGuiApplication::focusWindow() == window->windowHandle());
        QRect place;
        QTRY_VERIFY((place = SwayWindowRect(window->windowTitle())).size() == window->size());
        QTest::qWait(500);

        ui_->fileAnswers.enqueue(PathOf("form.bmp"));
        CaptureActiveWindowAndSave();
        const QImage saved(PathOf("form.bmp"));
        const QSize device = DeviceSize(window, window->size());
        QCOMPARE(saved.size(), DeviceSize(window, window->innerArea()->size()) + QSize(8, 46));
        const QRect own = QRect(QPoint(), device) & saved.rect();
        QVERIFY(!AllBlack(saved.copy(own)));
        const QPoint corner = (QPointF(place.topLeft()) * window->devicePixelRatioF()).toPoint();
        // A blinking caret may differ from one reading to the next.
        QTRY_VERIFY_WITH_TIMEOUT(
            SameColours(saved.copy(own), GrimShot().copy(own.translated(corner))), 10000);
        if (saved.width() > device.width())
            QVERIFY(AllBlack(
                saved.copy(device.width(), 0, saved.width() - device.width(), saved.height())));
        if (saved.height() > device.height())
            QVERIFY(AllBlack(
                saved.copy(0, device.height(), saved.width(), saved.height() - device.height())));
        window->Unload();
    }

    // The area window's frozen picture is the screen; the dragged rectangle
    // is saved from the screen as it stands once the window is gone.
    void areaWindowHoldsTheScreenAndTheDraggedRectangle() {
        PatternWindow window(QRect(0, 0, 400, 300));
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(PatternOnScreen(window), 20000);
        const QImage before = GrimShot();
        ShowAreaShot();
        QPointer<frmArea> area = AreaShotWindow();
        QVERIFY(area);
        QVERIFY(QTest::qWaitForWindowExposed(area));
        QVERIFY(SameColours(area->ShotPicture->Picture(), before));

        Drag(*area, QPoint(30, 20), QPoint(230, 170));
        ui_->fileAnswers.enqueue(PathOf("area.bmp"));
        area->mnuShotSave->trigger();
        const QImage saved(PathOf("area.bmp"));
        QCOMPARE(saved.size(), QSize(200, 150));
        QVERIFY(SameColours(saved, GrimShot().copy(30, 20, 200, 150)));
        QVERIFY(!AllBlack(saved));
    }

    // With a notification area on the bus the icon is a status notifier
    // item there. A click on it opens the tray menu; the area is handed the
    // same menu to show itself, which brings hidden windows back.
    void trayIconIsAStatusNotifierItem() {
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        QPointer<frmMain> main = Registry().MainWindow = NewBrowserWindow();
        main->Load();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        AddTrayIcon(main->pbSysTray(), QStringLiteral("Webvane"));
        QString item;
        QTRY_VERIFY(!(item = OurTrayItem()).isEmpty());

        QVERIFY(ActivateTrayItem(item));
        QTRY_VERIFY(main->Menu("mnuSysTray")->isVisible());
        main->Action("mnuSysTrayHide")->trigger();
        main->Menu("mnuSysTray")->hide();
        QTRY_VERIFY(!main->isVisible());
        QVERIFY(ClickTrayMenuEntry(item, main->Action("mnuSysTrayShow")->text()));
        QTRY_VERIFY(main->isVisible());

        RemoveTrayIcon(main->pbSysTray());
        QTRY_VERIFY(OurTrayItem().isEmpty());
        main->Unload();
    }
};

WEBVANE_TEST_MAIN(WaylandTest)
#include "tst_wayland.moc"
