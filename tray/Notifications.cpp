/*
 * Takes each notification the browser profile hands over and tries two routes in turn: a visible
 * tray icon, then the desktop's notification service on the session bus. If neither takes it, the
 * page is told it was closed. Clicks from both routes end in ClickShown, which works on the one
 * notification held in NotificationState, so a click always concerns the latest one.
 */
#include "tray/Notifications.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWebEngineNotification>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <memory>

#include "app/Installed.h"
#include "browser/WebBrowser.h"
#include "tray/TrayState.h"

namespace {

constexpr int ShownMs = 10000;
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

NotificationState &State() { return Installed<NotificationState>::Get(); }

std::shared_ptr<QWebEngineNotification> &Shown() { return State().shown; }

uint &ShownId() { return State().shownId; }

QSystemTrayIcon *ProgramIcon() {
    for (const QPointer<QSystemTrayIcon> &icon : std::as_const(Tray().TrayIcons.icons))
        if (icon && icon->isVisible()) return icon;
    return nullptr;
}

// Tells the page of the notification shown last that it was clicked, and
// brings the window that shows a page of its site to the front.
void ClickShown() {
    // The copy keeps the notification alive through click(), even if a new one replaces the shared
    // pointer meanwhile.
    const std::shared_ptr<QWebEngineNotification> notification = Shown();
    if (!notification) return;
    notification->click();
    const QUrl origin = notification->origin();
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *view = qobject_cast<QWebEngineView *>(widget);
        if (!view || !view->page()) continue;
        const QUrl url = view->page()->url();
        // port() is -1 when the address names none, so a page on port 8443 does not match an
        // origin without a port.
        if (url.scheme() != origin.scheme() || url.host() != origin.host() ||
            url.port() != origin.port())
            continue;
        QWidget *window = view->window();
        if (window->isMinimized()) window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
}

// Hears the desktop's notification service say its bubble was clicked.
class DesktopClicks : public QObject {
    Q_OBJECT
public slots:
    // The service reports clicks on other programs' bubbles too, so the id decides. The action's
    // name can be ignored because Notify offers only "default".
    void ActionInvoked(uint id, const QString &) {
        if (id == ShownId()) ClickShown();
    }
};

bool ShowOnDesktop(const QWebEngineNotification &notification) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(Service).value())
        return false;
    std::unique_ptr<QObject> &clicks = State().desktopClicks;
    // Connected once and kept for the run; connecting again for each notification would handle one
    // click several times.
    if (!clicks) {
        clicks = std::make_unique<DesktopClicks>();
        bus.connect(Service, Path, Service, QStringLiteral("ActionInvoked"), clicks.get(),
                    SLOT(ActionInvoked(uint, QString)));
    }
    QDBusInterface service(Service, Path, Service, bus);
    // The third argument names the bubble to replace: 0 at first, which asks for a new one, then
    // the id of the last reply, so bubbles do not pile up.
    const QDBusReply<uint> reply = service.call(
        QStringLiteral("Notify"), QStringLiteral("Webvane"), ShownId(), QStringLiteral("webvane"),
        notification.title(), notification.message(),
        QStringList{QStringLiteral("default"), QStringLiteral("Open")}, QVariantMap(), ShownMs);
    if (!reply.isValid()) return false;
    ShownId() = reply.value();
    return true;
}

void Present(std::unique_ptr<QWebEngineNotification> notification) {
    Shown() = std::shared_ptr<QWebEngineNotification>(std::move(notification));
    QWebEngineNotification &shown = *Shown();
    if (QSystemTrayIcon *icon = ProgramIcon()) {
        QPointer<QSystemTrayIcon> &connected = State().connectedIcon;
        // An icon already connected is not connected again, or one click would run ClickShown
        // twice. A deleted icon leaves the pointer null, so its successor gets connected.
        if (connected != icon) {
            connected = icon;
            QObject::connect(icon, &QSystemTrayIcon::messageClicked, icon, &ClickShown);
        }
        const QImage picture = shown.icon();
        if (picture.isNull())
            icon->showMessage(shown.title(), shown.message(), QSystemTrayIcon::Information,
                              ShownMs);
        else
            icon->showMessage(shown.title(), shown.message(), QIcon(QPixmap::fromImage(picture)),
                              ShownMs);
        // Tells the page its notification is on display; the balloon itself came from showMessage.
        shown.show();
        return;
    }
    if (ShowOnDesktop(shown)) {
        shown.show();
        return;
    }
    // Nothing can show it: the page hears it closed.
    shown.close();
}

}  // namespace

void ShowPageNotifications() {
    BrowserProfile()->setNotificationPresenter(
        [](std::unique_ptr<QWebEngineNotification> notification) {
            Present(std::move(notification));
        });
}

#include "Notifications.moc"
