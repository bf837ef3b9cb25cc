/*
 * Wires a browser window's screenshot menu items to the capture code and saves the pictures taken.
 * Both saving commands take their picture first and hand it to SavePictureAs, which asks for a
 * name and writes the file. A shared count of browser windows, raised on connecting and lowered on
 * destruction, decides when a hidden area window is unloaded.
 */
#include "capture/CaptureCommands.h"

#include <QAction>
#include <QDir>

#include "app/AppState.h"
#include "app/FailureNotices.h"
#include "app/TextFile.h"
#include "app/UiServices.h"
#include "browser/frmMain.h"
#include "capture/CaptureState.h"
#include "capture/frmArea.h"
#include "capture/modShot.h"

namespace {

void BrowserWindowUnloaded() {
    if (--Capture().LoadedBrowserWindows == 0) UnloadHiddenAreaShot();
}

// The inner size a window's own coordinates cover, in screen (device)
// pixels: for a browser window the area below its menu bar.
QSize InnerSize(const QWidget *window) {
    if (const auto *browser = qobject_cast<const frmMain *>(window)) {
        return DeviceSize(window, browser->innerArea()->size());
    }
    return DeviceSize(window, window->size());
}

}  // namespace

void ConnectCaptureCommands(frmMain *window) {
    ++Capture().LoadedBrowserWindows;
    // Counted down on destruction, not on closing, so a closed window still waiting for its
    // deletion counts as loaded.
    QObject::connect(window, &QObject::destroyed, &BrowserWindowUnloaded);
    QObject::connect(window->Action("mnuPicture"), &QAction::triggered, window, &ShowAreaShot);
    // The window can be closed while the save dialog is up; the scope keeps it alive until the
    // handler returns.
    QObject::connect(window->Action("mnuActiveWindow"), &QAction::triggered, window, [window] {
        HandlerScope scope(window->Handlers());
        CaptureActiveWindowAndSave();
    });
    QObject::connect(window->Action("mnuDesktop"), &QAction::triggered, window, [window] {
        HandlerScope scope(window->Handlers());
        CaptureScreenAndSave();
    });
}

bool BrowserWindowLoaded() { return Capture().LoadedBrowserWindows > 0; }

void CaptureActiveWindowAndSave() {
    QWidget *active = Ui().ActiveWindow();
    Picture picture;
    if (active) {
        const QSize inner = InnerSize(active);
        // An inner area of 800 by 600 is taken as 808 by 646.
        picture = CaptureWindow(active, false, 0, 0, inner.width() + 8, inner.height() + 46);
    }
    SavePictureAs(picture, active);
}

// The screen is captured while the arguments are evaluated, before the dialog opens, so the dialog
// is not in the picture.
void CaptureScreenAndSave() { SavePictureAs(CaptureScreen(), Ui().ActiveWindow()); }

FileDialogRequest SavePictureRequest() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Save;
    request.title = QStringLiteral("Save Picture As...");
    request.filter = QStringLiteral("Bitmap Image (*.bmp)|*.bmp");
    request.flags = 4;
    request.initialDir = QDir::cleanPath(App().ProgramDir);
    request.confirmOverwrite = false;
    return request;
}

bool SavePictureAs(const Picture &picture, QWidget *owner) {
    const QString fileName = Ui().ShowFileDialog(SavePictureRequest(), owner);
    if (fileName.isEmpty()) return false;
    // A failed write is reported here and the result is still true: it tells that a name was
    // chosen, not that the file was written.
    if (WriteFailure failure; !picture.SaveAsBitmap(fileName, &failure))
        TellNotSaved(NotSaved::PictureFile, fileName, failure);
    Ui().DoEvents();
    return true;
}
