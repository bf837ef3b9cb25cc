#include "browser/ExtraWindows.h"

#include <QComboBox>
#include <QPointer>

#include "app/AppState.h"
#include "app/UiServices.h"
#include "app/WindowState.h"
#include "app/modMain.h"
#include "browser/WebBrowser.h"
#include "browser/frmMain.h"

void OpenExtraWindow(const QComboBox *source, qint32 windowState) {
    AppState &app = App();
    if (app.ExtraWindowCount >= AppState::MaxExtraWindows) {
        Ui().MsgBox(QStringLiteral("No free resources! Restart Webvane!"),
                    QStringLiteral("Webvane: Error"), MsgButtons::Ok);
        return;
    }
    ++app.ExtraWindowCount;
    QPointer<frmMain> window = NewBrowserWindow();
    app.ExtraWindows[app.ExtraWindowCount] = {true, window};
    window->Load();
    const QString address = source->currentText();
    for (int i = 0; i < source->count(); ++i) window->cAddress()->addItem(source->itemText(i));
    // Set after the copy: the first item put into an empty list would
    // otherwise replace the address text.
    window->cAddress()->setEditText(address);
    if (windowState != StateNormal) SetWindowStateValue(window, windowState);
    Ui().DoEvents();
    // The hot key or the tray can unload the window while events run.
    if (!window || window->IsUnloaded()) return;
    window->show();
    window->wbBrowser()->Navigate(address);
}
