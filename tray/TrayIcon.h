#pragma once

#include <QString>

class QLabel;

// Shows the program's icon in the notification area on behalf of
// `pictureBox` (the main window's pbSysTray), with its picture and the tip
// `tip` (shortened to 63 characters, so its terminating NUL fits the
// record). Mouse activity over the icon pops up the tray menu of the window
// that holds `pictureBox`. Fills Tray().trayIconData. Does nothing more when
// the picture box already has an icon; without a notification area the
// program runs without one.
void AddTrayIcon(QLabel *pictureBox, const QString &tip);

// Removes the icon added for `pictureBox`; nothing happens when it has none.
void RemoveTrayIcon(QLabel *pictureBox);

// Whether a hidden window can be brought back through the notification
// area: there is one, and on Wayland, where only an area that was there
// when the icon was added shows it, it holds the program's icon.
bool NotificationAreaShowsIcons();
