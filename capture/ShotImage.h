#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QWidget>

class QMouseEvent;
class SelectionShape;

// The area window's picture: the screen shot at one picture pixel per
// device pixel, drawn from the scroll position, with the selection rectangle
// over it. Qt places widgets in its own pixels, which at a scale are coarser
// than device pixels, so the picture and the rectangle are drawn here, in
// device pixels of the view box, rather than placed as widgets.
class ShotImage : public QWidget {
public:
    explicit ShotImage(QWidget *parent);

    void SetPicture(const QImage &pixels);
    const QImage &Picture() const { return picture_; }
    // The picture's size in device pixels.
    QSize PictureSize() const { return picture_.size(); }
    // Where the picture's corner lies in the view box, in device pixels: at
    // minus the scroll values.
    QPoint PicturePos() const { return picturePos_; }
    void SetPicturePos(const QPoint &pos);
    // The view box's size in device pixels.
    QSize ViewSize() const;
    // The view-box device pixel the pointer was on for a mouse event.
    QPoint DevicePixelOf(const QMouseEvent *event) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class SelectionShape;
    // Where the widget lies in its window in device pixels, and the first
    // whole device pixel at or after it, where the picture is drawn from.
    QPointF DevicePlace() const;
    QPoint DeviceCorner() const;
    QImage picture_;
    QPoint picturePos_;
    const SelectionShape *shape_ = nullptr;
};

// The selection rectangle: a dotted outline, no fill, in view-box device
// pixels, drawn by the picture it lies on.
class SelectionShape : public QObject {
public:
    explicit SelectionShape(ShotImage *image);

    QRect geometry() const { return geometry_; }
    int x() const { return geometry_.x(); }
    int y() const { return geometry_.y(); }
    int width() const { return geometry_.width(); }
    int height() const { return geometry_.height(); }
    bool isHidden() const { return hidden_; }

    void setGeometry(const QRect &geometry);
    void move(int x, int y) { setGeometry(QRect(QPoint(x, y), geometry_.size())); }
    void show();
    void hide();

private:
    ShotImage *image_;
    QRect geometry_;
    bool hidden_ = true;
};
