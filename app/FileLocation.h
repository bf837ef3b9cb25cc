#pragma once

#include <QString>

// Whether a new file can be created in `dir`: one is made and removed again
// (unnamed where the file system allows, so that nothing can be left).
bool TakesNewFiles(const QString &dir);

// The user's configuration directory for the program's files,
// $XDG_CONFIG_HOME/Webvane/ (~/.config/Webvane/ by default).
QString ConfigurationDirectory();

// The directory of the settings and history files, ending in "/": the
// executable's directory when it takes new files (a save replaces a file
// through a new one beside it); otherwise the user's configuration
// directory, $XDG_CONFIG_HOME/Webvane (created if missing), unless that
// cannot be made either.
QString FilesDirectory(const QString &executableDir);

// Readies the file `name` in `filesDir` before it is read: removes what
// saves of it cut short by a kill left behind, and, when the files live apart
// from the executable, copies the file of that name that stands beside the
// executable into `filesDir`, unless `filesDir` holds one already. The
// original stays where it is.
void PrepareFile(const QString &executableDir, const QString &filesDir, const QString &name);
