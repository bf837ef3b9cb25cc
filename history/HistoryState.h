#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "app/Installed.h"

// What the history routines keep for the run; the composition root owns it.
struct HistoryState {
    // The history list as it was last saved or applied. Once the main window
    // is gone, saving writes this list again, never an empty one in its place.
    std::optional<QStringList> LastAddressList;
    // Entries of the history file past what an address list holds, as last
    // read from HistoryTailPath: saving to that file keeps them after the list.
    QString HistoryTailPath;
    QStringList HistoryTail;
};

inline HistoryState &History() { return Installed<HistoryState>::Get(); }
