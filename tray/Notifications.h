#pragma once

// Shows the notifications pages were allowed to give through the program's
// own tray icon, or, without one, through the desktop's notification
// service where one runs; never through an icon of their own. Clicking one
// tells its page and brings the page's window to the front.
void ShowPageNotifications();
