#include "tray/TrayIcon.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSystemTrayIcon>
#include <cstring>
#include <memory>
#include <optional>

#include "app/AppState.h"
#include "browser/frmMain.h"
#include "tray/TrayState.h"

namespace {

constexpr qint32 RecordSize = 88;
constexpr qint32 IconId = 1;
constexpr qint32 FlagsMessageIconTip = 7;
constexpr qint32 MouseMoveMessage = 512;

enum class NotifyMessage { Add, Delete };

QHash<QPair<quint32, qint32>, QPointer<QSystemTrayIcon>> &Icons() { return Tray().TrayIcons.icons; }

// The record's handle for `key`, given out the first time it is named.
template <typename Key>
quint32 HandleOf(QHash<Key, quint32> &handles, const Key &key) {
    auto it = handles.constFind(key);
    if (it == handles.constEnd()) it = handles.insert(key, quint32(handles.size()) + 1);
    return *it;
}

// The tip as the record holds it: the text, one NUL, blanks to the end.
void FillTip(TrayIconData &data, const QString &tip) {
    const QByteArray bytes = tip.left(TrayIconData::TipLength - 1).toLatin1();
    data.szTip.fill(' ');
    std::memcpy(data.szTip.data(), bytes.constData(), bytes.size());
    data.szTip[bytes.size()] = '\0';
}

QString TipOf(const TrayIconData &data) {
    const char *end =
        static_cast<const char *>(std::memchr(data.szTip.data(), '\0', data.szTip.size()));
    const qsizetype length = end ? end - data.szTip.data() : data.szTip.size();
    return QString::fromLatin1(data.szTip.data(), length);
}

std::optional<QPoint> &PointerRestingAt() { return Tray().pointerRestingAt; }

// An open tray menu takes every press, also one on the icon, and closes on
// it. A press on one of the icons asks for the menu again, so the menu stays
// open: a double click on the icon then ends with the menu open, as a
// single click does.
class KeepTrayMenuOverIcons : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Hide) PointerRestingAt() = QCursor::pos();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        const auto *menu = static_cast<QWidget *>(watched);
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        if (menu->rect().contains(menu->mapFromGlobal(at))) return false;
        for (const QPointer<QSystemTrayIcon> &icon : std::as_const(Icons()))
            if (icon && icon->geometry().contains(at)) return true;
        return false;
    }
};

// Pops up the tray menu of the window that holds `pictureBox`. Once that
// window is gone the icon has no menu, and activity over it does nothing.
void PopupTrayMenu(const QPointer<QLabel> &pictureBox) {
    if (!pictureBox) return;
    frmMain *window = qobject_cast<frmMain *>(pictureBox->window());
    if (!window) return;
    QMenu *menu = window->Menu("mnuSysTray");
    std::unique_ptr<QObject> &keepOpen = Tray().keepMenuOpen;
    if (!keepOpen) keepOpen = std::make_unique<KeepTrayMenuOverIcons>();
    menu->installEventFilter(keepOpen.get());
    menu->popup(QCursor::pos());
}

// The pointer coming over an icon pops up the tray menu as a click does.
// The window system also reports the pointer coming over the icon when a
// menu closed above it lets go of the pointer, and when the icon appears
// under it; that asks for nothing until the pointer has left the icon.
class PointerOverIcons : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Enter && type != QEvent::Leave) || !watched->isWidgetType())
            return false;
        const auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow()) return false;
        const QRect place(widget->mapToGlobal(QPoint()), widget->size());
        QSystemTrayIcon *over = nullptr;
        for (const QPointer<QSystemTrayIcon> &icon : std::as_const(Icons()))
            if (icon && icon->isVisible() && icon->geometry() == place) over = icon;
        if (!over) return false;
        const QPoint at = QCursor::pos();
        // The icon's window also reports leaving while it is put in place.
        if (type == QEvent::Leave) {
            if (!place.contains(at)) PointerRestingAt().reset();
        } else if (place.contains(at) && PointerRestingAt() != at) {
            emit over->activated(QSystemTrayIcon::Unknown);
        }
        return false;
    }
};

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// Adds or deletes the icon that `data` names by picture box and id. The
// icon belongs to the application object, so it stays when the window of
// the picture box is unloaded.
void NotifyIcon(NotifyMessage message, const TrayIconData &data, QLabel *pictureBox) {
    const QPair<quint32, qint32> key{data.hWnd, data.uID};
    auto &icons = Icons();
    if (message == NotifyMessage::Delete) {
        const QPointer<QSystemTrayIcon> icon = icons.take(key);
        delete icon.data();
        return;
    }
    if (icons.value(key)) return;
    // On Wayland only a notification area on the session bus (a status
    // notifier watcher) shows icons, and Qt takes it only when it is there
    // as the icon is made: without one the program runs without an icon.
    if (OnWayland() && !QSystemTrayIcon::isSystemTrayAvailable()) return;
    auto *icon = new QSystemTrayIcon(QCoreApplication::instance());
    icon->setObjectName(QStringLiteral("trayIcon"));
    icon->setIcon(QIcon(pictureBox->pixmap()));
    icon->setToolTip(TipOf(data));
    QObject::connect(icon, &QSystemTrayIcon::activated, icon,
                     [box = QPointer<QLabel>(pictureBox)] { PopupTrayMenu(box); });
    // There a window may open a menu only above one of its own windows:
    // the notification area is handed the tray menu to show itself, also
    // while every window is hidden.
    if (const auto *window = qobject_cast<frmMain *>(pictureBox->window()); window && OnWayland())
        icon->setContextMenu(window->Menu("mnuSysTray"));
    icons.insert(key, icon);
    PointerRestingAt() = QCursor::pos();
    std::unique_ptr<QObject> &pointerOver = Tray().pointerOverIcons;
    if (!pointerOver) pointerOver = std::make_unique<PointerOverIcons>();
    QCoreApplication::instance()->installEventFilter(pointerOver.get());
    icon->show();
}

}  // namespace

void AddTrayIcon(QLabel *pictureBox, const QString &tip) {
    TrayIconData &data = Tray().trayIconData;
    data.cbSize = RecordSize;
    TrayIconTables &tables = Tray().TrayIcons;
    data.hWnd = HandleOf<const QLabel *>(tables.pictureBoxHandles, pictureBox);
    data.uID = IconId;
    data.uFlags = FlagsMessageIconTip;
    data.uCallbackMessage = MouseMoveMessage;
    data.hIcon = HandleOf(tables.pictureHandles, pictureBox->pixmap().cacheKey());
    FillTip(data, tip);
    NotifyIcon(NotifyMessage::Add, data, pictureBox);
}

bool NotificationAreaShowsIcons() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    if (!OnWayland()) return true;
    for (const QPointer<QSystemTrayIcon> &icon : std::as_const(Icons()))
        if (icon && icon->isVisible()) return true;
    return false;
}

void RemoveTrayIcon(QLabel *pictureBox) {
    TrayIconData &data = Tray().trayIconData;
    data.cbSize = RecordSize;
    data.hWnd = HandleOf<const QLabel *>(Tray().TrayIcons.pictureBoxHandles, pictureBox);
    data.uID = IconId;
    NotifyIcon(NotifyMessage::Delete, data, pictureBox);
}
