#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineFullScreenRequest>
#include <QWidget>
#include <functional>

class StoppedNotice;
class QTimer;
class QWebEnginePage;
class QWebEngineView;
class QWebEngineProfile;

// The web browser control of a browser window: a QWebEngineView with the
// operations, properties and events the program relies on.
//
// Operations return at once; failures (Back with no history, an address the
// engine cannot load) are ignored. Events are Qt signals, emitted on the
// user-interface thread:
//  - ProgressChange(progress, progressMax) while a page loads; a completed
//    load reports progress == progressMax.
//  - NewWindow2(cancel) when a page asks for a new window; a handler
//    connected directly sets *cancel to true to refuse it. It is raised from
//    the event loop just after the engine's request, never inside the
//    engine's own work, so the handler may ask with a modal box while the
//    engine runs on; requests are asked one at a time. An allowed window is
//    a plain top-level popup view opened by this control, outside the
//    program's windows, whose own window requests open further popup views
//    without a question; a refused one never loads anything.
//  - NavigateComplete2() once for the page and once for each of its frames
//    when their navigation has completed: for the page as soon as its new
//    address is in place, while its pictures and frames may still load.
class WebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit WebBrowser(QWidget *parent = nullptr);
    ~WebBrowser() override;

    // `address` as a person types it: a full URL, a host name without a
    // scheme, or a local file path (relative paths start in the program's
    // directory).
    void Navigate(const QString &address);
    void GoBack();
    void GoForward();
    // The start page built into the program; never a network address.
    void GoHome();
    void Stop();
    void Refresh();
    // Zooms the page `steps` zoom steps in (out when negative), or back to
    // its normal size; the zoom holds for every page of its site.
    void ZoomBy(int steps);
    void ResetZoom();
    double ZoomFactor() const;
    // Asks the page whether it may be left, as closing its window does: a
    // page with a beforeunload handler gets the leave question. True when
    // the page may go (Leave, no handler, or no answer from the page within
    // a few seconds); false for Stay. Lets events run until then.
    bool AskToLeave();

    // How many windows the page has asked for since it loaded; the page
    // then gets no window more until it loads again.
    int PageWindowRequests() const;
    void RefuseFurtherWindows();

    // Whether the page area shows that the page's renderer has ended.
    bool PageStopped() const;

    QString LocationURL() const;
    QString LocationName() const;

    // The engine's view of the page; asking for it starts the engine and
    // puts the view in the page area.
    QWebEngineView *view();
    // Whether the engine's view and page exist. A control navigated while
    // its window is on screen but not yet painted waits for that paint, so
    // the window shows before the engine starts; everything else that needs
    // the page starts the engine at once.
    bool IsEngineAttached() const { return attached_; }

    // The address GoHome loads.
    static QString HomeAddress();

protected:
    void paintEvent(QPaintEvent *event) override;

signals:
    void ProgressChange(qint32 progress, qint32 progressMax);
    void NewWindow2(bool *cancel);
    void NavigateComplete2();
    // The page asks to fill the screen or to leave full screen; the handler
    // accepts or rejects the request.
    void FullScreenRequested(QWebEngineFullScreenRequest request);

private:
    class Page;

    void Attach();
    void ShowView();
    void OnLoadStarted();
    void OnLoadProgress(int progress);
    void OnLoadFinished();
    void OnTitleChanged();
    void OnUrlChanged();
    void ApplySiteZoom();
    void OnFrameLoaded();
    void ReportComplete();
    void AskForWindows();
    // Deletes the pages of every control still alive as the program's
    // browser services go, before the profile they use.
    static void ReleasePages();
    friend class BrowserServices;

    QWebEngineView *view_ = nullptr;
    Page *page_ = nullptr;
    bool attached_ = false;                        // view_ and page_ made (page_ goes at the end)
    QUrl pendingUrl_;                              // navigated to before the engine was attached
    bool painted_ = false;                         // the empty page area has been on screen
    QString frameToken_;                           // what this control's frame script reports
    bool loading_ = false;                         // between loadStarted and loadFinished
    bool completeReported_ = false;                // ProgressChange(max, max) sent for this load
    bool navigationReported_ = false;              // NavigateComplete2 sent for this load's page
    QString lastCompleteUrl_;                      // LocationURL at the last NavigateComplete2
    QList<QPointer<QWebEnginePage>> heldWindows_;  // requested, not yet asked
    QPointer<QWebEnginePage> askedWindow_;         // requested, being asked
    bool asking_ = false;                          // a NewWindow2 handler is running
    enum class Leave { NotAsked, Waiting, Agreed, Refused };
    Leave leave_ = Leave::NotAsked;     // AskToLeave's answer so far
    QTimer *leaveTimeout_ = nullptr;    // runs while the page has not answered
    StoppedNotice *stopped_ = nullptr;  // says the page's renderer has ended
};

// The web engine's objects for the run: the one persistent profile of the
// program (cookies, cache, in the platform's standard data location), made
// with the first page, and the popup views pages opened, which are nobody's
// children. The composition root makes it once the application object exists
// and destroys it before that goes: QApplication deletes no window still
// open, and a page that outlives its profile makes the engine complain and
// risks a crash at exit, so the pages still alive go first, then the profile.
class BrowserServices {
public:
    BrowserServices() = default;
    ~BrowserServices();
    BrowserServices(const BrowserServices &) = delete;
    BrowserServices &operator=(const BrowserServices &) = delete;

    QWebEngineProfile *Profile();
    // Runs once, as the profile is made (with the engine's start): what the
    // features set on it. Setting it starts nothing.
    std::function<void()> ProfileMade;
    QList<QPointer<QWidget>> PopupViews;
    // The application-wide filter of the mouse's back and forward buttons.
    QPointer<QObject> MouseFilter;
    // The application-wide watch of the person's input in pages.
    QPointer<QObject> InputWatch;

private:
    QPointer<QWebEngineProfile> profile_;
};

// The engine's own sentence for the question a beforeunload handler brings,
// as the engine asks it through QWebEnginePage::javaScriptConfirm: that
// confirmation is the program's leave question.
QString EngineLeaveQuestion();

// The popup views the pages opened that are still open, oldest first.
QList<QWidget *> OpenPopupViews();

// The profile of the program's browser services.
QWebEngineProfile *BrowserProfile();

// Engine settings that must be made before the application object exists:
// the sandbox is switched off only when the process runs as root.
void PrepareWebEngine();
