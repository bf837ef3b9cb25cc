#pragma once

#include <QObject>
#include <QPoint>
#include <memory>
#include <optional>

#include "app/Installed.h"
#include "tray/TrayIconData.h"

// The notification icon's record and tables for the run; the composition
// root owns it.
struct TrayState {
    TrayIconData trayIconData;
    TrayIconTables TrayIcons;
    // Where the pointer rested when a tray menu last closed or an icon was
    // added, until it leaves an icon.
    std::optional<QPoint> pointerRestingAt;
    // The event filters that keep a tray menu open over the icons and watch
    // the pointer over them, made with the first menu and icon.
    std::unique_ptr<QObject> keepMenuOpen;
    std::unique_ptr<QObject> pointerOverIcons;
};

inline TrayState &Tray() { return Installed<TrayState>::Get(); }
