#pragma once

#include <QString>

// Starts the program: fixes its directory, creates the main window, reads
// the settings and the history, and shows the main window.
void Main();

// The directory of the executable, ending in exactly one path separator.
QString ExecutableDirectory(const QString &applicationDirPath);
