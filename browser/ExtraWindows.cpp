#include "browser/ExtraWindows.h"

#include <QComboBox>
#include <QPointer>

#include "app/UiServices.h"
#include "app/WindowState.h"
#include "browser/WebBrowser.h"
#include "browser/WindowRegistry.h"
#include "browser/frmMain.h"

void OpenExtraWindow(const QComboBox *source, qint32 windowState) {
    OpenExtraWindow(source, windowState, source->currentText());
}

void OpenExtraWindow(const QComboBox *source, qint32 windowState, const QString &address) {
    WindowRegistry &registry = Registry();
    if (registry.ExtraWindowCount >= WindowRegistry::MaxExtraWindows) {
        Ui().MsgBox(QStringLiteral("No free resources! Restart Webvane!"),
                    QStringLiteral("Webvane: Error"), MsgButtons::Ok);
        return;
    }
    ++registry.ExtraWindowCount;
    QPointer<frmMain> window = registry.MakeWindow();
    registry.ExtraWindows[registry.ExtraWindowCount] = {true, window};
    window->Load();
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
