#include "browser/FullScreen.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QMenuBar>
#include <QToolBar>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "browser/BrowserLayout.h"
#include "browser/WebBrowser.h"
#include "browser/frmMain.h"

namespace {

// The full-screen state of one browser window, a child of the window.
class FullScreen : public QObject {
public:
    explicit FullScreen(frmMain *window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("fullScreen"));
        connect(window->wbBrowser(), &WebBrowser::FullScreenRequested, this,
                [this](QWebEngineFullScreenRequest request) { OnRequest(request); });
        auto *toggle = new QAction(window);
        toggle->setObjectName(QStringLiteral("actFullScreen"));
        toggle->setShortcut(Qt::Key_F11);
        window->addAction(toggle);
        connect(toggle, &QAction::triggered, this, [this] { active_ ? Leave() : Enter(false); });
        // Only in full screen: elsewhere the page gets its Escape.
        leave_ = new QAction(window);
        leave_->setObjectName(QStringLiteral("actLeaveFullScreen"));
        leave_->setShortcut(Qt::Key_Escape);
        leave_->setEnabled(false);
        window->addAction(leave_);
        connect(leave_, &QAction::triggered, this, &FullScreen::Leave);
        window->installEventFilter(this);
    }

    bool PageFills() const { return pageFills_; }

protected:
    // A window hidden in full screen comes back as it was before: the
    // tray's Show brings back a window with its menus and bars. A window
    // being deleted (its layout already gone) is left alone.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ && event->type() == QEvent::Hide && !event->spontaneous() &&
            active_ && window_->layout())
            Leave();
        return QObject::eventFilter(watched, event);
    }

private:
    void OnRequest(QWebEngineFullScreenRequest &request) {
        request.accept();
        pageInFullScreen_ = request.toggleOn();
        if (!pageInFullScreen_) {
            Leave();
        } else if (!active_) {
            Enter(true);
        } else if (!pageFills_) {
            ShowBars(false);
        }
    }

    void Enter(bool pageFills) {
        active_ = true;
        before_ = window_->windowState() & ~Qt::WindowFullScreen;
        leave_->setEnabled(true);
        if (pageFills) ShowBars(false);
        window_->setWindowState(before_ | Qt::WindowFullScreen);
    }

    void Leave() {
        if (!active_) return;
        active_ = false;
        leave_->setEnabled(false);
        if (pageFills_) ShowBars(true);
        window_->setWindowState(before_);
        // The page leaves its full screen too; its answer finds the window
        // restored already.
        if (pageInFullScreen_) {
            pageInFullScreen_ = false;
            window_->wbBrowser()->view()->page()->triggerAction(QWebEnginePage::ExitFullScreen);
        }
    }

    // The menu bar and the bars; shown again, the bars follow their check
    // marks, which full screen leaves as they are.
    void ShowBars(bool show) {
        pageFills_ = !show;
        window_->menuBar()->setVisible(show);
        window_->tToolbar()->setVisible(show && window_->Action("mnuStandardButtons")->isChecked());
        window_->cAddress()->setVisible(show && window_->Action("mnuAddressBar")->isChecked());
        ApplyBarsLayout(window_);
    }

    frmMain *window_;
    QAction *leave_ = nullptr;
    bool active_ = false;            // the window is full screen by this
    bool pageFills_ = false;         // the bars are hidden for the page
    bool pageInFullScreen_ = false;  // the page thinks it is full screen
    Qt::WindowStates before_;        // the state to come back to
};

}  // namespace

void ConnectFullScreen(frmMain *window) { new FullScreen(window); }

bool PageFillsWindow(const frmMain *window) {
    const auto *state =
        window->findChild<FullScreen *>(QStringLiteral("fullScreen"), Qt::FindDirectChildrenOnly);
    return state && state->PageFills();
}
