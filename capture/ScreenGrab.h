#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

class QWidget;

// Reading the pixels the desktop shows. Everything here counts in device
// pixels of the whole desktop, every monitor included, from its top-left
// corner (the X root window's origin): one picture pixel per pixel of the
// screen, whatever scale Qt draws the program's windows at.

// The whole desktop; empty when the screen cannot be read.
QRect DesktopRect();

// The one place that reads the screen: an RGB32 image of `rect`, with what
// lies off the desktop black. A null image when `rect` is empty or the
// screen cannot be read.
QImage GrabDesktopPixels(const QRect &rect);

// One read of the X root window into a shared memory segment (the MIT-SHM
// extension). A null image when the program does not run on X11, the server
// lacks the extension or cannot share memory with us (a remote display), or
// the screen's pixels are not 32-bit true colour.
QImage GrabThroughSharedMemory(const QRect &rect);
// One core GetImage read of the X root window: for any X server, also a
// remote one. Null where the pixels are not 32-bit true colour.
QImage GrabThroughGetImage(const QRect &rect);

// The desktop position of a top-level window: the outer corner of the
// frame the window manager drew around it, or with `clientArea` the corner
// inside that frame. Without a frame both are the inner corner.
QPoint WindowCorner(const QWidget *window, bool clientArea);

// Waits, at most `timeoutMs`, until a top-level window the program has
// hidden has left the screen with its frame: the window manager takes the
// frame away a moment later, and until then it covers what lies below.
void WaitUntilOffScreen(const QWidget *window, int timeoutMs);
