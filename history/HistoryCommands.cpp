/*
 * Ties history editing and saving to one main window's signals.
 */
#include "history/HistoryCommands.h"

#include <QAction>

#include "browser/frmMain.h"
#include "history/frmHistory.h"
#include "history/modHistory.h"

void ConnectHistoryCommands(frmMain *window) {
    // As context object, `window` ends the connection when destroyed, so the captured pointer is
    // not used afterwards.
    QObject::connect(window->Action("mnuEditHistory"), &QAction::triggered, window, [window] {
        HandlerScope scope(window->Handlers());
        ShowHistoryEditor();
    });
    QObject::connect(window, &frmMain::Unloading, window, &SaveHistory);
}
