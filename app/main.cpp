#include <QApplication>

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
    QObject::connect(&WindowLifetime::instance(), &WindowLifetime::lastWindowUnloaded, &application,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    Main();
    return QApplication::exec();
}
