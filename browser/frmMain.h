#pragma once

#include <QMainWindow>

#include "app/HandlerGuard.h"

class QAction;
class ImageList;
class QComboBox;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class WebBrowser;

// The browser window: the main window and every additional window are
// instances of this class. Handlers that do real work call the procedures
// of their subsystem; this class is mostly wiring.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    frmMain();

    // Navigates the page area to the address text; runs once, right after
    // the window is created.
    void Load();
    // Closes the window: the unload step runs once and the window is
    // deleted when control returns to the event loop.
    void Unload();
    // Whether the unload step has run; the window is then on its way out.
    bool IsUnloaded() const { return unloaded_; }
    bool IsMainWindow() const;
    // Handlers that may run nested event loops hold a scope of this guard,
    // so the window outlives them.
    HandlerGuard &Handlers() { return handlers_; }

    // The area below the menu bar that holds the bars and the page.
    QWidget *innerArea() const { return inner_; }

    WebBrowser *wbBrowser = nullptr;
    QComboBox *cAddress = nullptr;
    QToolBar *tToolbar = nullptr;
    // The toolbar pictures: as shown, under the pointer, disabled.
    ImageList *ilToolbar0 = nullptr, *ilToolbar1 = nullptr, *ilToolbar2 = nullptr;
    QLabel *pbSysTray = nullptr;
    QTimer *tTimer = nullptr;

    QMenu *mnuFile = nullptr, *mnuNew = nullptr, *mnuEdit = nullptr, *mnuView = nullptr,
          *mnuToolbar = nullptr, *mnuExplorerBar = nullptr, *mnuGoTo = nullptr, *mnuTools = nullptr,
          *mnuWindow2 = nullptr, *mnuScreenshot = nullptr, *mnuHelp = nullptr,
          *mnuSysTray = nullptr;

    QAction *mnuWindow = nullptr, *mnuOpen = nullptr, *mnuSave = nullptr, *mnuSaveAs = nullptr,
            *mnuPrint = nullptr, *mnuClose = nullptr;
    QAction *mnuCut = nullptr, *mnuCopy = nullptr, *mnuPaste = nullptr, *mnuDelete = nullptr,
            *mnuSelectAll = nullptr, *mnuFind = nullptr, *mnuFindNext = nullptr,
            *mnuEditHistory = nullptr;
    QAction *mnuStandardButtons = nullptr, *mnuAddressBar = nullptr, *mnuCustomize = nullptr,
            *mnuSearch = nullptr, *mnuHistory = nullptr, *mnuBack = nullptr, *mnuForward = nullptr,
            *mnuHome = nullptr, *mnuStop = nullptr, *mnuRefresh = nullptr;
    QAction *mnuOptions = nullptr;
    QAction *mnuHide = nullptr, *mnuShow = nullptr, *mnuMinimize = nullptr, *mnuUnload = nullptr;
    QAction *mnuPicture = nullptr, *mnuBrowser = nullptr, *mnuActiveWindow = nullptr,
            *mnuDesktop = nullptr, *mnuCamera = nullptr;
    QAction *mnuContentsIndex = nullptr, *mnuAbout = nullptr;
    QAction *mnuSysTrayHide = nullptr, *mnuSysTrayShow = nullptr, *mnuSysTrayOptions = nullptr,
            *mnuSysTrayAbout = nullptr, *mnuSysTrayClose = nullptr;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildToolbar();
    void BuildMenus();
    void ConnectPageEvents();
    void ToolbarButtonClick(const QString &key);
    void OnProgressChange(qint32 progress, qint32 progressMax);
    void OnNewWindow2(bool *cancel);
    void OnNavigateComplete2();
    void OpenFile();

    QWidget *inner_ = nullptr;
    bool unloaded_ = false;
    QSize unframedSize_;  // the size given before the frame was known
    HandlerGuard handlers_{this};
};
