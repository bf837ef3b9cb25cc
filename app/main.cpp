#include <QApplication>
#include <QIcon>

#include "app/WindowLifetime.h"
#include "app/modMain.h"
#include "browser/WebBrowser.h"

int main(int argc, char **argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Webvane"));
    PrepareWebEngine();
    QApplication application(argc, argv);
    // The program ends when its last window is unloaded and no popup view a
    // page opened is left; a hidden window still counts, so Qt's own rule
    // (last visible window closed) is off.
    QApplication::setQuitOnLastWindowClosed(false);
    // Every window of the program, dialogs and page popups too, shows its icon.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/webvane/icons/webvane.svg")));
    QObject::connect(&WindowLifetime::instance(), &WindowLifetime::lastWindowUnloaded, &application,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    Main();
    return QApplication::exec();
}
