/*
 * Ties each of two dialogs to a pair of actions looked up by name on the main window, so both
 * actions of a pair run the same code.
 */
#include "dialogs/DialogCommands.h"

#include <QAction>

#include "browser/frmMain.h"
#include "dialogs/frmAbout.h"
#include "dialogs/frmOptions.h"

void ConnectDialogCommands(frmMain *window) {
    // With the window as context object, Qt drops the connection when the window is destroyed, so
    // the captured pointer cannot dangle.
    for (QAction *action : {window->Action("mnuOptions"), window->Action("mnuSysTrayOptions")})
        QObject::connect(action, &QAction::triggered, window, [window] {
            HandlerScope scope(window->Handlers());
            ShowOptions();
        });
    for (QAction *action : {window->Action("mnuAbout"), window->Action("mnuSysTrayAbout")})
        QObject::connect(action, &QAction::triggered, window, [window] {
            HandlerScope scope(window->Handlers());
            ShowAbout();
        });
}
