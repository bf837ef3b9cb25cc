/*
 * Converts between twips and pixels by the logical DPI of a window's screen, and sizes windows by
 * their outer frame. The setters turn twips into outer pixels, then take off the frame thickness,
 * because resize expects the inner size. Results hold for the moment of the call: a window framed
 * later, or moved to another screen, can need a new one.
 */
#include "app/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace {

const QScreen *ScreenOf(const QWidget *window) {
    // The result is still null when there is no primary screen, so callers test it.
    const QScreen *screen = window ? window->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// Frame thickness around the inner geometry; before the window manager has
// framed the window it is not known and counts as none.
QSize FrameExtra(const QWidget *window) {
    return window->frameGeometry().size() - window->geometry().size();
}

int ToPixels(int twips, double perPixel) { return static_cast<int>(std::lround(twips / perPixel)); }

}  // namespace

double TwipsPerPixelX(const QWidget *window) {
    const QScreen *screen = ScreenOf(window);
    // At 120 DPI this gives 12.
    return screen ? 1440.0 / screen->logicalDotsPerInchX() : 15.0;
}

double TwipsPerPixelY(const QWidget *window) {
    const QScreen *screen = ScreenOf(window);
    return screen ? 1440.0 / screen->logicalDotsPerInchY() : 15.0;
}

bool HasFrame(const QWidget *window) {
    const QSize extra = FrameExtra(window);
    return extra.width() > 0 || extra.height() > 0;
}

int OuterWidthTwips(const QWidget *window) {
    return static_cast<int>(std::lround(window->frameGeometry().width() * TwipsPerPixelX(window)));
}

int OuterHeightTwips(const QWidget *window) {
    return static_cast<int>(std::lround(window->frameGeometry().height() * TwipsPerPixelY(window)));
}

QSize FittedOuterPixels(const QWidget *window, int widthTwips, int heightTwips) {
    const QSize design(ToPixels(widthTwips, TwipsPerPixelX(window)),
                       ToPixels(heightTwips, TwipsPerPixelY(window)));
    const QScreen *screen = ScreenOf(window);
    // Width and height are limited separately: 1200x900 in a free area of 1024x1000 becomes
    // 1024x900.
    return screen ? design.boundedTo(screen->availableGeometry().size()) : design;
}

QSize SetOuterSizeTwips(QWidget *window, int widthTwips, int heightTwips) {
    const QSize extra = FrameExtra(window);
    // With 4800 twips at 15 per pixel and a frame 8 pixels wide, the inner width is 320 - 8 = 312.
    const QSize inner(ToPixels(widthTwips, TwipsPerPixelX(window)) - extra.width(),
                      ToPixels(heightTwips, TwipsPerPixelY(window)) - extra.height());
    window->resize(inner);
    return inner;
}

void CentreWithOuterSizeTwips(QWidget *window, int widthTwips, int heightTwips) {
    const QSize outer = FittedOuterPixels(window, widthTwips, heightTwips);
    window->resize(outer - FrameExtra(window));
    const QScreen *screen = ScreenOf(window);
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // move places the frame's corner, so the outer size is centred: 800 in 1920 free pixels starts
    // 560 from the area's left edge.
    window->move(available.x() + (available.width() - outer.width()) / 2,
                 available.y() + (available.height() - outer.height()) / 2);
}
