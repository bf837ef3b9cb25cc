/*
 * Builds the program's state objects, publishes each through Installed<T>, and can put most of
 * them back to start values in place. Construction makes all the parts, resets them once, and only
 * then installs the ProgramState itself, which is how the static Reset finds them. Destruction
 * withdraws that pointer first and then takes the parts down.
 */
#include "root/ProgramState.h"

#include <memory>

#include "app/AppState.h"
#include "app/Boxes.h"
#include "app/FailureNotices.h"
#include "app/Installed.h"
#include "app/QtUiServices.h"
#include "app/TextFile.h"
#include "app/WindowLifetime.h"
#include "browser/Downloads.h"
#include "browser/PageQuestions.h"
#include "browser/PageZoom.h"
#include "browser/WebBrowser.h"
#include "browser/WindowRegistry.h"
#include "capture/CaptureState.h"
#include "history/HistoryState.h"
#include "root/modMain.h"
#include "tray/KeyState.h"
#include "tray/Notifications.h"
#include "tray/TrayState.h"

namespace {

// One piece of state, installed while it lives; it goes before it is
// uninstalled, so its destructor still reaches the state of its kind.
template <class T>
class Owned {
public:
    // T's constructor runs before the install, so it cannot reach its own object through
    // Installed<T>, only parts made earlier.
    Owned() : value_(std::make_unique<T>()) { Installed<T>::Install(value_.get()); }
    ~Owned() {
        value_.reset();
        Installed<T>::Install(nullptr);
    }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    T &operator*() { return *value_; }

private:
    std::unique_ptr<T> value_;
};

}  // namespace

// Members are constructed in this order and destroyed in reverse, so a part must stand below those
// its constructor or destructor uses.
struct ProgramState::Parts {
    Owned<AppState> app;
    Owned<ReadTexts> texts;
    Owned<FailureNoticeState> notices;
    Owned<QtUiServices> ui;
    Owned<BoxState> boxes;
    Owned<WindowLifetime> lifetime;
    Owned<BrowserServices> browser;
    Owned<DownloadState> downloads;
    Owned<PageQuestionState> pageQuestions;
    Owned<SiteZoomNotifier> zoomNotifier;
    Owned<PageZoomState> zooms;
    Owned<WindowRegistry> windows;
    Owned<CaptureState> capture;
    Owned<HistoryState> history;
    Owned<TrayState> tray;
    Owned<NotificationState> notifications;
    Owned<KeyRecording> keys;
    // A reset sets started back to false, so later hand-overs wait until Main has finished again.
    Owned<HandOvers> handOvers;

    // Assigns new values into the existing objects, so the installed pointers stay valid. Clearing
    // the registry also clears MakeWindow, which therefore has to be set after it, here and at
    // construction.
    void ResetState() {
        *app = {};
        *texts = {};
        *notices = {};
        *boxes = {};
        *pageQuestions = {};
        *zooms = {};
        *windows = {};
        // Every browser window is made by the composition root.
        (*windows).MakeWindow = &NewBrowserWindow;
        *capture = {};
        *history = {};
        *tray = {};
        *notifications = {};
        *handOvers = {};
    }
};

ProgramState::ProgramState() : parts_(std::make_unique<Parts>()) {
    parts_->ResetState();
    Installed<ProgramState>::Install(this);
}

ProgramState::~ProgramState() {
    Installed<ProgramState>::Install(nullptr);
    parts_.reset();
}

void ProgramState::Reset() { Installed<ProgramState>::Get().parts_->ResetState(); }
