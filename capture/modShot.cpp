#include "capture/modShot.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace {

// Outer top-left corner of a window's frame as the window manager reports
// it. A frame that does not enclose the inner area (a window not yet framed,
// or odd extents) counts as none.
QPoint FrameOrigin(const QWidget *window) {
    const QRect frame = window->frameGeometry();
    const QPoint inner = window->mapToGlobal(QPoint(0, 0));
    if (frame.left() > inner.x() || frame.top() > inner.y()) return inner;
    return frame.topLeft();
}

// Reads the root window at `rect` (program pixels, from the screen's
// corner); what lies off the screen stays black.
Picture GrabRect(const QRect &rect) {
    if (rect.width() <= 0 || rect.height() <= 0) return Picture();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return Picture();
    const QRect onScreen = rect & screen->geometry();
    QPixmap grabbed;
    if (!onScreen.isEmpty()) {
        grabbed =
            screen->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height());
    }
    if (onScreen == rect && !grabbed.isNull()) return Picture(grabbed.toImage(), rect.size());

    const qreal ratio = screen->devicePixelRatio();
    QImage pixels(QSize(std::lround(rect.width() * ratio), std::lround(rect.height() * ratio)),
                  QImage::Format_RGB32);
    pixels.setDevicePixelRatio(ratio);
    pixels.fill(Qt::black);
    if (!grabbed.isNull()) {
        QPainter painter(&pixels);
        painter.drawPixmap(onScreen.topLeft() - rect.topLeft(), grabbed);
    }
    return Picture(pixels, rect.size());
}

}  // namespace

Picture::Picture(QImage pixels, QSize size) : pixels_(std::move(pixels)), size_(size) {}

QPixmap Picture::ToPixmap() const { return QPixmap::fromImage(pixels_); }

bool Picture::SaveAsBitmap(const QString &path) const {
    if (pixels_.isNull()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!pixels_.save(&file, "BMP")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void Picture::PutOnClipboard() const {
    if (pixels_.isNull()) return;
    QGuiApplication::clipboard()->setImage(pixels_);
}

Picture CaptureWindow(const QWidget *window, bool clientArea, int left, int top, int width,
                      int height) {
    QPoint origin(0, 0);
    if (window) origin = clientArea ? window->mapToGlobal(QPoint(0, 0)) : FrameOrigin(window);
    return GrabRect(QRect(origin + QPoint(left, top), QSize(width, height)));
}

Picture CaptureScreen() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return Picture();
    const QSize size = screen->size();
    return CaptureWindow(nullptr, false, 0, 0, size.width(), size.height());
}

QRect CoveredRect(int left, int top, int width, int height) {
    return QRect(left + std::min(width, 0), top + std::min(height, 0), std::abs(width),
                 std::abs(height));
}
