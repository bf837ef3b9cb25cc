#include "browser/frmMain.h"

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
#include "app/Settings.h"
#include "app/Twips.h"
#include "app/UiServices.h"
#include "app/WindowLifetime.h"
#include "app/WindowState.h"
#include "browser/BrowserLayout.h"
#include "browser/ExtraWindows.h"
#include "browser/ImageList.h"
#include "browser/Navigation.h"
#include "browser/WebBrowser.h"
#include "capture/CaptureCommands.h"
#include "dialogs/DialogCommands.h"
#include "history/frmHistory.h"
#include "history/modHistory.h"
#include "tray/modHotKey.h"

namespace {

constexpr int DesignWidthTwips = 9480;
constexpr int DesignHeightTwips = 6795;

struct MenuItem {
    QAction **action;
    const char *name;
    const char *caption;
    const char *shortcut;
    bool enabled;
};

// Adds the items of `items` to `menu`; a null action pointer is a separator
// with the given name.
void AddItems(QMenu *menu, std::initializer_list<MenuItem> items) {
    for (const MenuItem &item : items) {
        QAction *action = nullptr;
        if (!item.action) {
            action = menu->addSeparator();
        } else {
            action = menu->addAction(QString::fromLatin1(item.caption));
            if (item.shortcut)
                action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
            action->setEnabled(item.enabled);
            *item.action = action;
        }
        action->setObjectName(QString::fromLatin1(item.name));
    }
}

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
    setWindowIcon(QIcon(QStringLiteral(":/webvane/icons/webvane.svg")));
    setFont(DesignFont());

    inner_ = new QWidget(this);
    inner_->setObjectName(QStringLiteral("innerArea"));
    setCentralWidget(inner_);

    wbBrowser = new WebBrowser(inner_);
    wbBrowser->setObjectName(QStringLiteral("wbBrowser"));

    cAddress = new QComboBox(inner_);
    cAddress->setObjectName(QStringLiteral("cAddress"));
    cAddress->setEditable(true);
    // The text is what the user typed: no completion from the list.
    cAddress->setCompleter(nullptr);
    cAddress->setInsertPolicy(QComboBox::NoInsert);
    cAddress->setDuplicatesEnabled(true);
    cAddress->setMaxCount(MaxAddressListEntries);
    cAddress->setFixedHeight(AddressBarDesignHeight);
    // An address can be far longer than the 32767 characters a text box
    // takes by default; cut there, it would lead elsewhere.
    cAddress->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    cAddress->setEditText(QStringLiteral("about:blank"));
    // Keys reach the combo box first, which hands them to its edit field
    // without passing that field's filters; keys sent to the field itself
    // come straight to it. Both are watched.
    cAddress->installEventFilter(this);
    cAddress->lineEdit()->installEventFilter(this);
    // As in any browser, a new window's address bar takes the keyboard.
    cAddress->setFocus();

    BuildToolbar();
    BuildMenus();

    tTimer = new QTimer(this);
    tTimer->setObjectName(QStringLiteral("tTimer"));
    tTimer->setInterval(10);

    ConnectPageEvents();
    ConnectTrayCommands(this);
    ApplyBarsLayout(this);
    // Not framed yet: this is the inner size, fitted once the frame is known.
    CentreWithOuterSizeTwips(this, DesignWidthTwips, DesignHeightTwips);
    unframedSize_ = size();
    WindowLifetime::instance().Track(this);
    ConnectCaptureCommands(this);
    ConnectDialogCommands(this);
}

void frmMain::BuildToolbar() {
    tToolbar = new QToolBar(inner_);
    tToolbar->setObjectName(QStringLiteral("tToolbar"));
    tToolbar->setMovable(false);
    tToolbar->setFloatable(false);
    tToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tToolbar->setIconSize(QSize(20, 20));
    tToolbar->setFixedHeight(ToolbarDesignHeight);
    static const char *const buttons[][2] = {
        {"Back", "back"}, {"Forward", "forward"}, {"Stop", "stop"},       {"Refresh", "refresh"},
        {"Home", "home"}, {"Search", "search"},   {"History", "history"}, {"Print", "print"},
    };
    ilToolbar0 = new ImageList(QStringLiteral("ilToolbar0"), this);
    ilToolbar1 = new ImageList(QStringLiteral("ilToolbar1"), this);
    ilToolbar2 = new ImageList(QStringLiteral("ilToolbar2"), this);
    for (const auto &button : buttons) {
        const QString key = QString::fromLatin1(button[1]);
        const QPixmap picture = QIcon(QStringLiteral(":/webvane/icons/%1.svg").arg(key))
                                    .pixmap(tToolbar->iconSize(), devicePixelRatioF());
        ilToolbar0->Add(key, picture);
        ilToolbar1->Add(key, Brightened(picture));
        QStyleOption option;
        option.initFrom(tToolbar);
        ilToolbar2->Add(key, style()->generatedIconPixmap(QIcon::Disabled, picture, &option));
        QIcon icon;
        icon.addPixmap(ilToolbar0->Picture(key), QIcon::Normal);
        icon.addPixmap(ilToolbar1->Picture(key), QIcon::Active);
        icon.addPixmap(ilToolbar2->Picture(key), QIcon::Disabled);
        QAction *action = tToolbar->addAction(icon, QString::fromLatin1(button[0]));
        action->setObjectName(QStringLiteral("tToolbar_") + key);
        action->setData(key);
        connect(action, &QAction::triggered, this, [this, key] { ToolbarButtonClick(key); });
    }

    pbSysTray = new QLabel(tToolbar);
    pbSysTray->setObjectName(QStringLiteral("pbSysTray"));
    pbSysTray->setPixmap(QIcon(QStringLiteral(":/webvane/icons/webvane.svg")).pixmap(32, 32));
    pbSysTray->setGeometry(414, 8, 33, 33);
    pbSysTray->hide();
}

void frmMain::BuildMenus() {
    QMenuBar *bar = menuBar();

    mnuFile = AddMenu(bar, "mnuFile", "File");
    mnuNew = AddMenu(mnuFile, "mnuNew", "New   ");
    AddItems(mnuNew, {{&mnuWindow, "mnuWindow", "Window   ", "Ctrl+N", true}});
    AddItems(mnuFile, {
                          {&mnuOpen, "mnuOpen", "Open    ", "Ctrl+O", true},
                          {&mnuSave, "mnuSave", "Save   ", "Ctrl+S", false},
                          {&mnuSaveAs, "mnuSaveAs", "Save As...   ", nullptr, false},
                          {nullptr, "mnuSeperator10", nullptr, nullptr, true},
                          {&mnuPrint, "mnuPrint", "Print...   ", "Ctrl+P", false},
                          {nullptr, "mnuSeperator20", nullptr, nullptr, true},
                          {&mnuClose, "mnuClose", "Close   ", "Ctrl+Q", true},
                      });

    mnuEdit = AddMenu(bar, "mnuEdit", "Edit");
    AddItems(mnuEdit, {
                          {&mnuCut, "mnuCut", "Cut   ", "Ctrl+X", false},
                          {&mnuCopy, "mnuCopy", "Copy   ", "Ctrl+C", false},
                          {&mnuPaste, "mnuPaste", "Paste   ", "Ctrl+V", false},
                          {&mnuDelete, "mnuDelete", "Delete   ", "Del", false},
                          {&mnuSelectAll, "mnuSelectAll", "Select All   ", "Ctrl+A", false},
                          {nullptr, "mnuSeperator30", nullptr, nullptr, true},
                          {&mnuFind, "mnuFind", "Find...   ", "Ctrl+F", false},
                          {&mnuFindNext, "mnuFindNext", "Find Next   ", "F3", false},
                          {nullptr, "mnuSeperator31", nullptr, nullptr, true},
                          {&mnuEditHistory, "mnuEditHistory", "History   ", nullptr, true},
                      });

    mnuView = AddMenu(bar, "mnuView", "View");
    mnuToolbar = AddMenu(mnuView, "mnuToolbar", "Toolbars   ");
    AddItems(mnuToolbar,
             {
                 {&mnuStandardButtons, "mnuStandardButtons", "Standard Buttons   ", nullptr, true},
                 {&mnuAddressBar, "mnuAddressBar", "Address Bar   ", nullptr, true},
                 {nullptr, "mnuSeperator50", nullptr, nullptr, true},
                 {&mnuCustomize, "mnuCustomize", "Customize   ", nullptr, false},
             });
    mnuStandardButtons->setCheckable(true);
    mnuStandardButtons->setChecked(true);
    mnuAddressBar->setCheckable(true);
    mnuAddressBar->setChecked(true);
    mnuExplorerBar = AddMenu(mnuView, "mnuExplorerBar", "Explorer Bar   ");
    AddItems(mnuExplorerBar, {
                                 {&mnuSearch, "mnuSearch", "Search   ", nullptr, false},
                                 {&mnuHistory, "mnuHistory", "History   ", nullptr, false},
                             });
    AddItems(mnuView, {{nullptr, "mnuSeperator60", nullptr, nullptr, true}});
    mnuGoTo = AddMenu(mnuView, "mnuGoTo", "Go   ");
    AddItems(mnuGoTo, {
                          {&mnuBack, "mnuBack", "Back   ", nullptr, true},
                          {&mnuForward, "mnuForward", "Forward   ", nullptr, true},
                          {nullptr, "mnuSeperator70", nullptr, nullptr, true},
                          {&mnuHome, "mnuHome", "Home   ", nullptr, true},
                      });
    AddItems(mnuView, {
                          {&mnuStop, "mnuStop", "Stop   ", nullptr, true},
                          {&mnuRefresh, "mnuRefresh", "Refresh   ", nullptr, true},
                      });

    mnuTools = AddMenu(bar, "mnuTools", "Tools");
    AddItems(mnuTools, {{&mnuOptions, "mnuOptions", "Options   ", nullptr, true}});

    mnuWindow2 = AddMenu(bar, "mnuWindow2", "Window");
    AddItems(mnuWindow2, {
                             {&mnuHide, "mnuHide", "Hide   ", "Ctrl+F1", true},
                             {&mnuShow, "mnuShow", "Show   ", "Ctrl+F2", true},
                             {nullptr, "mnuSeperator80", nullptr, nullptr, true},
                             {&mnuMinimize, "mnuMinimize", "Minimize   ", "Ctrl+F3", true},
                             {&mnuUnload, "mnuUnload", "Unload   ", "Ctrl+F4", true},
                             {nullptr, "mnuSeperator81", nullptr, nullptr, true},
                         });
    mnuScreenshot = AddMenu(mnuWindow2, "mnuScreenshot", "Screenshot   ");
    AddItems(mnuScreenshot, {
                                {&mnuPicture, "mnuPicture", "Area   ", "Ctrl+F5", true},
                                {&mnuBrowser, "mnuBrowser", "Browser   ", "Ctrl+F6", false},
                                {&mnuActiveWindow, "mnuActiveWindow", "Form   ", "Ctrl+F7", true},
                                {&mnuDesktop, "mnuDesktop", "Screen   ", "Ctrl+F8", true},
                                {nullptr, "mnuSeperator90", nullptr, nullptr, true},
                                {&mnuCamera, "mnuCamera", "Camera   ", nullptr, false},
                            });

    mnuHelp = AddMenu(bar, "mnuHelp", "Help");
    AddItems(mnuHelp,
             {
                 {&mnuContentsIndex, "mnuContentsIndex", "Contents and Index   ", nullptr, false},
                 {nullptr, "mnuSeperator100", nullptr, nullptr, true},
                 {&mnuAbout, "mnuAbout", "About Webvane...   ", nullptr, true},
             });

    // The tray menu: a top-level menu that never shows in the menu bar.
    mnuSysTray = AddMenu(bar, "mnuSysTray", "<systray>");
    mnuSysTray->menuAction()->setVisible(false);
    AddItems(mnuSysTray, {
                             {&mnuSysTrayHide, "mnuSysTrayHide", "Hide   ", nullptr, true},
                             {&mnuSysTrayShow, "mnuSysTrayShow", "Show   ", nullptr, true},
                             {nullptr, "mnuSysTrayS1", nullptr, nullptr, true},
                             {&mnuSysTrayOptions, "mnuSysTrayOptions", "Options   ", nullptr, true},
                             {nullptr, "mnuSysTrayS2", nullptr, nullptr, true},
                             {&mnuSysTrayAbout, "mnuSysTrayAbout", "About...   ", nullptr, true},
                             {nullptr, "mnuSysTrayS3", nullptr, nullptr, true},
                             {&mnuSysTrayClose, "mnuSysTrayClose", "Close   ", nullptr, true},
                         });

    connect(mnuWindow, &QAction::triggered, this, [this] {
        HandlerScope scope(handlers_);
        OpenExtraWindow(cAddress, WindowStateOf(this));
    });
    connect(mnuOpen, &QAction::triggered, this, &frmMain::OpenFile);
    connect(mnuClose, &QAction::triggered, this, &frmMain::Unload);
    connect(mnuStandardButtons, &QAction::triggered, this, [this](bool checked) {
        tToolbar->setVisible(checked);
        ApplyBarsLayout(this);
    });
    connect(mnuAddressBar, &QAction::triggered, this, [this](bool checked) {
        cAddress->setVisible(checked);
        ApplyBarsLayout(this);
    });
    // The main window's check marks are what the settings file keeps.
    connect(mnuStandardButtons, &QAction::toggled, this, [this](bool checked) {
        if (IsMainWindow()) App().LastToolbarChecked = checked;
    });
    connect(mnuAddressBar, &QAction::toggled, this, [this](bool checked) {
        if (IsMainWindow()) App().LastAddressBarChecked = checked;
    });
    connect(mnuEditHistory, &QAction::triggered, this, [this] {
        HandlerScope scope(handlers_);
        ShowHistoryEditor();
    });
    connect(mnuBack, &QAction::triggered, wbBrowser, &WebBrowser::GoBack);
    connect(mnuForward, &QAction::triggered, wbBrowser, &WebBrowser::GoForward);
    connect(mnuHome, &QAction::triggered, wbBrowser, &WebBrowser::GoHome);
    connect(mnuStop, &QAction::triggered, wbBrowser, &WebBrowser::Stop);
    connect(mnuRefresh, &QAction::triggered, wbBrowser, &WebBrowser::Refresh);
}

void frmMain::ConnectPageEvents() {
    connect(wbBrowser, &WebBrowser::ProgressChange, this, &frmMain::OnProgressChange);
    connect(wbBrowser, &WebBrowser::NewWindow2, this, &frmMain::OnNewWindow2, Qt::DirectConnection);
    connect(wbBrowser, &WebBrowser::NavigateComplete2, this, &frmMain::OnNavigateComplete2);
}

void frmMain::Load() {
    wbBrowser->Navigate(cAddress->currentText());
    tTimer->start();
}

void frmMain::Unload() { close(); }

bool frmMain::IsMainWindow() const { return App().MainWindow == this; }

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

void frmMain::closeEvent(QCloseEvent *event) {
    event->accept();
    // Nested event loops (the hot key's, a message box's) can ask a window
    // to close again before its deletion.
    if (unloaded_) return;
    unloaded_ = true;
    tTimer->stop();
    SaveSettings();
    SaveHistory();
    if (IsMainWindow()) RevealHiddenWindows();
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
    if ((watched == cAddress || watched == cAddress->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            wbBrowser->Navigate(cAddress->currentText());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::ToolbarButtonClick(const QString &key) {
    if (key == QLatin1String("back")) {
        wbBrowser->GoBack();
    } else if (key == QLatin1String("forward")) {
        wbBrowser->GoForward();
    } else if (key == QLatin1String("stop")) {
        wbBrowser->Stop();
    } else if (key == QLatin1String("refresh")) {
        wbBrowser->Refresh();
    } else if (key == QLatin1String("home")) {
        wbBrowser->GoHome();
    }
}

void frmMain::OnProgressChange(qint32 progress, qint32 progressMax) {
    const std::optional<QString> caption =
        ProgressCaption(progress, progressMax, wbBrowser->LocationName());
    if (!caption) return;
    SetLiteralWindowTitle(this, *caption);
    if (progress < progressMax) {
        HandlerScope scope(handlers_);
        Ui().DoEvents();
    }
}

void frmMain::OnNewWindow2(bool *cancel) {
    HandlerScope scope(handlers_);
    *cancel = RefuseNewWindow(App().NewWindow);
}

void frmMain::OnNavigateComplete2() {
    cAddress->setEditText(wbBrowser->LocationURL());
    const QString address = cAddress->currentText();
    if (ShouldAddToAddressList(App().UpdateHistory, address, cAddress)) cAddress->addItem(address);
}

void frmMain::OpenFile() {
    HandlerScope scope(handlers_);
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Open;
    request.title = QStringLiteral("Open...");
    request.filter = QStringLiteral("Web Page (*.htm; *.html)|*.htm;*.html|All Files (*.*)|*.*");
    request.flags = 4;
    request.initialDir = QDir::cleanPath(App().AppPath);
    const QString fileName = Ui().ShowFileDialog(request, this);
    if (fileName.isEmpty() || unloaded_) return;
    wbBrowser->Navigate(fileName);
    Ui().DoEvents();
}
