#pragma once

#include <QtGlobal>
#include <array>

// The notification-icon record: the first-version shell layout, kept so the
// add and remove operations fill the same fields in the same way.
struct TrayIconData {
    static constexpr int TipLength = 64;

    qint32 cbSize = 0;
    quintptr hWnd = 0;
    qint32 uID = 0;
    qint32 uFlags = 0;
    qint32 uCallbackMessage = 0;
    quintptr hIcon = 0;
    std::array<char, TipLength> szTip{};
};
