#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <initializer_list>

class QWidget;

// Replaces the contents of the file at `path` (made when missing) with
// `parts`, one after the other; a protected file is left as it is. False
// when the file cannot be written.
bool ReplaceFileContents(const QString &path, std::initializer_list<QByteArrayView> parts);

// A captured picture. It owns its pixels: one per device pixel of the
// screen, so a scaled screen gives more pixels than the program's own
// (logical) pixel size says. Copies share the pixels; the last one frees
// them.

class Picture {
public:
    Picture() = default;
    Picture(QImage pixels, QSize size);

    // True for a picture without pixels (a zero or negative size).
    bool isNull() const { return pixels_.isNull(); }
    // The size in the program's pixels, as requested from the capture.
    QSize size() const { return size_; }
    // The pixels, one per device pixel.
    const QImage &pixels() const { return pixels_; }
    // For showing in a widget at one picture pixel per device pixel.
    QPixmap ToPixmap() const;

    // Writes a Windows bitmap file over any file of that name, in place.
    // False when it could not be written whole.
    bool SaveAsBitmap(const QString &path) const;
    // Puts the picture on the clipboard as an image.
    void PutOnClipboard() const;

private:
    QImage pixels_;
    QSize size_;
};

// Copies a rectangle of what the screen shows now. With `window` null the
// origin is the primary screen's top-left corner (the desktop window);
// otherwise it is the window's outer frame corner, or with `clientArea` the
// corner inside the frame. Positions and sizes are in the program's pixels.
// The program's own windows are drawn again first, so that a menu that has
// just closed is not in the picture. Parts of the rectangle off the screen
// come out black; a zero or negative width or height gives an empty picture.
Picture CaptureWindow(const QWidget *window, bool clientArea, int left, int top, int width,
                      int height);
// The whole primary screen.
Picture CaptureScreen();

// The rectangle a drag covers, from the anchor (left, top) over the signed
// distances to the pointer: never a negative size.
QRect CoveredRect(int left, int top, int width, int height);
