#pragma once

#include <QImage>
#include <QRect>
#include <QString>

class QWidget;
struct WriteFailure;

// A captured picture. It owns its pixels, one per device pixel of the
// screen. Copies share the pixels; the last one frees them.

class Picture {
public:
    Picture() = default;
    explicit Picture(QImage pixels);

    // True for a picture without pixels (a zero or negative size).
    bool isNull() const { return pixels_.isNull(); }
    // The size in device pixels.
    QSize size() const { return pixels_.size(); }
    const QImage &pixels() const { return pixels_; }

    // Writes a Windows bitmap file in place of any file of that name, whole
    // or not at all (WriteFileKeepingOld). False, with the reason in
    // `failure`, when it was not written.
    bool SaveAsBitmap(const QString &path, WriteFailure *failure = nullptr) const;
    // Puts the picture on the clipboard as an image.
    void PutOnClipboard() const;

private:
    QImage pixels_;
};

// Copies a rectangle of what the screen shows now. Positions and sizes are
// screen pixels: device pixels, also where Qt draws the program's windows
// at a scale. With `window` null the origin is the corner of the whole
// desktop, every monitor included (the desktop window); otherwise it is the
// window's outer frame corner, or with `clientArea` the corner inside the
// frame. The program's own windows are drawn again first, so that a menu
// that has just closed is not in the picture. Parts of the rectangle off
// the desktop come out black; a zero or negative width or height gives an
// empty picture.
Picture CaptureWindow(const QWidget *window, bool clientArea, int left, int top, int width,
                      int height);
// The whole desktop, every monitor: so that any of them can be captured.
Picture CaptureScreen();
// A window's size in device pixels, for a size Qt gives in its own pixels.
QSize DeviceSize(const QWidget *window, const QSize &size);

// The rectangle a drag covers, from the anchor (left, top) over the signed
// distances to the pointer: never a negative size.
QRect CoveredRect(int left, int top, int width, int height);
