/*
 * Translates between Qt's window state flags and the program's single state number, in both
 * directions.
 */
#include "app/WindowState.h"

#include <QWidget>

qint32 WindowStateOf(const QWidget *window) {
    if (window->isMinimized()) return StateMinimized;
    if (window->isMaximized()) return StateMaximized;
    return StateNormal;
}

void SetWindowStateValue(QWidget *window, qint32 state) {
    // Other flags, such as full screen, survive; a state that is neither minimized nor maximized
    // just clears both bits.
    Qt::WindowStates flags = window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == StateMinimized) flags |= Qt::WindowMinimized;
    if (state == StateMaximized) flags |= Qt::WindowMaximized;
    window->setWindowState(flags);
}
