#pragma once

#include <QtGlobal>

class QWidget;

// Window states as the program counts them.
inline constexpr qint32 StateNormal = 0;
inline constexpr qint32 StateMinimized = 1;
inline constexpr qint32 StateMaximized = 2;

qint32 WindowStateOf(const QWidget *window);
void SetWindowStateValue(QWidget *window, qint32 state);
