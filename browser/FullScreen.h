#pragma once

class frmMain;

// Full screen of a browser window. A page's full-screen request (a video's
// full-screen button, requestFullscreen from a click) puts the window full
// screen with the page filling it: no menu bar, no bars. The page leaving
// full screen, F11, Escape or hiding the window (the tray's Hide, the hot
// key) brings the window back as it was, with its bars as their check marks
// say. F11 in a window that is not full screen puts it full screen with its
// menus and bars.
void ConnectFullScreen(frmMain *window);

// Whether the window's page fills the whole window.
bool PageFillsWindow(const frmMain *window);
