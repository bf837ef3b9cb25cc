/*
 * Asks the X server directly for what is on screen: the pixels of a part of the root window, its
 * size, and the outer rectangle of a window with its frame. Each call opens its own connection and
 * closes it on return, so no state is shared. Failures come back as a null image, size or
 * rectangle.
 */
#include "tests/support/RootPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display *)>;

DisplayPtr OpenDisplay() { return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay); }

}  // namespace

QImage RootPixels(const QRect &rect) {
    const DisplayPtr display = OpenDisplay();
    if (!display || rect.isEmpty()) return QImage();
    // The rectangle must lie within the screen, or the server answers with a BadMatch error.
    XImage *image = XGetImage(display.get(), DefaultRootWindow(display.get()), rect.x(), rect.y(),
                              unsigned(rect.width()), unsigned(rect.height()), AllPlanes, ZPixmap);
    if (!image) return QImage();
    QImage pixels(rect.size(), QImage::Format_RGB32);
    for (int y = 0; y < rect.height(); ++y) {
        for (int x = 0; x < rect.width(); ++x) {
            // The shifts presume eight bits a channel with red on top: 0x336699 gives 0x33, 0x66
            // and 0x99.
            const unsigned long p = XGetPixel(image, x, y);
            pixels.setPixel(x, y,
                            qRgb(int((p & image->red_mask) >> 16),
                                 int((p & image->green_mask) >> 8), int(p & image->blue_mask)));
        }
    }
    XDestroyImage(image);
    return pixels;
}

QSize RootSize() {
    const DisplayPtr display = OpenDisplay();
    if (!display) return QSize();
    const Screen *screen = DefaultScreenOfDisplay(display.get());
    return QSize(WidthOfScreen(screen), HeightOfScreen(screen));
}

QRect FrameRect(unsigned long window) {
    const DisplayPtr display = OpenDisplay();
    if (!display) return QRect();
    const Window root = DefaultRootWindow(display.get());
    Window outer = window;
    // Climbs to the ancestor directly below the root, which is the frame if the window manager
    // added one; parent is 0 when `window` is the root itself.
    for (;;) {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display.get(), outer, &rootReturn, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (parent == root || parent == 0) break;
        outer = parent;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display.get(), outer, &attributes)) return QRect();
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display.get(), outer, root, 0, 0, &x, &y, &child);
    // The border lies outside the window's own origin.
    const int border = attributes.border_width;
    // With origin 100, width 300 and border 2, the result starts at 98 and is 304 wide.
    return QRect(x - border, y - border, attributes.width + 2 * border,
                 attributes.height + 2 * border);
}
