#pragma once

class frmMain;
class Picture;
class QWidget;
struct FileDialogRequest;

// Connects the Screenshot commands of a browser window's Window menu.
void ConnectCaptureCommands(frmMain *window);
// Whether any browser window is still loaded.
bool BrowserWindowLoaded();

// Form: the application's active window from its outer corner, 8 screen
// pixels wider and 46 taller than its inner area in screen pixels, saved
// under a chosen name.
void CaptureActiveWindowAndSave();
// Screen: the whole screen, saved under a chosen name.
void CaptureScreenAndSave();

// The save dialog of the capture commands.
FileDialogRequest SavePictureRequest();
// Asks for a file name and writes the picture there as a bitmap. False when
// the dialog was cancelled (nothing is written then).
bool SavePictureAs(const Picture &picture, QWidget *owner);
