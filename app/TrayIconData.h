#pragma once

#include <QtGlobal>
#include <array>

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
