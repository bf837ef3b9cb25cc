#include "tray/modHotKey.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <utility>

#include "app/AppState.h"
#include "app/Boxes.h"
#include "app/FailureNotices.h"
#include "app/Installed.h"
#include "app/UiServices.h"
#include "app/WindowState.h"
#include "browser/Downloads.h"
#include "browser/PageQuestions.h"
#include "browser/WebBrowser.h"
#include "browser/WindowRegistry.h"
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

// The hot-key poll of one browser window. Its timer runs only while it has
// work: from a press of the hot key until a tick finds the key up and no
// press left unseen, so nothing wakes the program while no key goes down. A
// press released before any tick ran waits for the next tick, which counts
// it as the key down: a tap is never lost. A poll that finds HotKeyStatus 0
// is deaf until its window is loaded anew.
class HotKeyPoll : public QObject {
public:
    explicit HotKeyPoll(frmMain *window) : QObject(window), window_(window) {
        Polls().append(this);
    }
    ~HotKeyPoll() override { Polls().removeOne(this); }

    static QList<HotKeyPoll *> &Polls() {
        static QList<HotKeyPoll *> polls;
        return polls;
    }
    static HotKeyPoll *Of(const frmMain *window) {
        for (HotKeyPoll *poll : Polls())
            if (poll->window_ == window) return poll;
        return nullptr;
    }

    bool IsDeaf() const { return deaf_; }
    bool HasPress() const { return unseenPress_; }
    bool TakePress() { return std::exchange(unseenPress_, false); }

    void GoDeaf() {
        deaf_ = true;
        unseenPress_ = false;
        window_->tTimer()->stop();
    }

    // A press of the hot key: the first tick runs as soon as the press has
    // been handled, and the timer then repeats it while the key is held.
    void Wake() {
        if (deaf_ || window_->IsUnloaded()) return;
        unseenPress_ = true;
        if (window_->tTimer()->isActive()) return;
        window_->tTimer()->start();
        QMetaObject::invokeMethod(
            window_, [window = window_] { HotKeyTick(window); }, Qt::QueuedConnection);
    }

private:
    frmMain *window_;
    bool deaf_ = false;
    bool unseenPress_ = false;
};

// Every poll that would tick while HotKeyStatus is 0 goes deaf. The status
// changes only in handlers, and the event loop turns before the program
// sleeps again: a look at each turn sees a change as soon as a 10 ms tick
// would, and costs nothing while the program sleeps.
void DeafenIfHotKeyOff() {
    if (App().HotKeyStatus != 0) return;
    for (HotKeyPoll *poll : HotKeyPoll::Polls()) poll->GoDeaf();
}

void OnKeyPress(const QList<qint32> &virtualKeys) {
    if (!virtualKeys.contains(App().HotKey)) return;
    DeafenIfHotKeyOff();
    for (HotKeyPoll *poll : HotKeyPoll::Polls()) poll->Wake();
}

// Starts the key-state record and the poll's watch of it and of the event
// loop; further calls do nothing.
void StartHotKeyPolling() {
    bool &started = Installed<KeyRecording>::Get().hotKeyPolling;
    StartKeyStateRecording();
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (started || !dispatcher) return;
    SetKeyPressListener(&OnKeyPress);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, &DeafenIfHotKeyOff);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                     &DeafenIfHotKeyOff);
    started = true;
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
    const frmMain *main = Registry().MainWindow;
    return NotificationAreaShowsIcons() && main && !main->IsUnloaded();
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

namespace {

// A page's popup view takes the action as a browser window does: minimized,
// hidden (minimized where hidden windows could not be brought back), shown
// or closed.
void ApplyToPopup(QWidget *popup, WindowAction action) {
    switch (action) {
        case WindowAction::Hide:
            if (CanHideWindows()) {
                popup->hide();
                break;
            }
            [[fallthrough]];
        case WindowAction::Minimize:
            popup->setWindowState(popup->windowState() | Qt::WindowMinimized);
            if (popup->isHidden() && !CanHideWindows()) popup->show();
            break;
        case WindowAction::Show:
            popup->show();
            break;
        case WindowAction::Unload:
            popup->close();
            break;
    }
}

}  // namespace

void VisitExtraWindows(WindowAction action) {
    WindowRegistry &registry = Registry();
    for (int i = 1; i <= registry.ExtraWindowCount; ++i) {
        RegistrySlot &slot = registry.ExtraWindows[i];
        // A window whose unload has run counts as closed, also before its
        // deletion.
        if (slot.window && slot.window->IsUnloaded()) slot.window = nullptr;
        if (slot.filled && !slot.window && action != WindowAction::Unload) {
            slot.window = registry.MakeWindow();
            slot.window->Load();
        }
        if (slot.window) ApplyWindowAction(slot.window, action);
        Ui().DoEvents();
    }
    // The pages' popups share the action: hiding everything leaves none of
    // them on screen, and closing everything leaves none to keep the
    // program running.
    for (QWidget *popup : OpenPopupViews()) ApplyToPopup(popup, action);
    // So do the boxes that belong to no window; the others go with theirs.
    if (action == WindowAction::Hide && CanHideWindows()) HideLooseBoxes();
    if (action == WindowAction::Show) ShowLooseBoxes();
}

void RevealHiddenWindows() {
    const WindowRegistry &registry = Registry();
    for (int i = 1; i <= registry.ExtraWindowCount; ++i) {
        frmMain *window = registry.ExtraWindows[i].window;
        if (window && window->isHidden()) ApplyWindowAction(window, WindowAction::Minimize);
    }
    for (QWidget *popup : OpenPopupViews())
        if (popup->isHidden()) ApplyToPopup(popup, WindowAction::Minimize);
}

void HotKeyTick(frmMain *window) {
    HandlerScope scope(window->Handlers());
    HotKeyPoll *poll = HotKeyPoll::Of(window);
    if (poll && poll->IsDeaf()) return;
    const bool pressed = poll && poll->TakePress();
    const qint32 status = App().HotKeyStatus;
    if (status == 0) {
        if (poll) poll->GoDeaf();
        window->tTimer()->stop();
        return;
    }
    if (IsHotKeyDown() || pressed) {
        window->wbBrowser()->Stop();
        if (const std::optional<WindowAction> action = HotKeyAction(status)) {
            // The emergency exit: no page is asked whether it may be left,
            // and the windows' saves ask nothing.
            NoLeaveQuestions quiet;
            Unattended nobodyAsked;
            // Unloading every window ends the program: an open box is
            // cancelled, and none is asked any more.
            if (*action == WindowAction::Unload) EndBoxes();
            VisitExtraWindows(*action);
            ApplyWindowAction(window, *action);
            // Nor whether the downloads may go: none leaves a part behind.
            if (*action == WindowAction::Unload) CancelRunningDownloads();
        }
    }
    // The poll sleeps again once the key is up and every press was seen;
    // the poll itself may have gone with an unloaded window meanwhile.
    poll = HotKeyPoll::Of(window);
    if (!IsHotKeyDown() && !(poll && poll->HasPress())) window->tTimer()->stop();
}

bool IsHotKeyPolling(const frmMain *window) {
    const HotKeyPoll *poll = HotKeyPoll::Of(window);
    return poll && !poll->IsDeaf() && !window->IsUnloaded();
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

// Each window's page is asked as the window closes. A window that a page
// keeps (Stay) keeps the main window and the icon too, and so does Stay in
// the main window itself.
void TrayCloseClick(frmMain *window) {
    // Close over an open box ends the program all the same: the box is
    // answered as cancelled, and no page is asked whether it may be left.
    if (!OpenBoxes().isEmpty()) return CloseEveryWindow();
    HandlerScope scope(window->Handlers());
    VisitExtraWindows(WindowAction::Unload);
    const WindowRegistry &registry = Registry();
    for (int i = 1; i <= registry.ExtraWindowCount; ++i) {
        const frmMain *extra = registry.ExtraWindows[i].window;
        if (extra && !extra->IsUnloaded()) return;
    }
    if (!window->MayClose()) return;
    RemoveTrayIcon(window->pbSysTray());
    window->Unload();
}

void CloseEveryWindow() {
    // The session ends: no page is asked whether it may be left, and the
    // windows' saves ask nothing.
    NoLeaveQuestions quiet;
    Unattended nobodyAsked;
    EndBoxes();
    if (frmMain *main = Registry().MainWindow; main && !main->IsUnloaded())
        TrayCloseClick(main);
    else
        VisitExtraWindows(WindowAction::Unload);
    // An open dialog, the area window and the page popups close too: once
    // the browser windows have gone, nothing is left to keep them for.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!qobject_cast<frmMain *>(window)) window->close();
    }
    // Nor whether the downloads may go: none leaves a part behind.
    CancelRunningDownloads();
}

void ConnectTrayCommands(frmMain *window) {
    StartHotKeyPolling();
    new HotKeyPoll(window);
    QObject::connect(window->tTimer(), &QTimer::timeout, window, [window] { HotKeyTick(window); });
    const std::pair<QAction *, WindowAction> windowMenu[] = {
        {window->Action("mnuHide"), WindowAction::Hide},
        {window->Action("mnuShow"), WindowAction::Show},
        {window->Action("mnuMinimize"), WindowAction::Minimize},
        {window->Action("mnuUnload"), WindowAction::Unload},
    };
    for (const auto &[item, action] : windowMenu)
        QObject::connect(item, &QAction::triggered, window,
                         [window, action = action] { ApplyWindowAction(window, action); });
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
