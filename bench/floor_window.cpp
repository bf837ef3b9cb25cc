// The floor of an idle browser window: COUNT Qt windows of the browser
// window's shape (a menu bar, a toolbar of eight buttons, a focused editable
// combo box above a web view on about:blank, at the design size), and
// nothing else: floor_window [COUNT]
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<QMainWindow> MakeWindow(int index) {
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QStringLiteral("floor %1").arg(index));
    for (const char *menu : {"File", "Edit", "View", "Tools", "Window", "Help"})
        window->menuBar()->addMenu(QString::fromLatin1(menu))->addAction(QStringLiteral("Item"));
    auto *toolbar = window->addToolBar(QStringLiteral("Buttons"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const char *button :
         {"Back", "Forward", "Stop", "Refresh", "Home", "Search", "History", "Print"})
        toolbar->addAction(QString::fromLatin1(button));
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *address = new QComboBox;
    address->setEditable(true);
    address->setEditText(QStringLiteral("about:blank"));
    layout->addWidget(address);
    auto *view = new QWebEngineView;
    layout->addWidget(view, 1);
    window->setCentralWidget(inner);
    view->load(QUrl(QStringLiteral("about:blank")));
    window->resize(632, 430);
    address->setFocus();
    return window;
}

}  // namespace

int main(int argc, char **argv) {
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    std::vector<std::unique_ptr<QMainWindow>> windows;
    for (int i = 0; i < count; ++i) {
        windows.push_back(MakeWindow(i + 1));
        windows.back()->show();
    }
    windows.front()->activateWindow();
    return QApplication::exec();
}
