#pragma once

#include <QCoreApplication>
#include <QMouseEvent>

#include "capture/ShotImage.h"
#include "capture/frmArea.h"

// Mouse input for the area window's picture, sent to it directly.

// Sends a mouse event to the picture at a position in picture pixels.
inline void Mouse(frmArea &area, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                  QPoint at) {
    const QPointF position =
        QPointF(at + area.ShotPicture->PicturePos()) / area.devicePixelRatioF();
    QMouseEvent event(type, position, area.ShotPicture->mapToGlobal(position), button, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(area.ShotPicture, &event);
}

inline void Press(frmArea &area, Qt::MouseButton button, QPoint at) {
    Mouse(area, QEvent::MouseButtonPress, button, button, at);
}
inline void Move(frmArea &area, Qt::MouseButtons held, QPoint at) {
    Mouse(area, QEvent::MouseMove, Qt::NoButton, held, at);
}
inline void Release(frmArea &area, Qt::MouseButton button, QPoint at) {
    Mouse(area, QEvent::MouseButtonRelease, button, Qt::NoButton, at);
}

inline void Drag(frmArea &area, QPoint from, QPoint to) {
    Press(area, Qt::LeftButton, from);
    Move(area, Qt::LeftButton, (from + to) / 2);
    Move(area, Qt::LeftButton, to);
    Release(area, Qt::LeftButton, to);
}
