#pragma once

#include <QPoint>
#include <optional>

class QMouseEvent;
class QWidget;

// Where the pointer was, in device pixels from the corner of `window`'s
// inner area, when the X server sent the event Qt made `event` of. Qt hands
// pointer positions over in its own pixels, rounded, which at a scale other
// than 1 cannot name every device pixel; so the server's own positions of
// the latest button and motion events are kept and matched to Qt's events
// by time, kind and place. Empty when there is none for the event (not
// X11, or an event the server did not send).
std::optional<QPoint> DevicePointerPosition(const QMouseEvent *event, const QWidget *window);
// Starts keeping the server's positions; call before the events to match.
void KeepPointerPositions();
