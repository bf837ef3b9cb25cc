// The composition root: the one place that knows both the browser window and
// the features, and plugs the features' commands into each window.
#include "root/modMain.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <utility>

#include "app/AppState.h"
#include "app/FileLocation.h"
#include "app/Installed.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/UiServices.h"
#include "app/WindowState.h"
#include "browser/ExtraWindows.h"
#include "browser/WebBrowser.h"
#include "browser/WindowRegistry.h"
#include "browser/frmMain.h"
#include "capture/CaptureCommands.h"
#include "dialogs/DialogCommands.h"
#include "history/HistoryCommands.h"
#include "history/modHistory.h"
#include "root/RunningCopy.h"
#include "tray/Notifications.h"
#include "tray/TrayIcon.h"
#include "tray/modHotKey.h"

namespace {

// The longest the tray icon waits for the main window's first page.
constexpr int TrayIconLatestMs = 2000;

// The tray icon is not in the main window's first frame: it is added once
// the window's first page is complete (or after TrayIconLatestMs, should
// none complete), so it takes nothing from the window's start or the page's.
void AddTrayIconAfterFirstPage(frmMain *window) {
    auto added = std::make_shared<bool>(false);
    const QPointer<QLabel> pictureBox = window->pbSysTray();
    const auto add = [added, pictureBox] {
        if (*added || !pictureBox) return;
        *added = true;
        AddTrayIcon(pictureBox, QStringLiteral("Webvane"));
    };
    auto firstPage = std::make_shared<QMetaObject::Connection>();
    *firstPage = QObject::connect(window->wbBrowser(), &WebBrowser::ProgressChange, window,
                                  [window, add, firstPage](qint32 progress, qint32 progressMax) {
                                      if (progress < progressMax) return;
                                      QObject::disconnect(*firstPage);
                                      // After the caption the page's name has just set.
                                      QTimer::singleShot(0, window, add);
                                  });
    QTimer::singleShot(TrayIconLatestMs, window, add);
}

}  // namespace

QString ExecutableDirectory(const QString &applicationDirPath) {
    if (applicationDirPath.endsWith(QLatin1Char('/'))) return applicationDirPath;
    return applicationDirPath + QLatin1Char('/');
}

frmMain *NewBrowserWindow() {
    auto *window = new frmMain;
    // The unload step runs the features in this order: the history is saved
    // before the tray reveals the hidden windows.
    ConnectHistoryCommands(window);
    ConnectTrayCommands(window);
    ConnectCaptureCommands(window);
    ConnectDialogCommands(window);
    return window;
}

namespace {

HandOvers &State() { return Installed<HandOvers>::Get(); }

QList<QStringList> &WaitingHandOvers() { return State().waiting; }

void ShowAddress(frmMain *window, const QString &address) {
    window->cAddress()->setEditText(address);
    window->cAddress()->lineEdit()->setModified(false);
    window->wbBrowser()->Navigate(address);
}

// Every address but the first opens in an additional window, made from the
// main window as File > New > Window makes one.
void OpenFurtherAddresses(frmMain *mainWindow, const QStringList &addresses) {
    const QPointer<frmMain> main(mainWindow);
    for (qsizetype i = 1; i < addresses.size() && main && !main->IsUnloaded(); ++i)
        OpenExtraWindow(main->cAddress(), WindowStateOf(main), addresses[i]);
}

// The start is over: the hand-overs that waited for it are opened.
void StartDone() {
    State().started = true;
    for (const QStringList &handedOver : std::exchange(WaitingHandOvers(), {}))
        OpenHandedOver(handedOver);
}

}  // namespace

void OpenHandedOver(const QStringList &addresses) {
    if (!State().started) {
        WaitingHandOvers().append(addresses);
        return;
    }
    frmMain *main = Registry().MainWindow;
    if (!main || main->IsUnloaded()) {
        // The main window is closed while others run: they come back, and
        // nothing is left to show an address in as the main window.
        VisitExtraWindows(WindowAction::Show);
        if (!addresses.isEmpty())
            qCWarning(WebvaneLog) << "no main window for the addresses handed over";
        return;
    }
    if (addresses.isEmpty()) {
        TrayShowClick(main);
    } else {
        ApplyWindowAction(main, WindowAction::Show);
        if (main->isMinimized()) main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
        ShowAddress(main, addresses.first());
    }
    main->raise();
    main->activateWindow();
    OpenFurtherAddresses(main, addresses);
}

void Main(const QStringList &addresses) {
    AppState &app = App();
    WindowRegistry &windows = Registry();
    if (RunningCopy *copy = RunningCopy::Instance())
        QObject::connect(copy, &RunningCopy::HandedOver, copy, &OpenHandedOver);
    const QString executableDir = ExecutableDirectory(QCoreApplication::applicationDirPath());
    app.ProgramDir = executableDir;
    app.AppPath = FilesDirectory(executableDir);
    PrepareFile(executableDir, app.AppPath, QLatin1String(SettingsFileName));

    windows.MainWindow = NewBrowserWindow();
    AddTrayIconAfterFirstPage(windows.MainWindow);
    // Set as the engine starts, after the window has been painted: making
    // the profile here would start the engine before the window shows.
    Installed<BrowserServices>::Get().ProfileMade = &ShowPageNotifications;

    LoadSettings();
    PrepareFile(executableDir, app.AppPath, app.HistoryFile);
    LoadHistory();

    // Widget positions and sizes are always pixels here, so the main window
    // needs no change of scale unit.
    Ui().DoEvents();
    if (!windows.MainWindow) return StartDone();
    // The window shows at once, with its bars and an empty page area; its
    // load step then sends the page to its first address, and the web
    // engine starts once the window has been painted.
    if (!addresses.isEmpty()) {
        windows.MainWindow->cAddress()->setEditText(addresses.first());
        windows.MainWindow->cAddress()->lineEdit()->selectAll();
    }
    windows.MainWindow->show();
    windows.MainWindow->Load();
    OpenFurtherAddresses(windows.MainWindow, addresses);
    StartDone();
}
