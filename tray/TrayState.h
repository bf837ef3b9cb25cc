#pragma once

#include "app/Installed.h"
#include "tray/TrayIconData.h"

// The notification icon's record and tables for the run; the composition
// root owns it.
struct TrayState {
    TrayIconData trayIconData;
    TrayIconTables TrayIcons;
};

inline TrayState &Tray() { return Installed<TrayState>::Get(); }
