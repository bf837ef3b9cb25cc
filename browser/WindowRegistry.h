#pragma once

#include <QPointer>
#include <QtGlobal>
#include <array>
#include <functional>

#include "app/Installed.h"

class frmMain;

// One slot of the window registry. A slot once filled stays filled for the
// rest of the run, also after its window was unloaded: `window` is then null
// and acting on the slot loads a fresh window into it.
struct RegistrySlot {
    bool filled = false;
    QPointer<frmMain> window;
};

// The browser windows of the run: the main window and the registry of the
// additional ones. The composition root owns it and gives it MakeWindow,
// which makes a browser window with every feature wired into it.
struct WindowRegistry {
    static constexpr int RegistrySlots = 129;
    static constexpr int MaxExtraWindows = 3;

    std::function<frmMain *()> MakeWindow;
    QPointer<frmMain> MainWindow;
    std::array<RegistrySlot, RegistrySlots> ExtraWindows;
    qint32 ExtraWindowCount = 0;
};

inline WindowRegistry &Registry() { return Installed<WindowRegistry>::Get(); }
