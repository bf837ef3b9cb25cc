#pragma once

#include <QImage>
#include <QRect>

// What the X server's root window holds at `rect`, in device pixels from the
// desktop's corner, read with Xlib on a connection of its own: a reference
// independent of Qt and of the program's capture code. RGB32; a null image
// when the display cannot be opened or the rectangle leaves the desktop.
QImage RootPixels(const QRect &rect);
// The size of the whole desktop (the root window) in device pixels.
QSize RootSize();
// The rectangle on the desktop, in device pixels, of the window manager's
// frame around the X window `window` (the outermost ancestor below the
// root); the window's own rectangle when nothing frames it.
QRect FrameRect(unsigned long window);
