#include "capture/modShot.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "capture/ScreenGrab.h"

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
    return Picture(GrabScreenPixels(screen, rect), rect.size());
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

#ifdef Q_OS_UNIX
// Writes every byte of `parts` to `fd`, in order.
bool WriteParts(int fd, std::initializer_list<QByteArrayView> parts) {
    for (const QByteArrayView part : parts) {
        const char *data = part.data();
        qsizetype left = part.size();
        while (left > 0) {
            const ssize_t written = ::write(fd, data, size_t(left));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            data += written;
            left -= written;
        }
    }
    return true;
}
#endif

}  // namespace

bool ReplaceFileContents(const QString &path, std::initializer_list<QByteArrayView> parts) {
    const QFileInfo info(path);
    // A protected file stays as it is, although its directory would let a
    // replacement through.
    if (path.isEmpty() || info.isDir() || (info.exists() && !info.isWritable())) return false;
#ifdef Q_OS_UNIX
    // Written beside the file and renamed over it: a crash or a failed write
    // never leaves a cut file under the name. Unlike QSaveFile it does not
    // wait for the disk: a picture need not outlive a power cut, and that
    // wait costs more than the whole capture.
    const QString absolute = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    const QByteArray target = QFile::encodeName(absolute);
    const QByteArray directory = QFile::encodeName(QFileInfo(absolute).absolutePath());
    struct stat existing;
    const bool replacing = ::stat(target.constData(), &existing) == 0;
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        // A short name, so that any name the directory takes leaves room.
        temp = directory + "/.webvane-" +
               QByteArray::number(QRandomGenerator::global()->generate(), 16);
        // The mode is filtered by the umask as for any new file.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        // A directory that takes no new files: a file the user may write
        // there is written in place.
        if (!replacing || errno == EEXIST) return false;
        fd = ::open(target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = WriteParts(fd, parts);
        return ::close(fd) == 0 && ok;
    }
    bool ok = !replacing || ::fchmod(fd, existing.st_mode & 07777) == 0;
    ok = ok && WriteParts(fd, parts);
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) ::unlink(temp.constData());
    return ok;
#else
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    for (const QByteArrayView part : parts) {
        if (file.write(part.data(), part.size()) != part.size()) {
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
#endif
}

Picture::Picture(QImage pixels, QSize size) : pixels_(std::move(pixels)), size_(size) {}

QPixmap Picture::ToPixmap() const { return QPixmap::fromImage(pixels_); }

bool Picture::SaveAsBitmap(const QString &path) const {
    if (pixels_.isNull()) return false;
    QImage rgb = pixels_.convertToFormat(QImage::Format_RGB32);
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    // The file holds each pixel as blue, green, red, unused.
    rgb = std::move(rgb).rgbSwapped().convertToFormat(QImage::Format_RGBX8888);
#endif
    const QByteArray headers = BitmapHeaders(rgb);
    if (headers.isEmpty()) return false;
    return ReplaceFileContents(
        path, {headers,
               QByteArrayView(reinterpret_cast<const char *>(rgb.constBits()), rgb.sizeInBytes())});
}

void Picture::PutOnClipboard() const {
    if (pixels_.isNull()) return;
    QGuiApplication::clipboard()->setImage(pixels_);
}

Picture CaptureWindow(const QWidget *window, bool clientArea, int left, int top, int width,
                      int height) {
    QPoint origin;
    if (window) {
        origin = clientArea ? window->mapToGlobal(QPoint(0, 0)) : FrameOrigin(window);
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // The desktop starts at the primary screen's corner, which need not
        // be the corner of the whole virtual desktop.
        origin = screen->geometry().topLeft();
    }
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
