#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;

// The history file: AppPath + HistoryFile, a header line and then one
// address per line. The main window's address list is the history; these
// routines read it from the file and write it back, and report every
// problem with the file in a message box.

inline constexpr char HistoryHeader[] = "[Webvane History]";

enum class HistoryProbe {
    Missing,  // no length can be taken, or the file cannot be opened
    Foreign,  // the file has content whose first field is not the header
    Usable,   // the file is empty, or begins with the header
};

QString HistoryFilePath();

// Fills the main window's address list from the history file.
void LoadHistory();

// Replaces the entries of `list` with those of the history file, at most
// MaxAddressListEntries. An empty name, which names no file, leaves the
// list alone.
void ReadHistoryFile(QComboBox *list);
void ReadHistoryFile(QListWidget *list);

// Writes the history list to the history file, replacing it atomically,
// unless the file is of another kind; without a question while nobody is
// there to answer (Unattended). A failure is told.
void SaveHistory();

// Whether the history file may be written; never changes it.
HistoryProbe ProbeHistoryFile();

// Replaces the history file with one holding only the header line; the
// error number, or FileError::None. A failure is told (TellNotSaved).
int CreateEmptyHistoryFile();

// The entries of an address list, first to last.
QStringList AddressListEntries(const QComboBox *list);
// Makes `entries` the history list: the main window's address list, or the
// kept copy once the main window is gone. The address text stays as it is.
void ReplaceHistoryList(const QStringList &entries);

// The message for a history file of another kind (Yes and No; the answer
// means nothing).
void ShowForeignHistoryFileMessage();
// Asks whether a history file that does not exist is to be created; true
// for Yes.
bool AskCreateHistoryFile();
