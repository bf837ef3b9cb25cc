#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

// A framed top-level window showing four coloured quadrants, for capture
// tests: what a capture of it must contain is known.
class PatternWindow : public QWidget {
public:
    static inline const QColor TopLeft{255, 0, 0}, TopRight{0, 255, 0}, BottomLeft{0, 0, 255},
        BottomRight{255, 255, 0};

    explicit PatternWindow(const QRect &geometry) {
        setWindowTitle(QStringLiteral("pattern"));
        setGeometry(geometry);
    }

    // The colour the quadrant holding (x, y) of the inner area shows.
    QColor ColourAt(int x, int y) const {
        const bool right = x >= width() / 2, bottom = y >= height() / 2;
        return bottom ? (right ? BottomRight : BottomLeft) : (right ? TopRight : TopLeft);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const int w = width() / 2, h = height() / 2;
        painter.fillRect(0, 0, w, h, TopLeft);
        painter.fillRect(w, 0, width() - w, h, TopRight);
        painter.fillRect(0, h, w, height() - h, BottomLeft);
        painter.fillRect(w, h, width() - w, height() - h, BottomRight);
    }
};

// The colour of a picture pixel, without alpha.
inline QColor PixelColour(const QImage &image, int x, int y) {
    return QColor(image.pixelColor(x, y).rgb());
}
