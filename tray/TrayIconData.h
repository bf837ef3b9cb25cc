#pragma once

#include <QHash>
#include <QPair>
#include <QPointer>
#include <QtGlobal>
#include <array>

class QLabel;
class QSystemTrayIcon;

// The notification-icon record: the first-version shell layout (88 bytes,
// 32-bit fields), kept so the add and remove operations fill the same fields
// in the same way.
struct TrayIconData {
    static constexpr int TipLength = 64;

    qint32 cbSize = 0;
    quint32 hWnd = 0;
    qint32 uID = 0;
    qint32 uFlags = 0;
    qint32 uCallbackMessage = 0;
    quint32 hIcon = 0;
    std::array<char, TipLength> szTip{};
};

static_assert(sizeof(TrayIconData) == 88, "the record keeps its first-version layout");

// The icons shown, by the picture box and id the record names them with,
// and the record's 32-bit handles: numbers given out in turn, one for each
// picture box or picture the record has named.
struct TrayIconTables {
    QHash<QPair<quint32, qint32>, QPointer<QSystemTrayIcon>> icons;
    QHash<const QLabel *, quint32> pictureBoxHandles;
    QHash<qint64, quint32> pictureHandles;
};
