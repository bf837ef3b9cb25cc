// The floor of starting a web view: a bare QWebEngineView that loads
// about:blank and takes the page's title as its window title.
#include <unistd.h>

#include <QApplication>
#include <QWebEngineView>

int main(int argc, char **argv) {
    // Chromium refuses to run as root with its sandbox on.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QWebEngineView view;
    view.setWindowTitle(QStringLiteral("floor"));
    QObject::connect(&view, &QWebEngineView::titleChanged, &view, &QWidget::setWindowTitle);
    view.resize(632, 453);
    view.load(QUrl(QStringLiteral("about:blank")));
    view.show();
    return QApplication::exec();
}
