#include "app/modMain.h"

#include <QCoreApplication>

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/UiServices.h"
#include "browser/frmMain.h"
#include "history/modHistory.h"
#include "tray/TrayIcon.h"

QString ExecutableDirectory(const QString &applicationDirPath) {
    if (applicationDirPath.endsWith(QLatin1Char('/'))) return applicationDirPath;
    return applicationDirPath + QLatin1Char('/');
}

void Main() {
    AppState &app = App();
    app.AppPath = ExecutableDirectory(QCoreApplication::applicationDirPath());

    app.MainWindow = new frmMain;
    app.MainWindow->Load();
    AddTrayIcon(app.MainWindow->pbSysTray, QStringLiteral("Webvane"));

    LoadSettings();
    LoadHistory();

    // Widget positions and sizes are always pixels here, so the main window
    // needs no change of scale unit.
    Ui().DoEvents();
    if (app.MainWindow) app.MainWindow->show();
}
