#include "capture/ShotImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "capture/PointerPixels.h"

ShotImage::ShotImage(QWidget *parent) : QWidget(parent) {}

void ShotImage::SetPicture(const QImage &pixels) {
    picture_ = pixels;
    picture_.setDevicePixelRatio(1);
    update();
}

void ShotImage::SetPicturePos(const QPoint &pos) {
    if (pos == picturePos_) return;
    picturePos_ = pos;
    update();
}

QSize ShotImage::ViewSize() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

QPointF ShotImage::DevicePlace() const {
    return QPointF(mapTo(window(), QPoint())) * devicePixelRatioF();
}

QPoint ShotImage::DeviceCorner() const {
    const QPointF place = DevicePlace();
    return QPoint(static_cast<int>(std::ceil(place.x() - 1e-6)),
                  static_cast<int>(std::ceil(place.y() - 1e-6)));
}

QPoint ShotImage::DevicePixelOf(const QMouseEvent *event) const {
    const qreal ratio = devicePixelRatioF();
    if (const std::optional<QPoint> onWindow = DevicePointerPosition(event, window()))
        return *onWindow - DeviceCorner();
    // An event the server did not send carries only Qt's position.
    const QPointF position = event->position() * ratio;
    return QPoint(static_cast<int>(std::floor(position.x() + 1e-6)),
                  static_cast<int>(std::floor(position.y() + 1e-6)));
}

void ShotImage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    painter.scale(1 / ratio, 1 / ratio);
    // From here on, device pixels from the first whole one at or after the
    // widget's place, which need not be whole at a scale: every picture
    // pixel then falls on one device pixel.
    painter.translate(QPointF(DeviceCorner()) - DevicePlace());
    painter.fillRect(QRect(QPoint(), ViewSize()), palette().window());
    painter.drawImage(picturePos_, picture_);
    if (!shape_ || shape_->isHidden() || shape_->width() == 0 || shape_->height() == 0) return;
    // Black dots on white, so the outline shows on dark screens too.
    const QRect outline = shape_->geometry().adjusted(0, 0, -1, -1);
    painter.setPen(QPen(Qt::white, 0));
    painter.drawRect(outline);
    painter.setPen(QPen(Qt::black, 0, Qt::DotLine));
    painter.drawRect(outline);
}

SelectionShape::SelectionShape(ShotImage *image) : QObject(image), image_(image) {
    image->shape_ = this;
}

void SelectionShape::setGeometry(const QRect &geometry) {
    if (geometry == geometry_) return;
    geometry_ = geometry;
    if (!hidden_) image_->update();
}

void SelectionShape::show() {
    hidden_ = false;
    image_->update();
}

void SelectionShape::hide() {
    hidden_ = true;
    image_->update();
}
