// Starts the program as its own entry point does, from the directory this
// executable lies in, and leaves as soon as the main window is on screen.
// Prints how long Main took and how long until the window was exposed.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "app/AppState.h"
#include "browser/WebBrowser.h"
#include "browser/WindowRegistry.h"
#include "browser/frmMain.h"
#include "root/ProgramState.h"
#include "root/modMain.h"

int main(int argc, char **argv) {
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::setApplicationName(QStringLiteral("Webvane"));
    PrepareWebEngine();
    QApplication application(argc, argv);
    ProgramState state;
    QApplication::setQuitOnLastWindowClosed(false);
    Main();
    const double mainMs = clock.nsecsElapsed() / 1e6;
    frmMain *window = Registry().MainWindow;
    while (window && !(window->windowHandle() && window->windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double shownMs = clock.nsecsElapsed() / 1e6;
    std::printf("main_ms %.1f shown_ms %.1f entries %d\n", mainMs, shownMs,
                window ? window->cAddress()->count() : -1);
    // Leaves at once, without unloading: nothing is saved, and the engine's
    // teardown is no part of the start-up being measured.
    std::fflush(stdout);
    std::_Exit(0);
}
