// Saves a full history list of realistic addresses from the main window
// again and again, and writes the same bytes in one call for comparison:
// once through WriteFileAtomically (the same atomic replacement) and once with a plain
// QFile (no flush to disk, no replacement). Prints the median of each.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/AppState.h"
#include "app/TextFile.h"
#include "browser/Navigation.h"
#include "browser/WebBrowser.h"
#include "browser/WindowRegistry.h"
#include "browser/frmMain.h"
#include "history/modHistory.h"
#include "root/ProgramState.h"
#include "root/modMain.h"

namespace {

// The index alone decides each address, so every run saves the same list. Entry 15 gets hosts[7],
// paths[1] and the number 118785 and, being divisible by both 3 and 5, a query and a fragment.
QStringList RealisticAddresses(int count) {
    static const char *const hosts[] = {
        "www.example.org",  "news.example.com", "docs.example.net", "shop.example.co.uk",
        "forum.example.de", "mail.example.com", "blog.example.io",  "wiki.example.org"};
    static const char *const paths[] = {"articles",       "product", "questions",
                                        "2023/11/post",   "search",  "users/profile",
                                        "category/books", "watch"};
    QStringList addresses;
    addresses.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The product is computed in int, so i may not exceed 271181.
        QString address = QStringLiteral("https://%1/%2/%3")
                              .arg(QLatin1String(hosts[i % 8]), QLatin1String(paths[(i / 8) % 8]))
                              .arg(i * 7919 % 1000003);
        if (i % 3 == 0) address += QStringLiteral("?id=%1&ref=home").arg(i);
        if (i % 5 == 0) address += QStringLiteral("#section-%1").arg(i % 17);
        addresses << address;
    }
    return addresses;
}

// Calls work runs + 1 times, the first untimed. Needs runs of at least 1, since the middle element
// is read without a check: 31 runs give the 16th smallest time, an even number the upper of the
// two middle ones.
double MedianMs(int runs, const std::function<void()> &work) {
    work();  // warm-up
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    PrepareWebEngine();
    QApplication application(argc, argv);
    ProgramState state;
    QTemporaryDir dir;
    AppState &app = App();
    // Keeps the benchmark's files in a temporary directory that is deleted when dir goes out of
    // scope. The path ends in a slash, as ExecutableDirectory leaves it.
    app.AppPath = dir.path() + QLatin1Char('/');
    app.HistoryFile = QStringLiteral("history.txt");
    WindowRegistry &registry = Registry();
    registry.MainWindow = NewBrowserWindow();
    registry.MainWindow->cAddress()->addItems(RealisticAddresses(MaxAddressListEntries));

    // Built before any timing, so the two comparison runs measure the writing alone.
    QByteArray bytes = QByteArray(HistoryHeader) + "\r\n";
    for (const QString &entry : AddressListEntries(registry.MainWindow->cAddress()))
        bytes += EncodeText(entry) + "\r\n";
    const QString path = HistoryFilePath();
    // The runs below replace a history file, as every save but the first does.
    CreateEmptyHistoryFile();

    // Zero, a negative number or text that is no number gives one run, which MedianMs needs.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 31;
    const double save = MedianMs(runs, SaveHistory);
    const double atomic = MedianMs(runs, [&] { WriteFileAtomically(path, bytes); });
    const double plain = MedianMs(runs, [&] {
        // The file closes as the lambda ends, so flushing Qt's own buffer falls within the
        // measured time.
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    });
    std::printf("entries %d bytes %lld\n",
                int(AddressListEntries(registry.MainWindow->cAddress()).size()),
                static_cast<long long>(bytes.size()));
    std::printf("SaveHistory        median %.2f ms\n", save);
    // The ratio tells how many times as long SaveHistory takes: 6 ms against 4 ms prints 1.50.
    std::printf("one atomic write    median %.2f ms  (SaveHistory / it = %.2f)\n", atomic,
                save / atomic);
    std::printf("one QFile write     median %.2f ms  (SaveHistory / it = %.2f)\n", plain,
                save / plain);
    // The window has to go while the application object still exists, as Qt requires of widgets.
    delete registry.MainWindow.data();
    return 0;
}
