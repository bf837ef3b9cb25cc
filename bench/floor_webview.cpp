// The floor of starting a web view: a bare QWebEngineView that loads
// about:blank and takes the page's title as its window title:
// floor_webview [persistent]
// With "persistent" its page uses a named, persistent profile (cookies and
// cache on disk, as the program's own), else the default one, which keeps
// nothing.
#include <unistd.h>

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstring>

int main(int argc, char **argv) {
    // Chromium refuses to run as root with its sandbox on.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const bool persistent = argc > 1 && std::strcmp(argv[1], "persistent") == 0;
    QWebEngineView view;
    if (persistent) {
        auto *profile = new QWebEngineProfile(QStringLiteral("floor"), &application);
        view.setPage(new QWebEnginePage(profile, &view));
    }
    view.setWindowTitle(QStringLiteral("floor"));
    QObject::connect(&view, &QWebEngineView::titleChanged, &view, &QWidget::setWindowTitle);
    view.resize(632, 453);
    view.load(QUrl(QStringLiteral("about:blank")));
    view.show();
    // The view and its page go before the application and its profile.
    return QApplication::exec();
}
