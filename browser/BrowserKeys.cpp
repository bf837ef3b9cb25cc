/*
 * Gives browser windows their navigation and zoom controls by two routes. Keys become QShortcut
 * objects owned by each window, while mouse buttons and Ctrl+wheel go through one event filter on
 * the application, which works out from the widget that gets the event which window is meant. Both
 * end in calls on that window's wbBrowser(), and both do nothing once the window reports
 * IsUnloaded().
 */
#include "browser/BrowserKeys.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QWheelEvent>

#include "app/Installed.h"
#include "browser/WebBrowser.h"
#include "browser/frmMain.h"

namespace {

// The mouse's back and forward buttons and Ctrl+wheel, seen for every
// browser window before the widget under the pointer (the page's own view
// included) takes them.
class BrowserMouseFilter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick && type != QEvent::Wheel)
            return false;
        // An application filter also sees events sent to objects that are not widgets; the cast
        // gives null for those and they pass on untouched.
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *window = widget ? qobject_cast<frmMain *>(widget->window()) : nullptr;
        if (!window || window->IsUnloaded()) return false;
        if (type == QEvent::Wheel) return Wheel(window, widget, static_cast<QWheelEvent *>(event));
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button != Qt::BackButton && button != Qt::ForwardButton) return false;
        // The press goes; its release and double click go nowhere else.
        if (type == QEvent::MouseButtonPress) {
            if (button == Qt::BackButton)
                window->wbBrowser()->GoBack();
            else
                window->wbBrowser()->GoForward();
        }
        return true;
    }

private:
    bool Wheel(frmMain *window, QWidget *widget, QWheelEvent *wheel) {
        if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
        // Ctrl+wheel over the bars is left to them; only widgets inside the page area zoom.
        if (!window->wbBrowser()->isAncestorOf(widget)) return false;
        // A wheel notch is 120; a touchpad sends smaller amounts, a step
        // once they add up to a notch.
        if (window != lastWindow_) pending_ = 0;
        lastWindow_ = window;
        pending_ += wheel->angleDelta().y();
        // The division cuts toward zero and the rest keeps its sign: 50 + 50 + 50 makes 150, one
        // step with 30 left over, and -150 gives -1 with -30 left. The event is consumed even when
        // no step is due, so the page does not scroll in the meantime.
        const int steps = pending_ / 120;
        pending_ -= steps * 120;
        if (steps != 0) window->wbBrowser()->ZoomBy(steps);
        return true;
    }

    QPointer<frmMain> lastWindow_;
    int pending_ = 0;
};

void AddShortcuts(frmMain *window, std::initializer_list<const char *> keys,
                  void (*command)(frmMain *)) {
    for (const char *key : keys) {
        auto *shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key)), window);
        // With `window` as the context the connection ends with the window, so the pointer
        // captured here is not used after it.
        QObject::connect(shortcut, &QShortcut::activated, window, [window, command] {
            if (!window->IsUnloaded()) command(window);
        });
    }
}

}  // namespace

void FocusAddress(frmMain *window) {
    QComboBox *address = window->cAddress();
    if (!address->isVisible()) return;
    address->setFocus(Qt::ShortcutFocusReason);
    address->lineEdit()->selectAll();
}

void ConnectBrowserKeys(frmMain *window) {
    QPointer<QObject> &filter = Installed<BrowserServices>::Get().MouseFilter;
    // This runs for each window, but one filter serves them all. qApp owns it, and the QPointer
    // turns null if it goes.
    if (!filter) {
        filter = new BrowserMouseFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
    AddShortcuts(window, {"F5", "Ctrl+R"}, [](frmMain *w) { w->wbBrowser()->Refresh(); });
    AddShortcuts(window, {"Alt+Left"}, [](frmMain *w) { w->wbBrowser()->GoBack(); });
    AddShortcuts(window, {"Alt+Right"}, [](frmMain *w) { w->wbBrowser()->GoForward(); });
    AddShortcuts(window, {"Ctrl+L", "Alt+D", "F6"}, &FocusAddress);
    AddShortcuts(window, {"Ctrl++", "Ctrl+="}, [](frmMain *w) { w->wbBrowser()->ZoomBy(1); });
    AddShortcuts(window, {"Ctrl+-"}, [](frmMain *w) { w->wbBrowser()->ZoomBy(-1); });
    AddShortcuts(window, {"Ctrl+0"}, [](frmMain *w) { w->wbBrowser()->ResetZoom(); });
}
