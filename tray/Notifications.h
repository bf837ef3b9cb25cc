#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWebEngineNotification>
#include <QtGlobal>
#include <memory>

// The notification shown last and how its clicks are heard, for the run;
// the composition root owns it.
struct NotificationState {
    // The one a click on the icon's balloon, or on the desktop's bubble, is
    // about.
    std::shared_ptr<QWebEngineNotification> shown;
    // The desktop's number for it.
    uint shownId = 0;
    // Hears the desktop's service tell of clicks, once listening.
    std::unique_ptr<QObject> desktopClicks;
    // The icon whose balloon clicks are connected.
    QPointer<QSystemTrayIcon> connectedIcon;
};

// Shows the notifications pages were allowed to give through the program's
// own tray icon, or, without one, through the desktop's notification
// service where one runs; never through an icon of their own. Clicking one
// tells its page and brings the page's window to the front.
void ShowPageNotifications();
