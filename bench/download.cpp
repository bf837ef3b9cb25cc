// Downloads ADDRESS into FILE the way a person does in the program: a page
// sends the file, the save box (answered with FILE) places it, the
// downloads window shows it coming in. Prints the seconds from the request
// to the whole file in its place, the throughput, the share of a core the
// user-interface thread used meanwhile, and the share of a core spent on
// the downloads window's events (its timers, layout and painting). With
// --hidden the downloads window is hidden as soon as it shows.

#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdio>

#include "app/QtUiServices.h"
#include "browser/Downloads.h"
#include "browser/WebBrowser.h"
#include "browser/frmDownloads.h"
#include "root/ProgramState.h"

namespace {

class SaveBoxAnswer : public QtUiServices {
public:
    explicit SaveBoxAnswer(QString path) : path_(std::move(path)) {}
    QString ShowFileDialog(const FileDialogRequest &, QWidget *) override { return path_; }

private:
    QString path_;
};

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Adds up the thread's CPU time spent on the events of the downloads
// window, its widgets and their timers.
class CountingApplication : public QApplication {
public:
    using QApplication::QApplication;
    double windowSeconds = 0;

    bool notify(QObject *receiver, QEvent *event) override {
        const QObject *owner = receiver->isWidgetType() ? receiver : receiver->parent();
        const auto *widget = qobject_cast<const QWidget *>(owner);
        if (!widget || !qobject_cast<const frmDownloads *>(widget->window()))
            return QApplication::notify(receiver, event);
        const double before = ThreadCpuSeconds();
        const bool handled = QApplication::notify(receiver, event);
        windowSeconds += ThreadCpuSeconds() - before;
        return handled;
    }
};

// How long the downloads window is given to show and paint first.
constexpr int ShowingMs = 300;

}  // namespace

int main(int argc, char **argv) {
    PrepareWebEngine();
    CountingApplication application(argc, argv);
    ProgramState state;
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: bench_download ADDRESS FILE [--hidden]\n");
        return 2;
    }
    const bool hidden = arguments.contains(QStringLiteral("--hidden"));
    SaveBoxAnswer ui(QFileInfo(arguments.at(2)).absoluteFilePath());
    SetUiServices(&ui);
    WebBrowser browser;
    browser.resize(800, 600);
    browser.show();
    // The engine is started before the clock.
    QSignalSpy blank(browser.view()->page(), &QWebEnginePage::loadFinished);
    browser.Navigate(QStringLiteral("about:blank"));
    if (!blank.wait(30000)) return 1;

    QElapsedTimer clock;
    double cpuAtStart = 0;
    double firstShowing = 0;
    QElapsedTimer updating;
    int result = 1;
    QTimer placed;
    placed.setInterval(50);
    QObject::connect(&placed, &QTimer::timeout, [&] {
        const QList<Download *> downloads = PlacedDownloads();
        if (downloads.isEmpty()) return;
        placed.stop();
        if (hidden && frmDownloads::Current()) frmDownloads::Current()->hide();
        // The window's updates from here on, once it has shown: its first
        // showing is counted apart.
        QTimer::singleShot(ShowingMs, &application, [&] {
            firstShowing = application.windowSeconds;
            application.windowSeconds = 0;
            updating.start();
        });
        Download *download = downloads.first();
        const auto check = [&, download] {
            if (download->isRunning()) return;
            const double seconds = clock.nsecsElapsed() / 1e9;
            const double cpu = ThreadCpuSeconds() - cpuAtStart;
            if (download->state() == Download::State::Done) {
                const double updatingSeconds =
                    updating.isValid() ? updating.nsecsElapsed() / 1e9 : 0;
                std::printf(
                    "seconds %.3f MB/s %.1f ui-cpu-percent %.2f window-updates-cpu-percent %.3f "
                    "window-showing-ms %.1f\n",
                    seconds, download->receivedBytes() / seconds / 1e6, 100 * cpu / seconds,
                    updatingSeconds > 0 ? 100 * application.windowSeconds / updatingSeconds : -1,
                    1000 * firstShowing);
                result = 0;
            } else {
                std::fprintf(stderr, "download ended: %s\n", qPrintable(download->failure()));
            }
            QCoreApplication::quit();
        };
        QObject::connect(download, &Download::Changed, &application, check);
        check();
    });
    clock.start();
    cpuAtStart = ThreadCpuSeconds();
    application.windowSeconds = 0;
    browser.Navigate(arguments.at(1));
    placed.start();
    QApplication::exec();
    std::fflush(stdout);
    return result;
}
