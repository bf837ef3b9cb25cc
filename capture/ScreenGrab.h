#pragma once

#include <QImage>
#include <QRect>

class QScreen;

// Reading the pixels the screen shows. Each function takes a rectangle in
// the program's pixels from the corner of `screen`'s desktop and gives an
// RGB32 image of the requested size at one pixel per device pixel, with what
// lies off the screen black. The rectangle must not be empty.

// The fastest way there is: the shared-memory read on X11, else through Qt.
QImage GrabScreenPixels(QScreen *screen, const QRect &rect);

// One read of the X root window into a shared memory segment (the MIT-SHM
// extension). A null image when the program does not run on X11, the server
// lacks the extension or cannot share memory with us (a remote display), or
// the screen's pixels are not 32-bit true colour.
QImage GrabThroughSharedMemory(const QScreen *screen, const QRect &rect);

// Qt's own grab of the root window: works wherever Qt can read the screen.
QImage GrabThroughQt(QScreen *screen, const QRect &rect);
