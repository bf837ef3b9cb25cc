#pragma once

#include <QString>
#include <QStringList>

// Takes the addresses out of the command line, after the toolkit has taken
// its own options: every argument after "--", and before it each one that
// does not start with "-". They are removed from argc and argv, so the web
// engine, which reads the command line as its own options, never sees an
// address (a file named "--something" stays an address). A relative path
// of a file that exists in `workingDir` becomes that file's address; any
// other text stays as typed. A script address ("javascript:…") is left out:
// loaded, it would run in whatever page the window shows.
QStringList TakeAddresses(int &argc, char **argv, const QString &workingDir);

// Whether an address from outside the program (its command line, another
// start) runs a script in the page shown rather than loading a page.
bool RunsScript(const QString &address);
