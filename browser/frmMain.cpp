#include "browser/frmMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolBar>
#include <limits>

#include "app/AppState.h"
#include "app/Forms.h"
#include "app/ProgramIcon.h"
#include "app/Settings.h"
#include "app/Twips.h"
#include "app/UiServices.h"
#include "app/WindowLifetime.h"
#include "app/WindowState.h"
#include "browser/BrowserKeys.h"
#include "browser/BrowserLayout.h"
#include "browser/ExtraWindows.h"
#include "browser/FullScreen.h"
#include "browser/ImageList.h"
#include "browser/Navigation.h"
#include "browser/PageQuestions.h"
#include "browser/ShortTextDelegate.h"
#include "browser/WebBrowser.h"
#include "browser/WindowRegistry.h"
#include "browser/frmDownloads.h"

namespace {

constexpr int DesignWidthTwips = 9480;
constexpr int DesignHeightTwips = 6795;

QMenu *AddMenu(QMenu *parent, const char *name, const char *caption) {
    QMenu *menu = parent->addMenu(QString::fromLatin1(caption));
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

QMenu *AddMenu(QMenuBar *bar, const char *name, const char *caption) {
    QMenu *menu = bar->addMenu(QString::fromLatin1(caption));
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

// A button's picture under the pointer: a little lighter than as shown.
QPixmap Brightened(const QPixmap &picture) {
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(image.rect(), QColor(255, 255, 255, 70));
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace

frmMain::frmMain() {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Webvane"));
    setWindowIcon(ProgramIcon());
    setFont(DesignFont());

    inner_ = new QWidget(this);
    inner_->setObjectName(QStringLiteral("innerArea"));
    setCentralWidget(inner_);

    wbBrowser_ = new WebBrowser(inner_);
    wbBrowser_->setObjectName(QStringLiteral("wbBrowser"));

    cAddress_ = new QComboBox(inner_);
    cAddress_->setObjectName(QStringLiteral("cAddress"));
    cAddress_->setEditable(true);
    // The text is what the user typed: no completion from the list.
    cAddress_->setCompleter(nullptr);
    cAddress_->setInsertPolicy(QComboBox::NoInsert);
    cAddress_->setDuplicatesEnabled(true);
    cAddress_->setMaxCount(MaxAddressListEntries);
    // A huge entry is shown shortened, and the box takes its width from the
    // window, never from the length of its entries.
    cAddress_->setItemDelegate(new ShortTextDelegate(cAddress_));
    cAddress_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cAddress_->setFixedHeight(AddressBarDesignHeight);
    // An address can be far longer than the 32767 characters a text box
    // takes by default; cut there, it would lead elsewhere.
    cAddress_->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    cAddress_->setEditText(QStringLiteral("about:blank"));
    // Keys reach the combo box first, which hands them to its edit field
    // without passing that field's filters; keys sent to the field itself
    // come straight to it. Both are watched.
    cAddress_->installEventFilter(this);
    cAddress_->lineEdit()->installEventFilter(this);
    // As in any browser, a new window's address bar takes the keyboard,
    // its text selected so that typing replaces it.
    cAddress_->setFocus();
    cAddress_->lineEdit()->selectAll();

    BuildToolbar();
    BuildMenus();
    // The downloads window, from any browser window; the menus stay as
    // they are.
    auto *showDownloads = new QAction(this);
    showDownloads->setObjectName(QStringLiteral("actShowDownloads"));
    showDownloads->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Y")));
    addAction(showDownloads);
    connect(showDownloads, &QAction::triggered, this, [] { frmDownloads::ShowWindow(); });

    tTimer_ = new QTimer(this);
    tTimer_->setObjectName(QStringLiteral("tTimer"));
    tTimer_->setInterval(10);

    ConnectPageEvents();
    ConnectBrowserKeys(this);
    ConnectFullScreen(this);
    ApplyBarsLayout(this);
    // Not framed yet: this is the inner size, fitted once the frame is known.
    CentreWithOuterSizeTwips(this, DesignWidthTwips, DesignHeightTwips);
    unframedSize_ = size();
    WindowLifetime::instance().Track(this);
}

void frmMain::BuildToolbar() {
    tToolbar_ = new QToolBar(inner_);
    tToolbar_->setObjectName(QStringLiteral("tToolbar"));
    tToolbar_->setMovable(false);
    tToolbar_->setFloatable(false);
    tToolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tToolbar_->setIconSize(QSize(20, 20));
    tToolbar_->setFixedHeight(ToolbarDesignHeight);
    static const char *const buttons[][2] = {
        {"Back", "back"}, {"Forward", "forward"}, {"Stop", "stop"},       {"Refresh", "refresh"},
        {"Home", "home"}, {"Search", "search"},   {"History", "history"}, {"Print", "print"},
    };
    // The toolbar pictures: as shown, under the pointer, disabled.
    auto *ilToolbar0 = new ImageList(QStringLiteral("ilToolbar0"), this);
    auto *ilToolbar1 = new ImageList(QStringLiteral("ilToolbar1"), this);
    auto *ilToolbar2 = new ImageList(QStringLiteral("ilToolbar2"), this);
    for (const auto &button : buttons) {
        const QString key = QString::fromLatin1(button[1]);
        const QPixmap picture = QIcon(QStringLiteral(":/webvane/icons/%1.svg").arg(key))
                                    .pixmap(tToolbar_->iconSize(), devicePixelRatioF());
        ilToolbar0->Add(key, picture);
        ilToolbar1->Add(key, Brightened(picture));
        QStyleOption option;
        option.initFrom(tToolbar_);
        ilToolbar2->Add(key, style()->generatedIconPixmap(QIcon::Disabled, picture, &option));
        QIcon icon;
        icon.addPixmap(ilToolbar0->Picture(key), QIcon::Normal);
        icon.addPixmap(ilToolbar1->Picture(key), QIcon::Active);
        icon.addPixmap(ilToolbar2->Picture(key), QIcon::Disabled);
        QAction *action = tToolbar_->addAction(icon, QString::fromLatin1(button[0]));
        action->setObjectName(QStringLiteral("tToolbar_") + key);
        action->setData(key);
        connect(action, &QAction::triggered, this, [this, key] { ToolbarButtonClick(key); });
    }

    pbSysTray_ = new QLabel(tToolbar_);
    pbSysTray_->setObjectName(QStringLiteral("pbSysTray"));
    pbSysTray_->setPixmap(ProgramIcon().pixmap(32, 32));
    pbSysTray_->setGeometry(414, 8, 33, 33);
    pbSysTray_->hide();
}

void frmMain::BuildMenus() {
    QMenuBar *bar = menuBar();

    QMenu *mnuFile = Kept(AddMenu(bar, "mnuFile", "File"));
    QMenu *mnuNew = Kept(AddMenu(mnuFile, "mnuNew", "New   "));
    AddItems(mnuNew, {{"mnuWindow", "Window   ", "Ctrl+N", true}});
    AddItems(mnuFile, {
                          {"mnuOpen", "Open    ", "Ctrl+O", true},
                          {"mnuSave", "Save   ", "Ctrl+S", false},
                          {"mnuSaveAs", "Save As...   ", nullptr, false},
                          {"mnuSeperator10", nullptr, nullptr, true},
                          {"mnuPrint", "Print...   ", "Ctrl+P", false},
                          {"mnuSeperator20", nullptr, nullptr, true},
                          {"mnuClose", "Close   ", "Ctrl+Q", true},
                      });

    QMenu *mnuEdit = Kept(AddMenu(bar, "mnuEdit", "Edit"));
    AddItems(mnuEdit, {
                          {"mnuCut", "Cut   ", "Ctrl+X", false},
                          {"mnuCopy", "Copy   ", "Ctrl+C", false},
                          {"mnuPaste", "Paste   ", "Ctrl+V", false},
                          {"mnuDelete", "Delete   ", "Del", false},
                          {"mnuSelectAll", "Select All   ", "Ctrl+A", false},
                          {"mnuSeperator30", nullptr, nullptr, true},
                          {"mnuFind", "Find...   ", "Ctrl+F", false},
                          {"mnuFindNext", "Find Next   ", "F3", false},
                          {"mnuSeperator31", nullptr, nullptr, true},
                          {"mnuEditHistory", "History   ", nullptr, true},
                      });

    QMenu *mnuView = Kept(AddMenu(bar, "mnuView", "View"));
    QMenu *mnuToolbar = Kept(AddMenu(mnuView, "mnuToolbar", "Toolbars   "));
    AddItems(mnuToolbar, {
                             {"mnuStandardButtons", "Standard Buttons   ", nullptr, true},
                             {"mnuAddressBar", "Address Bar   ", nullptr, true},
                             {"mnuSeperator50", nullptr, nullptr, true},
                             {"mnuCustomize", "Customize   ", nullptr, false},
                         });
    QAction *standardButtons = Action("mnuStandardButtons");
    QAction *addressBar = Action("mnuAddressBar");
    for (QAction *bars : {standardButtons, addressBar}) {
        bars->setCheckable(true);
        bars->setChecked(true);
    }
    QMenu *mnuExplorerBar = Kept(AddMenu(mnuView, "mnuExplorerBar", "Explorer Bar   "));
    AddItems(mnuExplorerBar, {
                                 {"mnuSearch", "Search   ", nullptr, false},
                                 {"mnuHistory", "History   ", nullptr, false},
                             });
    AddItems(mnuView, {{"mnuSeperator60", nullptr, nullptr, true}});
    QMenu *mnuGoTo = Kept(AddMenu(mnuView, "mnuGoTo", "Go   "));
    AddItems(mnuGoTo, {
                          {"mnuBack", "Back   ", nullptr, true},
                          {"mnuForward", "Forward   ", nullptr, true},
                          {"mnuSeperator70", nullptr, nullptr, true},
                          {"mnuHome", "Home   ", nullptr, true},
                      });
    AddItems(mnuView, {
                          {"mnuStop", "Stop   ", nullptr, true},
                          {"mnuRefresh", "Refresh   ", nullptr, true},
                      });

    QMenu *mnuTools = Kept(AddMenu(bar, "mnuTools", "Tools"));
    AddItems(mnuTools, {{"mnuOptions", "Options   ", nullptr, true}});

    QMenu *mnuWindow2 = Kept(AddMenu(bar, "mnuWindow2", "Window"));
    AddItems(mnuWindow2, {
                             {"mnuHide", "Hide   ", "Ctrl+F1", true},
                             {"mnuShow", "Show   ", "Ctrl+F2", true},
                             {"mnuSeperator80", nullptr, nullptr, true},
                             {"mnuMinimize", "Minimize   ", "Ctrl+F3", true},
                             {"mnuUnload", "Unload   ", "Ctrl+F4", true},
                             {"mnuSeperator81", nullptr, nullptr, true},
                         });
    QMenu *mnuScreenshot = Kept(AddMenu(mnuWindow2, "mnuScreenshot", "Screenshot   "));
    AddItems(mnuScreenshot, {
                                {"mnuPicture", "Area   ", "Ctrl+F5", true},
                                {"mnuBrowser", "Browser   ", "Ctrl+F6", false},
                                {"mnuActiveWindow", "Form   ", "Ctrl+F7", true},
                                {"mnuDesktop", "Screen   ", "Ctrl+F8", true},
                                {"mnuSeperator90", nullptr, nullptr, true},
                                {"mnuCamera", "Camera   ", nullptr, false},
                            });

    QMenu *mnuHelp = Kept(AddMenu(bar, "mnuHelp", "Help"));
    AddItems(mnuHelp, {
                          {"mnuContentsIndex", "Contents and Index   ", nullptr, false},
                          {"mnuSeperator100", nullptr, nullptr, true},
                          {"mnuAbout", "About Webvane...   ", nullptr, true},
                      });

    // The tray menu: a top-level menu of the window that is not in the menu
    // bar. Kept out of the bar altogether (not merely hidden there), so that
    // assistive technology, which lists hidden items of a bar too, reads the
    // bar as it is drawn.
    auto *mnuSysTray = new QMenu(QStringLiteral("<systray>"), this);
    mnuSysTray->setObjectName(QStringLiteral("mnuSysTray"));
    mnuSysTray->menuAction()->setObjectName(QStringLiteral("mnuSysTray"));
    mnuSysTray->menuAction()->setVisible(false);
    Kept(mnuSysTray);
    AddItems(mnuSysTray, {
                             {"mnuSysTrayHide", "Hide   ", nullptr, true},
                             {"mnuSysTrayShow", "Show   ", nullptr, true},
                             {"mnuSysTrayS1", nullptr, nullptr, true},
                             {"mnuSysTrayOptions", "Options   ", nullptr, true},
                             {"mnuSysTrayS2", nullptr, nullptr, true},
                             {"mnuSysTrayAbout", "About...   ", nullptr, true},
                             {"mnuSysTrayS3", nullptr, nullptr, true},
                             {"mnuSysTrayClose", "Close   ", nullptr, true},
                         });

    connect(Action("mnuWindow"), &QAction::triggered, this, [this] {
        HandlerScope scope(handlers_);
        OpenExtraWindow(cAddress_, WindowStateOf(this));
    });
    connect(Action("mnuOpen"), &QAction::triggered, this, &frmMain::OpenFile);
    connect(Action("mnuClose"), &QAction::triggered, this, &frmMain::Unload);
    connect(standardButtons, &QAction::triggered, this, [this](bool checked) {
        tToolbar_->setVisible(checked);
        ApplyBarsLayout(this);
    });
    connect(addressBar, &QAction::triggered, this, [this](bool checked) {
        cAddress_->setVisible(checked);
        ApplyBarsLayout(this);
    });
    // The main window's check marks are what the settings file keeps.
    connect(standardButtons, &QAction::toggled, this, [this](bool checked) {
        if (IsMainWindow()) App().LastToolbarChecked = checked;
    });
    connect(addressBar, &QAction::toggled, this, [this](bool checked) {
        if (IsMainWindow()) App().LastAddressBarChecked = checked;
    });
    connect(Action("mnuBack"), &QAction::triggered, wbBrowser_, &WebBrowser::GoBack);
    connect(Action("mnuForward"), &QAction::triggered, wbBrowser_, &WebBrowser::GoForward);
    connect(Action("mnuHome"), &QAction::triggered, wbBrowser_, &WebBrowser::GoHome);
    connect(Action("mnuStop"), &QAction::triggered, wbBrowser_, &WebBrowser::Stop);
    connect(Action("mnuRefresh"), &QAction::triggered, wbBrowser_, &WebBrowser::Refresh);
}

void frmMain::AddItems(QMenu *menu, std::initializer_list<MenuItem> items) {
    for (const MenuItem &item : items) {
        QAction *action = nullptr;
        if (!item.caption) {
            action = menu->addSeparator();
        } else {
            action = menu->addAction(QString::fromLatin1(item.caption));
            if (item.shortcut)
                action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
            action->setEnabled(item.enabled);
        }
        action->setObjectName(QString::fromLatin1(item.name));
        actions_.insert(action->objectName(), action);
    }
}

QMenu *frmMain::Kept(QMenu *menu) {
    menus_.insert(menu->objectName(), menu);
    actions_.insert(menu->objectName(), menu->menuAction());
    return menu;
}

QAction *frmMain::Action(const char *name) const {
    QAction *action = actions_.value(QString::fromLatin1(name));
    if (!action) qFatal("The browser window has no menu item %s", name);
    return action;
}

QMenu *frmMain::Menu(const char *name) const {
    QMenu *menu = menus_.value(QString::fromLatin1(name));
    if (!menu) qFatal("The browser window has no menu %s", name);
    return menu;
}

void frmMain::ConnectPageEvents() {
    connect(wbBrowser_, &WebBrowser::ProgressChange, this, &frmMain::OnProgressChange);
    connect(wbBrowser_, &WebBrowser::NewWindow2, this, &frmMain::OnNewWindow2,
            Qt::DirectConnection);
    connect(wbBrowser_, &WebBrowser::NavigateComplete2, this, &frmMain::OnNavigateComplete2);
}

void frmMain::Load() { wbBrowser_->Navigate(cAddress_->currentText()); }

void frmMain::Unload() { close(); }

bool frmMain::IsMainWindow() const { return Registry().MainWindow == this; }

bool frmMain::event(QEvent *event) {
    if (handlers_.HoldBack(event)) return true;
    const auto type = event->type();
    // The window is gone once its deletion has been handled.
    if (type == QEvent::DeferredDelete) return QMainWindow::event(event);
    const bool handled = QMainWindow::event(event);
    // A minimized window is not laid out, and its restore brings no resize
    // when its size changed meanwhile: the restore lays it out.
    if (type == QEvent::WindowStateChange && !isMinimized()) ArrangeBrowserWindow(this);
    // The window manager reports the frame with a move once it has framed
    // the window: the design size then becomes the outer size, unless the
    // window has been resized meanwhile. A window that starts minimized or
    // maximized gets it once it is first in the normal state; its restore
    // may report the state and the position before the size.
    const bool normal =
        !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    if (unframedSize_.isValid() &&
        (type == QEvent::Move || type == QEvent::Show || type == QEvent::WindowStateChange ||
         type == QEvent::Resize) &&
        normal && isVisible() && HasFrame(this)) {
        if (size() == unframedSize_) {
            unframedSize_ = QSize();
            CentreWithOuterSizeTwips(this, DesignWidthTwips, DesignHeightTwips);
        } else if (type == QEvent::Resize) {
            unframedSize_ = QSize();
        }
    }
    return handled;
}

bool frmMain::MayClose() {
    if (leaveAgreed_ || unloaded_ || NoLeaveQuestions::Active()) return true;
    // A second close while the page is asked waits for its answer.
    if (askingLeave_) return false;
    HandlerScope scope(handlers_);
    askingLeave_ = true;
    leaveAgreed_ = wbBrowser_->AskToLeave();
    askingLeave_ = false;
    return leaveAgreed_;
}

void frmMain::closeEvent(QCloseEvent *event) {
    event->accept();
    // Nested event loops (the hot key's, a message box's) can ask a window
    // to close again before its deletion.
    if (unloaded_) return;
    // Stay keeps the window as it is: nothing is saved or unloaded.
    if (!MayClose()) {
        event->ignore();
        return;
    }
    // The hot key may have unloaded it while its page was asked.
    if (unloaded_) return;
    unloaded_ = true;
    tTimer_->stop();
    SaveSettings();
    emit Unloading();
    // A dialog of this window still open (the hot key can unload a window
    // while its file dialog shows) goes with the window.
    for (QDialog *dialog : findChildren<QDialog *>()) {
        if (dialog->isVisible()) dialog->reject();
    }
}

void frmMain::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    ArrangeBrowserWindow(this);
}

bool frmMain::eventFilter(QObject *watched, QEvent *event) {
    if (watched != cAddress_ && watched != cAddress_->lineEdit())
        return QMainWindow::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Sent, the address is no longer being typed: the page's own
            // address replaces it once the page is there.
            cAddress_->lineEdit()->setModified(false);
            wbBrowser_->Navigate(cAddress_->currentText());
            return true;
        }
    }
    // Reached by the keyboard, the address text is selected, so typing
    // replaces it; a click places the caret.
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::ShortcutFocusReason)
            QTimer::singleShot(0, cAddress_->lineEdit(), &QLineEdit::selectAll);
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::ToolbarButtonClick(const QString &key) {
    if (key == QLatin1String("back")) {
        wbBrowser_->GoBack();
    } else if (key == QLatin1String("forward")) {
        wbBrowser_->GoForward();
    } else if (key == QLatin1String("stop")) {
        wbBrowser_->Stop();
    } else if (key == QLatin1String("refresh")) {
        wbBrowser_->Refresh();
    } else if (key == QLatin1String("home")) {
        wbBrowser_->GoHome();
    }
}

void frmMain::OnProgressChange(qint32 progress, qint32 progressMax) {
    const std::optional<QString> caption =
        ProgressCaption(progress, progressMax, wbBrowser_->LocationName());
    if (!caption) return;
    SetLiteralWindowTitle(this, *caption);
    if (progress < progressMax) {
        HandlerScope scope(handlers_);
        Ui().DoEvents();
    }
}

void frmMain::OnNewWindow2(bool *cancel) {
    HandlerScope scope(handlers_);
    if (wbBrowser_->PageWindowRequests() < 2) {
        *cancel = RefuseNewWindow(App().NewWindow);
        return;
    }
    bool refuseRest = false;
    *cancel = RefuseNewWindow(App().NewWindow, &refuseRest);
    if (refuseRest) wbBrowser_->RefuseFurtherWindows();
}

void frmMain::OnNavigateComplete2() {
    const QString address = wbBrowser_->LocationURL();
    QLineEdit *edit = cAddress_->lineEdit();
    // An address the person is typing stays: a page completing meanwhile
    // (the first one, at start) does not replace it. Text that was all
    // selected is selected again, so typing still replaces it.
    if (!(edit->isModified() && (cAddress_->hasFocus() || edit->hasFocus()))) {
        const bool allSelected = edit->hasSelectedText() && edit->selectedText() == edit->text();
        cAddress_->setEditText(address);
        if (allSelected) edit->selectAll();
    }
    if (ShouldAddToAddressList(App().UpdateHistory, address, cAddress_))
        cAddress_->addItem(address);
}

void frmMain::OpenFile() {
    HandlerScope scope(handlers_);
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Open;
    request.title = QStringLiteral("Open...");
    request.filter = QStringLiteral("Web Page (*.htm; *.html)|*.htm;*.html|All Files (*.*)|*.*");
    request.flags = 4;
    request.initialDir = QDir::cleanPath(App().ProgramDir);
    const QString fileName = Ui().ShowFileDialog(request, this);
    if (fileName.isEmpty() || unloaded_) return;
    wbBrowser_->Navigate(fileName);
    Ui().DoEvents();
}
