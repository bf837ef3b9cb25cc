#include "capture/modShot.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "app/TextFile.h"
#include "capture/PortalCapture.h"
#include "capture/ScreenGrab.h"

namespace {

// Draws the program's visible windows again, at once. A menu that has just
// closed keeps its pixels on the X screen until the windows below it have
// repainted, which they do only once their expose events are handled, after
// the command the menu ran: drawn now, a capture shows the windows as the
// user sees them, without the menu. Requests reach the server in order, so
// the new pixels are there before the screen is read.
void RedrawProgramWindows() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && !window->isMinimized() && window->windowType() != Qt::Popup)
            window->repaint();
    }
}

// Reads the desktop at `rect` (device pixels from its corner); what lies
// off it stays black.
Picture GrabRect(const QRect &rect) {
    if (rect.width() <= 0 || rect.height() <= 0) return Picture();
    RedrawProgramWindows();
    return Picture(GrabDesktopPixels(rect));
}

void PutLittle16(uchar *to, quint16 value) { qToLittleEndian(value, to); }
void PutLittle32(uchar *to, quint32 value) { qToLittleEndian(value, to); }

// The headers of a Windows bitmap file for `image` (RGB32): the file
// header and the information header, for rows top-down (a negative height)
// at 32 bits a pixel (blue, green, red, and an unused byte left at 255), so
// the pixels follow as they lie in memory. Empty when the picture is too
// large for the format's 32-bit sizes.
QByteArray BitmapHeaders(const QImage &image) {
    constexpr qsizetype fileHeader = 14, infoHeader = 40, headers = fileHeader + infoHeader;
    const qsizetype pixelBytes = image.sizeInBytes();
    if (image.isNull() || headers + pixelBytes > qsizetype(std::numeric_limits<qint32>::max()))
        return QByteArray();
    QByteArray bytes(headers, '\0');
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    p[0] = 'B';
    p[1] = 'M';
    PutLittle32(p + 2, quint32(headers + pixelBytes));
    PutLittle32(p + 10, quint32(headers));
    PutLittle32(p + 14, quint32(infoHeader));
    PutLittle32(p + 18, quint32(image.width()));
    PutLittle32(p + 22, quint32(-image.height()));
    PutLittle16(p + 26, 1);   // planes
    PutLittle16(p + 28, 32);  // bits a pixel; compression 0 is BI_RGB
    PutLittle32(p + 34, quint32(pixelBytes));
    PutLittle32(p + 38, quint32(std::max(image.dotsPerMeterX(), 0)));
    PutLittle32(p + 42, quint32(std::max(image.dotsPerMeterY(), 0)));
    return bytes;
}

}  // namespace

Picture::Picture(QImage pixels) : pixels_(std::move(pixels)) {}

bool Picture::SaveAsBitmap(const QString &path, WriteFailure *failure) const {
    const auto refused = [failure](const char *reason) {
        if (failure) *failure = WriteFailure{0, QString::fromLatin1(reason), false};
        return false;
    };
    if (pixels_.isNull()) return refused("No picture could be taken of the screen");
    QImage rgb = pixels_.convertToFormat(QImage::Format_RGB32);
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    // The file holds each pixel as blue, green, red, unused.
    rgb = std::move(rgb).rgbSwapped().convertToFormat(QImage::Format_RGBX8888);
#endif
    const QByteArray headers = BitmapHeaders(rgb);
    if (headers.isEmpty()) return refused("The picture is too large for a bitmap file");
    const QByteArrayView pixels(reinterpret_cast<const char *>(rgb.constBits()), rgb.sizeInBytes());
    return WriteFileKeepingOld(path, {headers, pixels}, failure) == FileError::None;
}

void Picture::PutOnClipboard() const {
    if (pixels_.isNull()) return;
    QGuiApplication::clipboard()->setImage(pixels_);
}

Picture CaptureWindow(const QWidget *window, bool clientArea, int left, int top, int width,
                      int height) {
    if (CapturesOnWayland(window))
        return CaptureOnWayland(window, clientArea, QRect(left, top, width, height));
    const QPoint origin = window ? WindowCorner(window, clientArea) : DesktopRect().topLeft();
    return GrabRect(QRect(origin + QPoint(left, top), QSize(width, height)));
}

Picture CaptureScreen() {
    const QRect desktop = CaptureDesktopRect();
    return CaptureWindow(nullptr, false, 0, 0, desktop.width(), desktop.height());
}

QSize DeviceSize(const QWidget *window, const QSize &size) {
    return (QSizeF(size) * window->devicePixelRatioF()).toSize();
}

QRect CoveredRect(int left, int top, int width, int height) {
    return QRect(left + std::min(width, 0), top + std::min(height, 0), std::abs(width),
                 std::abs(height));
}
