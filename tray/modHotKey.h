#pragma once

#include <QtGlobal>
#include <optional>

class frmMain;

// What the hot key, the Window menu and the tray menu do to a window.
enum class WindowAction { Minimize, Hide, Show, Unload };

// The hot key's action for a HotKeyStatus value: 1 minimize, 2 hide,
// 3 unload; any other value has none (0 switches polling off, others only
// stop the page).
std::optional<WindowAction> HotKeyAction(qint32 hotKeyStatus);

// Whether hidden windows can be brought back: there is a notification area
// and a main window whose tray menu it opens. Otherwise hiding minimizes.
bool CanHideWindows();

// Applies `action` to one loaded window. Hide minimizes when hidden windows
// could not be brought back; no action reaches a window already unloaded.
void ApplyWindowAction(frmMain *window, WindowAction action);

// Applies `action` to the additional windows of registry slots 1 to
// ExtraWindowCount in order, letting pending events run after each, and
// then to every popup view the pages opened (unload closes them). A slot
// whose window was unloaded gets a fresh window for every action but unload.
void VisitExtraWindows(WindowAction action);

// Once the main window is unloaded no tray menu can show a hidden window
// again: shows every hidden additional window and popup view minimized.
void RevealHiddenWindows();

// One tick of `window`'s hot-key poll. The poll's timer runs only from a
// press of the hot key until a tick finds the key up again; a press that
// ended before any tick ran counts as the key down at the next tick.
void HotKeyTick(frmMain *window);

// Whether `window` still answers the hot key: loaded, and no tick of it has
// found HotKeyStatus 0 since its load.
bool IsHotKeyPolling(const frmMain *window);

// The tray menu's Hide, Show and Close, used on the main window `window`.
void TrayHideClick(frmMain *window);
void TrayShowClick(frmMain *window);
void TrayCloseClick(frmMain *window);

// Ends the program as the tray menu's Close does, from any state: the
// additional windows and the main window are unloaded (each saving the
// settings and the history), the icon removed, and every other window of
// the program closed.
void CloseEveryWindow();

// Starts the hot-key poll of `window` and connects its timer, the Window
// menu's Hide, Show, Minimize and Unload and the tray menu's Hide, Show and
// Close of `window`; once the main window's unload step has run, the hidden
// windows are revealed.
void ConnectTrayCommands(frmMain *window);
