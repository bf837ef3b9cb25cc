#include "browser/WebBrowser.h"

#include <unistd.h>

#include <QApplication>
#include <QAuthenticator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPointer>
#include <QRandomGenerator>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <optional>
#include <utility>

#include "app/AppState.h"
#include "app/Boxes.h"
#include "app/Forms.h"
#include "app/HandlerGuard.h"
#include "app/Installed.h"
#include "app/Log.h"
#include "app/UiServices.h"
#include "app/WindowLifetime.h"
#include "browser/Downloads.h"
#include "browser/LocalPages.h"
#include "browser/PageQuestions.h"
#include "browser/PageZoom.h"
#include "browser/SharedContext.h"
#include "browser/StoppedPage.h"
#include "browser/frmMain.h"

namespace {

constexpr int kProgressMax = 100;

QList<QPointer<QWidget>> &PopupViews() { return Installed<BrowserServices>::Get().PopupViews; }

// A popup view: the plain top-level view of a page's window, outside the
// program's windows. Like a browser window it outlives the page handlers
// running nested event loops in it: a close meanwhile deletes it only once
// they have returned. F5 and Ctrl+R reload its page, as in a browser
// window; a page whose renderer has ended says so, with a Reload button.
class PopupView : public QWebEngineView {
public:
    PopupView() {
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_QuitOnClose, false);
        for (const char *key : {"F5", "Ctrl+R"})
            connect(new QShortcut(QKeySequence(QString::fromLatin1(key)), this),
                    &QShortcut::activated, this, [this] {
                        if (page()) page()->triggerAction(QWebEnginePage::Reload);
                    });
    }
    void SetPage(QWebEnginePage *page) {
        setPage(page);
        stopped_->Watch(page);
    }
    HandlerGuard &Handlers() { return handlers_; }

protected:
    bool event(QEvent *event) override {
        if (handlers_.HoldBack(event)) return true;
        return QWebEngineView::event(event);
    }

private:
    HandlerGuard handlers_{this};
    StoppedNotice *stopped_ =
        new StoppedNotice(this, QStringLiteral("Reload (F5) loads it again."), true);
};

}  // namespace

HandlerGuard *WindowGuardOf(QWebEnginePage *page) {
    QWebEngineView *view = page ? QWebEngineView::forPage(page) : nullptr;
    if (!view) return nullptr;
    if (auto *popup = dynamic_cast<PopupView *>(view)) return &popup->Handlers();
    if (auto *window = qobject_cast<frmMain *>(view->window())) return &window->Handlers();
    return nullptr;
}

namespace {

// The name filters for a file field's accept list (".txt", "image/png",
// "image/*"): every accepted type at once first, then each type, then every
// file. None for a field that accepts anything.
QStringList AcceptFilters(const QStringList &accepted) {
    const QMimeDatabase mimes;
    QStringList filters;
    QStringList globs;
    const auto add = [&](const QString &name, const QStringList &patterns) {
        if (patterns.isEmpty()) return;
        globs << patterns;
        filters << QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
    };
    for (const QString &type : accepted) {
        if (type.startsWith(QLatin1Char('.'))) {
            const QMimeType mime =
                mimes.mimeTypeForFile(QStringLiteral("file") + type, QMimeDatabase::MatchExtension);
            add(mime.isDefault() ? type : mime.comment(), {QLatin1Char('*') + type});
        } else if (type.endsWith(QStringLiteral("/*"))) {
            const QString group = type.chopped(1);
            for (const QMimeType &mime : mimes.allMimeTypes())
                if (mime.name().startsWith(group)) add(mime.comment(), mime.globPatterns());
        } else if (const QMimeType mime = mimes.mimeTypeForName(type); mime.isValid()) {
            add(mime.comment(), mime.globPatterns());
        }
    }
    if (globs.isEmpty()) return {};
    globs.removeDuplicates();
    filters.prepend(QStringLiteral("Accepted types (%1)").arg(globs.join(QLatin1Char(' '))));
    filters << QStringLiteral("All files (*)");
    return filters;
}

// The files (or the folder) a page's file field gets, chosen in the
// program's own dialog over the page's window: one file or several as the
// field asks, its accepted types as the dialog's filters. None when
// cancelled, or when the window went meanwhile.
QStringList ChooseFiles(QWidget *owner, QWebEnginePage::FileSelectionMode mode,
                        const QStringList &oldFiles, const QStringList &acceptTypes) {
    const QPointer<QFileDialog> dialog =
        new QFileDialog(owner, QStringLiteral("Webvane: Choose File"));
    dialog->setObjectName(QStringLiteral("fileFieldDialog"));
    switch (mode) {
        case QWebEnginePage::FileSelectOpen:
            dialog->setFileMode(QFileDialog::ExistingFile);
            break;
        case QWebEnginePage::FileSelectOpenMultiple:
            dialog->setFileMode(QFileDialog::ExistingFiles);
            break;
        case QWebEnginePage::FileSelectUploadFolder:
            dialog->setWindowTitle(QStringLiteral("Webvane: Choose Folder to Upload"));
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly);
            break;
        case QWebEnginePage::FileSelectSave:
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            break;
    }
    if (mode != QWebEnginePage::FileSelectUploadFolder) {
        // The descriptions name their patterns themselves.
        dialog->setOption(QFileDialog::HideNameFilterDetails);
        if (const QStringList filters = AcceptFilters(acceptTypes); !filters.isEmpty())
            dialog->setNameFilters(filters);
    }
    if (!oldFiles.isEmpty()) dialog->selectFile(oldFiles.first());
    const bool accepted = RunBox(dialog) && dialog->result() == QDialog::Accepted;
    const QStringList files = accepted ? dialog->selectedFiles() : QStringList();
    delete dialog.data();
    return files;
}

// Asks for the user name and password that `server` wants, in a log-in box
// whose password field hides what is typed. Cancelled, or the page gone
// meanwhile, the request goes on without them and the page shows the
// server's refusal.
void AskForLogin(QWebEnginePage *page, const QString &server, QAuthenticator *authenticator) {
    const QPointer<QWebEnginePage> alive(page);
    const EngineHeld held;
    const bool accepted = AskForPage(page, [&](QWidget *owner) {
        // On the heap: an owner unloaded while the box is open takes the box
        // with it, which then counts as cancelled.
        const QPointer<QDialog> dialog = new QDialog(owner, FixedDialogFlags);
        dialog->setWindowTitle(QStringLiteral("Webvane: Log In"));
        auto *prompt = new QLabel(dialog);
        prompt->setObjectName(QStringLiteral("lblPrompt"));
        prompt->setTextFormat(Qt::PlainText);
        prompt->setWordWrap(true);
        QString text = server + QStringLiteral(" asks for a user name and password.");
        if (!authenticator->realm().isEmpty())
            text += QStringLiteral("\nIt says: ") + authenticator->realm();
        prompt->setText(text);
        auto *user = new QLineEdit(authenticator->user(), dialog);
        user->setObjectName(QStringLiteral("tbUser"));
        auto *password = new QLineEdit(dialog);
        password->setObjectName(QStringLiteral("tbPassword"));
        password->setEchoMode(QLineEdit::Password);
        auto *buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        auto *fields = new QFormLayout;
        fields->addRow(QStringLiteral("User name:"), user);
        fields->addRow(QStringLiteral("Password:"), password);
        auto *layout = new QVBoxLayout(dialog);
        layout->addWidget(prompt);
        layout->addLayout(fields);
        layout->addWidget(buttons);
        dialog->setMinimumWidth(360);
        const bool ok = RunBox(dialog) && dialog->result() == QDialog::Accepted && alive;
        if (ok) {
            authenticator->setUser(user->text());
            authenticator->setPassword(password->text());
        }
        delete dialog.data();
        return ok;
    });
    if (!accepted && alive) *authenticator = QAuthenticator();
}

// Log-in questions of `page`, from its servers and from a proxy.
void ConnectLogins(QWebEnginePage *page) {
    QObject::connect(page, &QWebEnginePage::authenticationRequired, page,
                     [page](const QUrl &url, QAuthenticator *authenticator) {
                         AskForLogin(page, url.adjusted(QUrl::RemoveUserInfo).authority(),
                                     authenticator);
                     });
    QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
                     [page](const QUrl &, QAuthenticator *authenticator, const QString &proxy) {
                         AskForLogin(page, proxy, authenticator);
                     });
}

void WatchPageInput();

// How long a person's click or key in a page lets it open a window.
constexpr int InputOpensWindowMs = 5000;

// Notes what the frames of a page request, for a download it may turn out:
// this sees what no navigation request names, a link with a download
// attribute and the address a server sends a frame on to. The engine calls
// it on the program's thread, after the profile's interceptor.
class PageRequestNotes : public QWebEngineUrlRequestInterceptor {
public:
    explicit PageRequestNotes(QWebEnginePage *page)
        : QWebEngineUrlRequestInterceptor(page), page_(page) {}
    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
            info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
            NoteNavigation(page_, info.requestUrl());
    }

private:
    QWebEnginePage *page_;
};

// What every page of the program shares: the log-in, feature and
// certificate questions; its script dialogs and file choosers, asked while
// its window is kept (AskForPage); and the popup blocker's count.
//
// Dialogs: from a page's second dialog on, the box offers to stop its
// dialogs; once stopped, an alert shows nothing and a confirm or prompt is
// answered Cancel, until the next page loads.
//
// Windows: one a click or key of the person in the page started (within a
// few seconds, one window for each) may open, and so may the first that none
// started; every later one that none started is refused, and so is every
// one after the person refused the rest from the page. A new load starts
// the count again.
class ProgramPage : public QWebEnginePage {
public:
    ProgramPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {
        setUrlRequestInterceptor(new PageRequestNotes(this));
        ConnectLogins(this);
        AnswerFeatureRequests(this);
        AnswerCertificateErrors(this);
        WatchPageInput();
        connect(this, &QWebEnginePage::loadStarted, this, [this] {
            dialogs_ = 0;
            dialogsStopped_ = false;
            windowRequests_ = 0;
            unstartedWindows_ = 0;
            refuseWindows_ = false;
            TellEngineWhichWindowsToRefuse();
        });
    }

    // A press of a mouse button or key of the person in the page.
    void NoteInput() {
        lastInput_.start();
        TellEngineWhichWindowsToRefuse();
        QTimer::singleShot(InputOpensWindowMs, this, &ProgramPage::TellEngineWhichWindowsToRefuse);
    }

    // Counts a window the page asks for; whether it may open.
    bool MayOpenWindow() {
        ++windowRequests_;
        if (refuseWindows_) return false;
        if (lastInput_.isValid() && lastInput_.elapsed() < InputOpensWindowMs) {
            lastInput_.invalidate();
            TellEngineWhichWindowsToRefuse();
            return true;
        }
        const bool first = unstartedWindows_++ == 0;
        TellEngineWhichWindowsToRefuse();
        if (first) return true;
        qCWarning(WebvaneLog) << "window refused, no click started it:" << url();
        return false;
    }
    int WindowRequests() const { return windowRequests_; }
    void RefuseFurtherWindows() {
        refuseWindows_ = true;
        TellEngineWhichWindowsToRefuse();
    }

private:
    // While the program refuses every window that no input started, the
    // engine refuses those itself, before it builds the window (which takes
    // it half a second each: a page asking in a loop would keep the program
    // busy for long). The engine counts fewer keys as input than the
    // program does: while an input is unspent it asks the program.
    void TellEngineWhichWindowsToRefuse() {
        const bool inputUnspent = lastInput_.isValid() && lastInput_.elapsed() < InputOpensWindowMs;
        settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows,
                                 !refuseWindows_ && (unstartedWindows_ == 0 || inputUnspent));
    }

protected:
    // What the page goes to may turn out a download of this page.
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
        NoteNavigation(this, url);
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override {
        ShowDialog(PageDialogRequest::Kind::Alert, securityOrigin, msg, QString());
    }
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override {
        return ShowDialog(PageDialogRequest::Kind::Confirm, securityOrigin, msg, QString())
            .accepted;
    }
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                          const QString &defaultValue, QString *result) override {
        const PageDialogAnswer answer =
            ShowDialog(PageDialogRequest::Kind::Prompt, securityOrigin, msg, defaultValue);
        if (answer.accepted && result) *result = answer.text;
        return answer.accepted;
    }
    // The program's own file dialog over the page's window (the engine's
    // would block every window and the tray icon).
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override {
        const EngineHeld held;
        return AskForPage(this, [&](QWidget *owner) {
            return ChooseFiles(owner, mode, oldFiles, acceptedMimeTypes);
        });
    }

private:
    PageDialogAnswer ShowDialog(PageDialogRequest::Kind kind, const QUrl &origin,
                                const QString &text, const QString &defaultText) {
        if (dialogsStopped_ || WindowClosing()) return PageDialogAnswer();
        PageDialogRequest request;
        request.kind = kind;
        const QString site = origin.adjusted(QUrl::RemoveUserInfo).toDisplayString();
        request.title = QStringLiteral("Webvane: ") + (site.isEmpty() ? url().scheme() : site);
        request.text = text;
        request.defaultText = defaultText;
        request.offerStop = ++dialogs_ > 1;
        const QPointer<ProgramPage> self(this);
        const EngineHeld held;
        const PageDialogAnswer answer =
            AskForPage(this, [&](QWidget *owner) { return Ui().PageDialog(request, owner); });
        if (self && answer.stop) dialogsStopped_ = true;
        return answer;
    }

    // Whether the browser window that shows the page is being closed: its
    // page shows no further dialog (a loop of them ends with the window).
    bool WindowClosing() {
        QWebEngineView *view = QWebEngineView::forPage(this);
        const auto *window = view ? qobject_cast<const frmMain *>(view->window()) : nullptr;
        return window && window->IsUnloaded();
    }

    int dialogs_ = 0;  // shown since the page loaded
    bool dialogsStopped_ = false;
    QElapsedTimer lastInput_;   // since the person's last unspent input
    int windowRequests_ = 0;    // windows asked for since the page loaded
    int unstartedWindows_ = 0;  // of those, asked for with no input to start them
    bool refuseWindows_ = false;
};

// Notes each press of a mouse button or key in a page's view with its page.
class PageInputWatch : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress &&
            type != QEvent::TouchBegin)
            return false;
        // Only widgets: the same input reaches the page's widget before the
        // engine's own items inside it, and those can be half destroyed by
        // the time a closing page sends them a last key.
        QObject *widget = QWidget::staticMetaObject.cast(watched);
        for (auto *at = static_cast<QWidget *>(widget); at; at = at->parentWidget()) {
            if (auto *view = qobject_cast<QWebEngineView *>(at)) {
                if (auto *page = dynamic_cast<ProgramPage *>(view->page())) page->NoteInput();
                break;
            }
        }
        return false;
    }
};

// Starts the watch of the person's input in pages, once.
void WatchPageInput() {
    QPointer<QObject> &watch = Installed<BrowserServices>::Get().InputWatch;
    if (watch) return;
    watch = new PageInputWatch;
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
}

// The page of a requested window, in a popup view of its own from the
// start (the engine adopts the new window into it as soon as createWindow
// returns, and the page must be in its view by then). Until the control's
// handler has allowed it the page is held: its view stays hidden and it
// loads nothing (the engine would otherwise start the window's navigation
// at once). A held page can end before the answer comes: its opener closes
// it, or its renderer goes; allowing it then opens nothing. Released, its
// view shows: not a browser window, not in the registry, deleted when it
// closes; while it is open the program keeps running. A window it asks for
// itself opens at once in a further popup view: only the browser windows'
// own control asks first.
class PopupPage : public ProgramPage {
public:
    // A new popup page in a hidden view of its own, which owns it; `opener`
    // is the address of the page that asked for the window.
    static PopupPage *Make(QWebEngineProfile *profile, const QUrl &opener) {
        auto *view = new PopupView;
        auto *page = new PopupPage(profile, view, opener);
        view->SetPage(page);
        return page;
    }

    bool IsHeld() const { return held_; }
    bool HasEnded() const { return ended_; }

    // Deletes the page with its view.
    void Discard() { delete QWebEngineView::forPage(this); }

    void Release() {
        held_ = false;
        QWebEngineView *view = QWebEngineView::forPage(this);
        PopupViews().removeIf([](const QPointer<QWidget> &open) { return open.isNull(); });
        PopupViews().append(view);
        WindowLifetime::instance().TrackPopup(view);
        view->setObjectName(QStringLiteral("webvanePopup"));
        connect(this, &QWebEnginePage::titleChanged, view,
                [view](const QString &title) { SetLiteralWindowTitle(view, title); });
        SetLiteralWindowTitle(view, title());
        view->resize(800, 600);
        if (geometry_.isValid()) view->setGeometry(geometry_);
        view->show();
        if (heldUrl_.isValid()) load(heldUrl_);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
        if (!held_) return ProgramPage::acceptNavigationRequest(url, type, isMainFrame);
        // A page gets no window onto the person's files: one it asks for on
        // a file it may not load opens empty.
        if (isMainFrame && PageMayOpenWindowOn(opener_, url)) heldUrl_ = url;
        return false;
    }

    // The engine adopts the new window into the page returned and then
    // navigates it; the page is released before, so it loads as usual.
    QWebEnginePage *createWindow(WebWindowType) override {
        if (!MayOpenWindow()) return nullptr;
        PopupPage *popup = Make(profile(), url());
        popup->Release();
        return popup;
    }

private:
    PopupPage(QWebEngineProfile *profile, QObject *parent, const QUrl &opener)
        : ProgramPage(profile, parent), opener_(opener) {
        connect(this, &QWebEnginePage::geometryChangeRequested, this,
                [this](const QRect &geometry) {
                    geometry_ = geometry;
                    if (!held_) QWebEngineView::forPage(this)->setGeometry(geometry);
                });
        connect(this, &QWebEnginePage::fullScreenRequested, this,
                [this](QWebEngineFullScreenRequest request) {
                    QWebEngineView *view = QWebEngineView::forPage(this);
                    if (held_) return request.reject();
                    request.accept();
                    request.toggleOn() ? view->showFullScreen() : view->showNormal();
                });
        // A page's window.close() closes the popup it opened; a held one has
        // ended and goes once its question is answered.
        connect(this, &QWebEnginePage::windowCloseRequested, this, [this]() {
            ended_ = ended_ || held_;
            if (!held_) QWebEngineView::forPage(this)->close();
        });
        connect(this, &QWebEnginePage::renderProcessTerminated, this,
                [this] { ended_ = ended_ || held_; });
    }

    bool held_ = true;
    bool ended_ = false;  // ended while held
    QUrl opener_;
    QUrl heldUrl_;
    QRect geometry_;
};

// How long a page may take to answer whether it may be closed, not counting
// the time its question is shown: a page that hangs never keeps its window.
constexpr int LeaveAnswerMs = 5000;

// The latest the view joins the page area after the first load started: a
// page from the network has rarely sent its document by then, and one that
// finished sooner has its view at once.
constexpr int ViewJoinMs = 100;

QString RandomToken() {
    QString token = QStringLiteral("webvane-frame-");
    for (int i = 0; i < 4; ++i)
        token += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    return token;
}

// Runs in every sub-frame document, in a world of its own that page scripts
// cannot see: tells the control that the frame's navigation has completed.
QWebEngineScript FrameScript(const QString &token) {
    QWebEngineScript script;
    script.setName(QStringLiteral("webvane-frame-report"));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(
        QStringLiteral("if (window.top !== window) console.log('%1');").arg(token));
    return script;
}

}  // namespace

// The control's page: window requests go to NewWindow2, the frame script's
// reports to NavigateComplete2.
class WebBrowser::Page : public ProgramPage {
public:
    explicit Page(WebBrowser *owner) : ProgramPage(BrowserProfile(), owner), owner_(owner) {
        // The page agrees to be closed; a window.close() of its own, which
        // the engine allows a page that opened no history, closes nothing.
        connect(this, &QWebEnginePage::windowCloseRequested, owner, [owner]() {
            if (owner->leave_ == Leave::Waiting) owner->leave_ = Leave::Agreed;
        });
    }

protected:
    // The engine asks its leave question (before a navigation, or when the
    // window closes) as a confirmation with its own fixed text: that one is
    // the program's leave question.
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override {
        if (msg != EngineLeaveQuestion())
            return ProgramPage::javaScriptConfirm(securityOrigin, msg);
        const QPointer<WebBrowser> owner(owner_);
        owner_->leaveTimeout_->stop();
        const bool leave = AskForPage(this, [this](QWidget *) { return AskToLeavePage(url()); });
        if (owner && owner->leave_ == Leave::Waiting) {
            // Left, the page still runs its unload handlers before it agrees.
            if (leave)
                owner->leaveTimeout_->start(LeaveAnswerMs);
            else
                owner->leave_ = Leave::Refused;
        }
        return leave;
    }

    // Runs inside the engine's own work, where a nested event loop (a
    // handler's message box) would run no engine work at all until it
    // ends: the request is held and asked for from the event loop instead.
    QWebEnginePage *createWindow(WebWindowType) override {
        if (!MayOpenWindow()) return nullptr;
        PopupPage *held = PopupPage::Make(profile(), url());
        owner_->heldWindows_.append(held);
        QTimer::singleShot(0, owner_, &WebBrowser::AskForWindows);
        return held;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceId) override {
        if (message == owner_->frameToken_) {
            owner_->OnFrameLoaded();
            return;
        }
        ProgramPage::javaScriptConsoleMessage(level, message, lineNumber, sourceId);
    }

private:
    WebBrowser *owner_;
};

WebBrowser::WebBrowser(QWidget *parent) : QWidget(parent), frameToken_(RandomToken()) {
    // Until the engine's view comes, the page area is an empty white page.
    setAutoFillBackground(true);
    QPalette blank = palette();
    blank.setColor(QPalette::Window, Qt::white);
    setPalette(blank);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    leaveTimeout_ = new QTimer(this);
    leaveTimeout_->setSingleShot(true);
}

// Makes the engine's view and page and sends the page to the address it was
// given meanwhile. The engine starts here, with the first page.
void WebBrowser::Attach() {
    if (attached_) return;
    attached_ = true;
    FinishSharedContext();
    view_ = new QWebEngineView(this);
    page_ = new Page(this);
    page_->scripts().insert(FrameScript(frameToken_));
    view_->setPage(page_);
    // The view joins the page area once the first page has loaded, or a
    // moment after its load started. Joining makes the window a GL window
    // (Qt makes its native window anew and composes it with GL), work that
    // would otherwise hold up the first load on this thread; until then the
    // empty page area shows what the view would: a white page.
    view_->hide();
    layout()->addWidget(view_);
    connect(
        page_, &QWebEnginePage::loadStarted, view_,
        [this] { QTimer::singleShot(ViewJoinMs, view_, [this] { ShowView(); }); },
        Qt::SingleShotConnection);
    connect(
        page_, &QWebEnginePage::loadFinished, view_, [this] { ShowView(); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    connect(page_, &QWebEnginePage::fullScreenRequested, this, &WebBrowser::FullScreenRequested);

    connect(page_, &QWebEnginePage::loadStarted, this, &WebBrowser::OnLoadStarted);
    // The renderer's end ends the load; the page area says so, and Refresh
    // loads the page again in a new renderer.
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
        loading_ = false;
        ShowView();
    });
    stopped_ = new StoppedNotice(view_, QStringLiteral("Refresh loads it again."), false);
    stopped_->Watch(page_);
    connect(page_, &QWebEnginePage::loadProgress, this, &WebBrowser::OnLoadProgress);
    connect(page_, &QWebEnginePage::loadFinished, this, &WebBrowser::OnLoadFinished);
    connect(page_, &QWebEnginePage::titleChanged, this, &WebBrowser::OnTitleChanged);
    connect(page_, &QWebEnginePage::urlChanged, this, &WebBrowser::OnUrlChanged);
    connect(page_, &QWebEnginePage::urlChanged, this, &WebBrowser::ApplySiteZoom);
    connect(&SiteZoomNotifier::instance(), &SiteZoomNotifier::Changed, this,
            &WebBrowser::ApplySiteZoom);
    if (pendingUrl_.isValid()) page_->load(std::exchange(pendingUrl_, QUrl()));
}

QWebEngineView *WebBrowser::view() {
    Attach();
    ShowView();
    return view_;
}

void WebBrowser::ShowView() {
    if (view_->isHidden()) view_->show();
}

// The window is on screen with its empty page area: now the engine starts.
void WebBrowser::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    painted_ = true;
    if (!attached_ && pendingUrl_.isValid()) QTimer::singleShot(0, this, &WebBrowser::Attach);
}

WebBrowser::~WebBrowser() {
    heldWindows_.append(askedWindow_);
    for (const QPointer<QWebEnginePage> &held : std::exchange(heldWindows_, {}))
        if (held) static_cast<PopupPage *>(held.data())->Discard();
    if (!page_) return;
    disconnect(page_, nullptr, this, nullptr);
    delete page_;
}

// QApplication does not delete the windows still open when it goes (it only
// destroys their native windows). This runs as the browser services go,
// just before the application object, and deletes the pages only: deleting
// a view there can crash in Qt Quick.
void WebBrowser::ReleasePages() {
    for (QWidget *popup : std::exchange(PopupViews(), {}))
        if (auto *view = qobject_cast<QWebEngineView *>(popup)) delete view->page();
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *browser = qobject_cast<WebBrowser *>(widget);
        if (!browser || !browser->page_) continue;
        browser->heldWindows_.append(browser->askedWindow_);
        for (QWebEnginePage *held : std::exchange(browser->heldWindows_, {})) delete held;
        disconnect(browser->page_, nullptr, browser, nullptr);
        delete browser->page_;
        browser->page_ = nullptr;
    }
}

void WebBrowser::Navigate(const QString &address) {
    const QString text = address.trimmed();
    if (text.isEmpty()) return;
    const QUrl url = QUrl::fromUserInput(text, App().ProgramDir);
    if (!url.isValid()) {
        qCWarning(WebvaneLog) << "address refused:" << text;
        return;
    }
    // A window on screen but not yet painted shows first; a backstop starts
    // the engine should no paint come (the window minimized or hidden again
    // at once).
    if (!attached_ && !painted_ && window()->isVisible() && !window()->isMinimized()) {
        pendingUrl_ = url;
        QTimer::singleShot(500, this, &WebBrowser::Attach);
        return;
    }
    Attach();
    if (page_) page_->load(url);
}

bool WebBrowser::AskToLeave() {
    if (!page_) return true;
    if (leave_ == Leave::Waiting) return false;
    const QPointer<WebBrowser> self(this);
    leave_ = Leave::Waiting;
    leaveTimeout_->start(LeaveAnswerMs);
    page_->triggerAction(QWebEnginePage::RequestClose);
    while (self && leave_ == Leave::Waiting && page_ && leaveTimeout_->isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!self) return true;
    leaveTimeout_->stop();
    const bool refused = leave_ == Leave::Refused;
    leave_ = Leave::NotAsked;
    return !refused;
}

void WebBrowser::GoBack() {
    Attach();
    if (page_) page_->triggerAction(QWebEnginePage::Back);
}

void WebBrowser::GoForward() {
    Attach();
    if (page_) page_->triggerAction(QWebEnginePage::Forward);
}

void WebBrowser::GoHome() {
    Attach();
    if (page_) page_->load(QUrl(HomeAddress()));
}

void WebBrowser::Stop() {
    Attach();
    if (page_) page_->triggerAction(QWebEnginePage::Stop);
}

void WebBrowser::Refresh() {
    Attach();
    if (page_) page_->triggerAction(QWebEnginePage::Reload);
}

void WebBrowser::ZoomBy(int steps) {
    Attach();
    if (!page_) return;
    SetSiteZoom(ZoomSite(page_->url()), SteppedZoom(page_->zoomFactor(), steps));
}

void WebBrowser::ResetZoom() {
    Attach();
    if (page_) SetSiteZoom(ZoomSite(page_->url()), 1.0);
}

double WebBrowser::ZoomFactor() const { return page_ ? page_->zoomFactor() : 1.0; }

// The page shows at its site's zoom, after each change of address and when
// the site's zoom changes in any window.
void WebBrowser::ApplySiteZoom() {
    if (!page_) return;
    const double factor = SiteZoom(ZoomSite(page_->url()));
    if (!qFuzzyCompare(page_->zoomFactor(), factor)) page_->setZoomFactor(factor);
}

int WebBrowser::PageWindowRequests() const { return page_ ? page_->WindowRequests() : 0; }

void WebBrowser::RefuseFurtherWindows() {
    if (page_) page_->RefuseFurtherWindows();
}

QString WebBrowser::LocationURL() const {
    if (!page_) return QString();
    // The address goes into the address box and the history file: a
    // password typed into it stays out of both.
    return QString::fromLatin1(
        page_->url().adjusted(QUrl::RemovePassword).toEncoded(QUrl::FullyEncoded));
}

QString WebBrowser::LocationName() const { return page_ ? page_->title() : QString(); }

QString WebBrowser::HomeAddress() { return QStringLiteral("qrc:/webvane/home.html"); }

void WebBrowser::OnLoadStarted() {
    loading_ = true;
    completeReported_ = false;
    navigationReported_ = false;
}

// The engine can reach 100 while the page's images still load: the load is
// complete only once it has finished.
void WebBrowser::OnLoadProgress(int progress) {
    const int amount = qBound(0, progress, loading_ ? kProgressMax - 1 : kProgressMax);
    if (amount >= kProgressMax) completeReported_ = true;
    emit ProgressChange(amount, kProgressMax);
}

void WebBrowser::OnLoadFinished() {
    loading_ = false;
    if (!completeReported_) {
        completeReported_ = true;
        emit ProgressChange(kProgressMax, kProgressMax);
    }
    // A load whose address never changed (a reload, a load of the same
    // address, one stopped before its page arrived) completes here.
    if (!navigationReported_ || LocationURL() != lastCompleteUrl_) ReportComplete();
}

// The engine may name the page only after the load has been reported
// complete: report completion again so the caption shows the final name.
void WebBrowser::OnTitleChanged() {
    if (completeReported_) emit ProgressChange(kProgressMax, kProgressMax);
}

// The engine changes the address once a navigation has committed its new
// document (or an error page), before the document's sub-resources arrive:
// the navigation completes then, also on a page that never ends loading,
// and the end of the load does not report it again. A same-document
// navigation (an anchor, history.pushState, Back or Forward between such
// entries) changes the address without any load: it completes at once.
// The check is posted because the engine's load state can follow the
// address change within the same turn of the event loop; a load about to
// start completes on its own.
void WebBrowser::OnUrlChanged() {
    QTimer::singleShot(0, this, [this]() {
        if (!page_ || LocationURL() == lastCompleteUrl_) return;
        if (loading_) {
            navigationReported_ = true;
        } else if (page_->isLoading()) {
            return;
        }
        ReportComplete();
    });
}

bool WebBrowser::PageStopped() const { return stopped_ && stopped_->IsShown(); }

void WebBrowser::OnFrameLoaded() { emit NavigateComplete2(); }

// Asks the handler about each held window in turn. A handler may run a
// nested event loop, in which further requests arrive (they wait their
// turn), in which the control itself may be deleted (its held windows go
// with it) or its window unloaded, and in which a held page may end. A
// window allowed after any of these opens nothing.
void WebBrowser::AskForWindows() {
    if (asking_) return;
    asking_ = true;
    const QPointer<WebBrowser> self(this);
    while (!heldWindows_.isEmpty()) {
        const QPointer<QWebEnginePage> held = heldWindows_.takeFirst();
        if (!held) continue;
        askedWindow_ = held;
        bool cancel = false;
        emit NewWindow2(&cancel);
        if (!self) return;
        askedWindow_ = nullptr;
        if (!held) continue;
        auto *popup = static_cast<PopupPage *>(held.data());
        const auto *window = qobject_cast<const frmMain *>(this->window());
        if (cancel || popup->HasEnded() || !page_ || (window && window->IsUnloaded()))
            popup->Discard();
        else
            popup->Release();
    }
    asking_ = false;
}

void WebBrowser::ReportComplete() {
    lastCompleteUrl_ = LocationURL();
    emit NavigateComplete2();
}

BrowserServices::~BrowserServices() {
    delete MouseFilter;
    delete InputWatch;
    WebBrowser::ReleasePages();
    delete profile_;
}

QWebEngineProfile *BrowserServices::Profile() {
    if (!profile_) {
        FinishSharedContext();
        profile_ = new QWebEngineProfile(QStringLiteral("webvane"));
        QWebEngineSettings *settings = profile_->settings();
        settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
        // A PDF shows in the engine's own viewer, in the page, instead of
        // being offered for saving.
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
        QObject::connect(profile_, &QWebEngineProfile::downloadRequested, profile_,
                         &HandleDownloadRequest);
        profile_->setUrlRequestInterceptor(new LocalPageGuard(profile_));
        profile_->scripts()->insert(LocalPageChannelGuard());
        if (ProfileMade) ProfileMade();
    }
    return profile_;
}

QList<QWidget *> OpenPopupViews() {
    QList<QWidget *> open;
    for (const QPointer<QWidget> &view : std::as_const(PopupViews()))
        if (view) open.append(view);
    return open;
}

QString EngineLeaveQuestion() {
    return QCoreApplication::translate(
        "QWebEnginePage",
        "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

QWebEngineProfile *BrowserProfile() { return Installed<BrowserServices>::Get().Profile(); }

void PrepareWebEngine() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    DeferSharedContext();
    // The engine refuses to start as root with its sandbox on. This runs
    // once, before the application object: the log says it once.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qCWarning(WebvaneLog) << "running as root: the web engine's sandbox is off, so pages"
                                 " run without the engine's own confinement";
    }
    // Chromium stays off the network unless a page is asked for.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const char *flag : {"--disable-background-networking", "--disable-component-update",
                             "--disable-domain-reliability"}) {
        if (flags.split(' ').contains(flag)) continue;
        if (!flags.isEmpty()) flags += ' ';
        flags += flag;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}
