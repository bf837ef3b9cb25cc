// Hot-key latency seen from inside the program: starts it as its entry
// point does (settings beside this executable: HotKey 27, HotKeyStatus 2),
// opens three additional windows, then presses Escape through the X server
// with xdotool, again and again: by turns a quick tap (`xdotool key`) and a
// press held until the windows are gone. Each round timestamps the key
// event's arrival and the moment the last of the four windows is hidden; the
// tray's Show brings them back. Prints the times in milliseconds, a line
// "tap ..." and a line "hold ...", and "missed N": the taps that hid nothing
// within a second.
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/AppState.h"
#include "app/WindowState.h"
#include "browser/ExtraWindows.h"
#include "browser/WebBrowser.h"
#include "browser/WindowRegistry.h"
#include "browser/frmMain.h"
#include "root/ProgramState.h"
#include "root/modMain.h"
#include "tray/KeyState.h"
#include "tray/modHotKey.h"

namespace {

QElapsedTimer clock_;

// Times of one round, in nanoseconds of clock_; 0 until seen.
struct Round {
    qint64 arrived = 0;
    qint64 hidden = 0;
    int hiddenWindows = 0;
};
Round round_;

// Watches the key events of the application and the hiding of the browser
// windows.
class Probe : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const qint64 now = clock_.nsecsElapsed();
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::ShortcutOverride:
                if (!round_.arrived && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                    round_.arrived = now;
                break;
            case QEvent::Hide:
                if (qobject_cast<frmMain *>(watched) && !event->spontaneous() &&
                    ++round_.hiddenWindows == 4)
                    round_.hidden = now;
                break;
            default:
                break;
        }
        return false;
    }
};

template <typename Condition>
bool WaitUntil(Condition done, int timeoutMs = 20000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs xdotool while the program's own events keep running.
bool XDoTool(const QStringList &arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!WaitUntil([&] { return tool.state() == QProcess::NotRunning; })) return false;
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "tray_latency: %s\n", what);
    std::fflush(stderr);
    std::_Exit(1);
}

void Print(const char *label, const std::vector<double> &values) {
    std::printf("%s", label);
    for (const double value : values) std::printf(" %.2f", value);
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
    clock_.start();
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    QCoreApplication::setApplicationName(QStringLiteral("Webvane"));
    PrepareWebEngine();
    QApplication application(argc, argv);
    ProgramState state;
    QApplication::setQuitOnLastWindowClosed(false);
    Main();
    frmMain *main = Registry().MainWindow;
    if (!main || App().HotKey != 27 || App().HotKeyStatus != 2)
        Fail("needs webvane2.ini with HotKey = 27 and HotKeyStatus = 2");
    for (int i = 0; i < 3; ++i) OpenExtraWindow(main->cAddress(), StateNormal);
    QList<frmMain *> windows{main};
    for (int i = 1; i <= Registry().ExtraWindowCount; ++i)
        if (Registry().ExtraWindows[i].window) windows << Registry().ExtraWindows[i].window;
    if (windows.size() != 4) Fail("could not open four windows");
    if (!CanHideWindows()) Fail("no notification area: hiding would minimize");

    Probe probe;
    application.installEventFilter(&probe);
    const auto allShown = [&] {
        return std::all_of(windows.begin(), windows.end(), [](frmMain *w) {
            return w->windowHandle() && w->windowHandle()->isExposed();
        });
    };

    std::vector<double> taps, holds;
    int missed = 0;
    for (int i = 0; i < 2 * rounds; ++i) {
        const bool tap = i % 2 == 0;
        if (!WaitUntil(allShown)) Fail("windows not shown");
        XDoTool({"windowactivate", "--sync", QString::number(main->winId())});
        if (!WaitUntil([&] { return QGuiApplication::focusWindow() == main->windowHandle(); }))
            Fail("main window got no focus");
        // Each press finds the program idle, as a person's does: the windows
        // just shown again have drawn their pages.
        const QDeadlineTimer idle(200);
        while (!idle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        round_ = Round{};
        QProcess press;
        press.start(QStringLiteral("xdotool"), {tap ? "key" : "keydown", "Escape"});
        const bool hidden = WaitUntil([] { return round_.hidden != 0; }, tap ? 1000 : 5000);
        press.waitForFinished();
        if (!tap) XDoTool({"keyup", "Escape"});
        if (!hidden) {
            if (!tap) Fail("windows not hidden by a held key");
            ++missed;
            continue;
        }
        (tap ? taps : holds).push_back((round_.hidden - round_.arrived) / 1e6);
        // The release went to another window once ours were hidden; the
        // record of the key ends when the program learns that it lost the
        // focus (the tray menu takes it too). Show before that would hide
        // everything again.
        if (!WaitUntil([] { return !IsHotKeyDown(); })) Fail("key still down");
        TrayShowClick(main);
    }

    Print("tap", taps);
    Print("hold", holds);
    std::printf("missed %d\n", missed);
    std::fflush(stdout);
    // Leaves without unloading: nothing is saved, and the engine's teardown
    // is no part of what is measured.
    std::_Exit(0);
}
