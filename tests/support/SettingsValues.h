#pragma once

#include <QString>

#include "app/AppState.h"

// The five settings of the shared state as one comparable value.
struct SettingsValues {
    QString historyFile;
    bool updateHistory;
    qint32 hotKey;
    qint32 hotKeyStatus;
    qint32 newWindow;
    bool operator==(const SettingsValues &) const = default;
};

inline SettingsValues CurrentSettings() {
    const AppState &app = App();
    return {app.HistoryFile, app.UpdateHistory, app.HotKey, app.HotKeyStatus, app.NewWindow};
}

// What a failed reading leaves, beside the history file name read before.
inline SettingsValues DefaultSettings(const QString &historyFile = QString()) {
    return {historyFile, false, 27, 2, 1};
}
