#pragma once

#include <QString>

// The settings and file places every layer shares; the composition root owns
// the one instance (App()).
struct AppState {
    // Where the settings and history files live, ending in the path
    // separator: the program's directory, or the configuration directory
    // when the program's own takes no new files.
    QString AppPath;
    // The directory of the executable, ending in the path separator: where
    // the file dialogs start and relative addresses lead.
    QString ProgramDir;
    QString HistoryFile;
    bool UpdateHistory = false;
    qint32 HotKey = 0;
    qint32 HotKeyStatus = 0;
    qint32 NewWindow = 0;
    // The main window's toolbar check marks, kept up to date as they change
    // and written to the settings file, also once the main window is gone.
    bool LastToolbarChecked = true;
    bool LastAddressBarChecked = true;
};

AppState &App();
