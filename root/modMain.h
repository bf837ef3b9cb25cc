#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class frmMain;

// Starts the program: fixes where its files live, creates the main window,
// reads the settings and the history, shows the main window and loads its
// first page: the first of `addresses`, each further one in a new window.
void Main(const QStringList &addresses = {});

// What a second start hands over: the first address goes to the main
// window, each further one opens as File > New > Window opens a window (its
// limit and message included); with none, the windows come back as the
// tray's Show brings them.
void OpenHandedOver(const QStringList &addresses);

// Makes a browser window with every feature's commands wired into it. Every
// browser window of the program, main or additional, is made here.
frmMain *NewBrowserWindow();

// The directory of the executable, ending in exactly one path separator.
QString ExecutableDirectory(const QString &applicationDirPath);

// Addresses handed over by a second start while the program is still
// starting wait for it; the program's state owns them.
struct HandOvers {
    bool started = false;
    QList<QStringList> waiting;
};
