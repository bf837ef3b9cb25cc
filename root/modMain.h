#pragma once

#include <QString>

class frmMain;

// Starts the program: fixes where its files live, creates the main window,
// reads the settings and the history, shows the main window and loads its
// first page.
void Main();

// Makes a browser window with every feature's commands wired into it. Every
// browser window of the program, main or additional, is made here.
frmMain *NewBrowserWindow();

// The directory of the executable, ending in exactly one path separator.
QString ExecutableDirectory(const QString &applicationDirPath);
