#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "app/TrayIconData.h"

class frmArea;
class frmMain;

// One slot of the window registry. A slot once filled stays filled for the
// rest of the run, also after its window was unloaded: `window` is then null
// and acting on the slot loads a fresh window into it.
struct RegistrySlot {
    bool filled = false;
    QPointer<frmMain> window;
};

// The state every window shares; one instance per process (App()).
struct AppState {
    static constexpr int RegistrySlots = 129;
    static constexpr int MaxExtraWindows = 3;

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
    TrayIconData trayIconData;
    QPointer<frmMain> MainWindow;
    // The main window's toolbar check marks, kept up to date as they change
    // and written to the settings file, also once the main window is gone.
    bool LastToolbarChecked = true;
    bool LastAddressBarChecked = true;
    // The history list as it was last saved or applied. Once the main window
    // is gone, saving writes this list again, never an empty one in its place.
    std::optional<QStringList> LastAddressList;
    // Entries of the history file past what an address list holds, as last
    // read from HistoryTailPath: saving to that file keeps them after the list.
    QString HistoryTailPath;
    QStringList HistoryTail;
    std::array<RegistrySlot, RegistrySlots> ExtraWindows;
    qint32 ExtraWindowCount = 0;
    // Browser windows made and not yet destroyed: when the last one goes, a
    // hidden area window would keep the program running with nothing shown.
    qint32 LoadedBrowserWindows = 0;
    // The area shot window; there is one at a time.
    QPointer<frmArea> AreaWindow;
    TrayIconTables TrayIcons;
};

AppState &App();

// Puts every field back to its process-start value (used between tests).
void ResetAppState();
