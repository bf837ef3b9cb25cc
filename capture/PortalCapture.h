#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include "capture/modShot.h"

class QWidget;

// Capture on a Wayland session, where no client may read the screen. The
// screen comes from the desktop portal's Screenshot interface, taken
// without asking the person where the compositor allows that. A window of
// the program is drawn by itself: the compositor keeps its place and its
// frame to itself.

// True where CaptureWindow cannot read the screen itself and
// CaptureOnWayland takes over: on Qt's wayland platform, and for the
// desktop (a null window) on any Wayland session, also through XWayland,
// whose root window holds only the X11 windows.
bool CapturesOnWayland(const QWidget *window);

// The desktop as captures count it: DesktopRect(), but on Qt's wayland
// platform, where the program has no X screen, the screens' layout in
// device pixels at the largest scale among them, as the portal's picture
// has it.
QRect CaptureDesktopRect();

// CaptureWindow where CapturesOnWayland says so: `rect` as CaptureWindow
// takes it, in device pixels from the window's corner (its inner corner
// with `clientArea`), or from the desktop's corner when `window` is null.
// A window gives its own pixels, with what lies outside it black (also the
// frame the compositor draws around it); the screen gives the portal's
// picture. No portal, a refusal or no answer in time gives an empty
// picture.
Picture CaptureOnWayland(const QWidget *window, bool clientArea, const QRect &rect);

// The portal's picture of the whole desktop, one pixel per device pixel,
// or a null image when the portal is missing, refuses or does not answer
// within `timeoutMs`. The file the portal wrote the picture to is deleted.
QImage PortalScreenshot(int timeoutMs);
