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
    XImage *image = XGetImage(display.get(), DefaultRootWindow(display.get()), rect.x(), rect.y(),
                              unsigned(rect.width()), unsigned(rect.height()), AllPlanes, ZPixmap);
    if (!image) return QImage();
    QImage pixels(rect.size(), QImage::Format_RGB32);
    for (int y = 0; y < rect.height(); ++y) {
        for (int x = 0; x < rect.width(); ++x) {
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
