#include <QApplication>
#include <QDir>
#include <csignal>

#include "app/EndSignals.h"
#include "app/FontWarmUp.h"
#include "app/ProgramIcon.h"
#include "app/ProgramStyle.h"
#include "app/WindowLifetime.h"
#include "browser/Downloads.h"
#include "browser/SharedContext.h"
#include "browser/WebBrowser.h"
#include "root/CommandLine.h"
#include "root/ProgramState.h"
#include "root/RunningCopy.h"
#include "root/modMain.h"
#include "tray/modHotKey.h"

int main(int argc, char **argv) {
    // A write past a file-size limit (ulimit -f) fails as on a full disk and
    // is told as such; by default the signal would end the program at once,
    // with the run's settings and history unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
    FontWarmUp fonts;
    QCoreApplication::setApplicationName(QStringLiteral("Webvane"));
    PrepareWebEngine();
    QApplication application(argc, argv);
    UseProgramStyle();
    fonts.Wait();
    // The id of the desktop entry: on Wayland the window's app id, by which
    // panels find the program's name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.webvane.webvane"));
    const QStringList addresses = TakeAddresses(argc, argv, QDir::currentPath());
    // A copy already running from this directory takes the addresses, and
    // this start ends before it touches any file.
    switch (RunningCopy::ClaimOrHandOver(
        ExecutableDirectory(QCoreApplication::applicationDirPath()), addresses)) {
        case RunningCopy::Start::HandedOver:
            return 0;
        case RunningCopy::Start::Failed:
            return 1;
        case RunningCopy::Start::First:
            break;
    }
    // The GL context the engine needs is made on a worker while the first
    // window is built and shown: the engine's start waits for it, so it
    // starts as soon as it may. Not before the claim: without a session bus
    // set, libdbus forks a launcher for one there, and a fork while another
    // thread loads libraries can leave the child stuck before it runs the
    // launcher, and this start waiting for it.
    StartSharedContext();
    // Every window of the program, dialogs and page popups too, shows its icon.
    QApplication::setWindowIcon(ProgramIcon());
    DrawWindowIcons();
    ProgramState state;
    ClearLeftDownloadFiles();
    // The program ends when its last window is unloaded and no popup view a
    // page opened is left; a hidden window still counts, so Qt's own rule
    // (last visible window closed) is off.
    QApplication::setQuitOnLastWindowClosed(false);
    // With downloads running, the person is asked first.
    QObject::connect(
        &WindowLifetime::instance(), &WindowLifetime::lastWindowUnloaded, &application,
        [] { EndAfterDownloads(&QCoreApplication::quit); }, Qt::QueuedConnection);
    Main(addresses);
    // Asked to end by the session or the system, the program closes its
    // windows as a person would, so this run's settings and history are
    // kept. Set after Main: the web engine resets these signals as it starts.
    CallOnEndSignals(&application, &CloseEveryWindow);
    return QApplication::exec();
}
