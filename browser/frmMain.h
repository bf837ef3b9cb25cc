#pragma once

#include <QHash>
#include <QMainWindow>
#include <initializer_list>

#include "app/HandlerGuard.h"

class QAction;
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
    // Whether the window may close: its page, asked once, agrees to be left
    // (its leave question answered Leave, or none asked). Every close asks
    // it first, except while leave questions are off (NoLeaveQuestions).
    bool MayClose();
    bool IsMainWindow() const;
    // Handlers that may run nested event loops hold a scope of this guard,
    // so the window outlives them.
    HandlerGuard &Handlers() { return handlers_; }

    // What the features wire their commands to. A menu item or menu is
    // found by its objectName; a name the window has not is a programming
    // error and ends the program.
    QAction *Action(const char *name) const;
    QMenu *Menu(const char *name) const;
    WebBrowser *wbBrowser() const { return wbBrowser_; }
    QComboBox *cAddress() const { return cAddress_; }
    QToolBar *tToolbar() const { return tToolbar_; }
    QLabel *pbSysTray() const { return pbSysTray_; }
    QTimer *tTimer() const { return tTimer_; }
    // The area below the menu bar that holds the bars and the page.
    QWidget *innerArea() const { return inner_; }

signals:
    // The unload step runs, after the settings are saved: each feature
    // saves and tidies what is its own.
    void Unloading();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A menu item; one without a caption is a separator.
    struct MenuItem {
        const char *name;
        const char *caption;
        const char *shortcut;
        bool enabled;
    };

    void BuildToolbar();
    void BuildMenus();
    void ConnectPageEvents();
    void ToolbarButtonClick(const QString &key);
    void OnProgressChange(qint32 progress, qint32 progressMax);
    void OnNewWindow2(bool *cancel);
    void OnNavigateComplete2();
    void OpenFile();
    // Adds `items` to `menu`; each item is kept by its objectName, as is each
    // menu with its menu item, for Action and Menu.
    void AddItems(QMenu *menu, std::initializer_list<MenuItem> items);
    QMenu *Kept(QMenu *menu);

    QWidget *inner_ = nullptr;
    WebBrowser *wbBrowser_ = nullptr;
    QComboBox *cAddress_ = nullptr;
    QToolBar *tToolbar_ = nullptr;
    QLabel *pbSysTray_ = nullptr;
    QTimer *tTimer_ = nullptr;
    QHash<QString, QAction *> actions_;
    QHash<QString, QMenu *> menus_;
    bool unloaded_ = false;
    bool askingLeave_ = false;  // MayClose is waiting for the page
    bool leaveAgreed_ = false;  // the page has agreed to be left
    QSize unframedSize_;        // the size given before the frame was known
    HandlerGuard handlers_{this};
};
