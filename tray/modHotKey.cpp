#include "tray/modHotKey.h"

#include <QAction>
#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/AppState.h"
#include "app/UiServices.h"
#include "app/WindowState.h"
#include "app/modMain.h"
#include "browser/WebBrowser.h"
#include "browser/frmMain.h"
#include "tray/KeyState.h"
#include "tray/TrayIcon.h"

namespace {

void MinimizeWindow(frmMain *window) {
    SetWindowStateValue(window, StateMinimized);
    // A window loaded again by this action has never been shown. When the
    // tray menu cannot show it later, it is shown minimized so that it can
    // still be reached.
    if (window->isHidden() && !CanHideWindows()) window->show();
}

}  // namespace

std::optional<WindowAction> HotKeyAction(qint32 hotKeyStatus) {
    switch (hotKeyStatus) {
        case 1:
            return WindowAction::Minimize;
        case 2:
            return WindowAction::Hide;
        case 3:
            return WindowAction::Unload;
        default:
            return std::nullopt;
    }
}

bool CanHideWindows() {
    const frmMain *main = App().MainWindow;
    return QSystemTrayIcon::isSystemTrayAvailable() && main && !main->IsUnloaded();
}

void ApplyWindowAction(frmMain *window, WindowAction action) {
    // A window whose unload has run (also one unloaded while a command let
    // events run) is on its way out: it is not shown, hidden or minimized.
    if (window->IsUnloaded()) return;
    switch (action) {
        case WindowAction::Minimize:
            MinimizeWindow(window);
            break;
        case WindowAction::Hide:
            if (CanHideWindows())
                window->hide();
            else
                MinimizeWindow(window);
            break;
        case WindowAction::Show:
            window->show();
            break;
        case WindowAction::Unload:
            window->Unload();
            break;
    }
}

void VisitExtraWindows(WindowAction action) {
    AppState &app = App();
    for (int i = 1; i <= app.ExtraWindowCount; ++i) {
        RegistrySlot &slot = app.ExtraWindows[i];
        // A window whose unload has run counts as closed, also before its
        // deletion.
        if (slot.window && slot.window->IsUnloaded()) slot.window = nullptr;
        if (slot.filled && !slot.window && action != WindowAction::Unload) {
            slot.window = NewBrowserWindow();
            slot.window->Load();
        }
        if (slot.window) ApplyWindowAction(slot.window, action);
        Ui().DoEvents();
    }
}

void RevealHiddenWindows() {
    AppState &app = App();
    for (int i = 1; i <= app.ExtraWindowCount; ++i) {
        frmMain *window = app.ExtraWindows[i].window;
        if (window && window->isHidden()) ApplyWindowAction(window, WindowAction::Minimize);
    }
}

void HotKeyTick(frmMain *window) {
    HandlerScope scope(window->Handlers());
    const qint32 status = App().HotKeyStatus;
    if (status == 0) {
        window->tTimer()->stop();
        return;
    }
    if (!IsHotKeyDown()) return;
    window->wbBrowser()->Stop();
    const std::optional<WindowAction> action = HotKeyAction(status);
    if (!action) return;
    VisitExtraWindows(*action);
    ApplyWindowAction(window, *action);
}

void TrayHideClick(frmMain *window) {
    HandlerScope scope(window->Handlers());
    VisitExtraWindows(WindowAction::Hide);
    ApplyWindowAction(window, WindowAction::Hide);
}

void TrayShowClick(frmMain *window) {
    HandlerScope scope(window->Handlers());
    VisitExtraWindows(WindowAction::Show);
    ApplyWindowAction(window, WindowAction::Show);
}

void TrayCloseClick(frmMain *window) {
    HandlerScope scope(window->Handlers());
    VisitExtraWindows(WindowAction::Unload);
    RemoveTrayIcon(window->pbSysTray());
    window->Unload();
}

void CloseEveryWindow() {
    if (frmMain *main = App().MainWindow; main && !main->IsUnloaded())
        TrayCloseClick(main);
    else
        VisitExtraWindows(WindowAction::Unload);
    // An open dialog, the area window and the page popups close too: once
    // the browser windows have gone, nothing is left to keep them for.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!qobject_cast<frmMain *>(window)) window->close();
    }
}

void ConnectTrayCommands(frmMain *window) {
    StartKeyStateRecording();
    QObject::connect(window->tTimer(), &QTimer::timeout, window, [window] { HotKeyTick(window); });
    const std::pair<QAction *, WindowAction> windowMenu[] = {
        {window->Action("mnuHide"), WindowAction::Hide},
        {window->Action("mnuShow"), WindowAction::Show},
        {window->Action("mnuMinimize"), WindowAction::Minimize},
        {window->Action("mnuUnload"), WindowAction::Unload},
    };
    for (const auto &[item, action] : windowMenu)
        QObject::connect(item, &QAction::triggered, window,
                         [window, action] { ApplyWindowAction(window, action); });
    QObject::connect(window->Action("mnuSysTrayHide"), &QAction::triggered, window,
                     [window] { TrayHideClick(window); });
    QObject::connect(window->Action("mnuSysTrayShow"), &QAction::triggered, window,
                     [window] { TrayShowClick(window); });
    QObject::connect(window->Action("mnuSysTrayClose"), &QAction::triggered, window,
                     [window] { TrayCloseClick(window); });
    QObject::connect(window, &frmMain::Unloading, window, [window] {
        if (window->IsMainWindow()) RevealHiddenWindows();
    });
}
