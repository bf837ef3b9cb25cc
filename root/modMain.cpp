// The composition root: the one place that knows both the browser window and
// the features, and plugs the features' commands into each window.
#include "root/modMain.h"

#include <QCoreApplication>

#include "app/AppState.h"
#include "app/FileLocation.h"
#include "app/Settings.h"
#include "app/UiServices.h"
#include "browser/WindowRegistry.h"
#include "browser/frmMain.h"
#include "capture/CaptureCommands.h"
#include "dialogs/DialogCommands.h"
#include "history/HistoryCommands.h"
#include "history/modHistory.h"
#include "tray/TrayIcon.h"
#include "tray/modHotKey.h"

QString ExecutableDirectory(const QString &applicationDirPath) {
    if (applicationDirPath.endsWith(QLatin1Char('/'))) return applicationDirPath;
    return applicationDirPath + QLatin1Char('/');
}

frmMain *NewBrowserWindow() {
    auto *window = new frmMain;
    // The unload step runs the features in this order: the history is saved
    // before the tray reveals the hidden windows.
    ConnectHistoryCommands(window);
    ConnectTrayCommands(window);
    ConnectCaptureCommands(window);
    ConnectDialogCommands(window);
    return window;
}

void Main() {
    AppState &app = App();
    WindowRegistry &windows = Registry();
    const QString executableDir = ExecutableDirectory(QCoreApplication::applicationDirPath());
    app.ProgramDir = executableDir;
    app.AppPath = FilesDirectory(executableDir);
    PrepareFile(executableDir, app.AppPath, QLatin1String(SettingsFileName));

    windows.MainWindow = NewBrowserWindow();
    AddTrayIcon(windows.MainWindow->pbSysTray(), QStringLiteral("Webvane"));

    LoadSettings();
    PrepareFile(executableDir, app.AppPath, app.HistoryFile);
    LoadHistory();

    // Widget positions and sizes are always pixels here, so the main window
    // needs no change of scale unit.
    Ui().DoEvents();
    if (!windows.MainWindow) return;
    // The window shows at once, with its bars and an empty page area; its
    // load step then sends the page to its first address, and the web
    // engine starts once the window has been painted.
    windows.MainWindow->show();
    windows.MainWindow->Load();
}
