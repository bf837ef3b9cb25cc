/*
 * Turns pointer positions, drags and sizes into pixel values, builds the Properties text and
 * locates a paint program. A position in twips first becomes a picture coordinate; taking off the
 * scroll value gives a view coordinate, and taking off the press point as well gives a drag
 * distance. Nothing is kept between calls.
 */
#include "capture/AreaShot.h"

#include <QStandardPaths>
#include <QStringList>
#include <cmath>
#include <limits>

QString SignedField(qint32 value) {
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

QString Plain(qint32 value) { return QString::number(value); }

// Floor keeps positions left of or above the picture negative: -1 twip at 15 a pixel gives -1,
// where a bare cast would give 0.
qint32 PictureCoordinate(double twips, double twipsPerPixel) {
    return static_cast<qint32>(std::floor(twips / twipsPerPixel));
}

qint32 ViewCoordinate(qint32 twips, double twipsPerPixel, qint32 scroll) {
    return PictureCoordinate(twips, twipsPerPixel) - scroll;
}

qint32 DragDistance(qint32 pictureCoordinate, qint32 viewStart, qint32 scroll) {
    return pictureCoordinate - viewStart - scroll;
}

QRect SelectionRect(qint32 left, qint32 top, qint32 x, qint32 y) {
    return QRect(std::min(left, x), std::min(top, y), std::abs(x - left), std::abs(y - top));
}

bool SaveAllowed(int shapeWidth, int shapeHeight) { return shapeWidth > 1 && shapeHeight > 1; }

int MinimumPixels(int twips, double twipsPerPixel) {
    // The margin keeps a whole quotient that rounding error put just above
    // it at that whole number.
    return static_cast<int>(std::ceil(twips / twipsPerPixel - 1e-9));
}

// Clamped before the cast, so 40000 gives 32767 instead of wrapping to a negative number.
qint16 ScrollLimit(qint64 value) {
    return static_cast<qint16>(std::clamp<qint64>(value, std::numeric_limits<qint16>::min(),
                                                  std::numeric_limits<qint16>::max()));
}

QString ImagePropertiesText(qint32 width, qint32 height) {
    // Three bytes a pixel, nothing for a header or row padding; a size past
    // 32 bits counts as 0.
    const qint64 product = qint64(width) * height * 3;
    const qint32 size =
        product < std::numeric_limits<qint32>::min() || product > std::numeric_limits<qint32>::max()
            ? 0
            : static_cast<qint32>(product);
    // Rounds down for negative sizes too: -300 bytes give -1, where integer division would give 0.
    const auto kilobytes = static_cast<qint32>(std::floor(size / 1024.0));
    const QString lineBreak = QStringLiteral("\n\r");
    return QStringLiteral("Untitled Bitmap Image") + lineBreak + QStringLiteral("Dimensions: ") +
           Plain(width) + QStringLiteral(" x ") + Plain(height) + QStringLiteral(" pixels") +
           lineBreak + QStringLiteral("Approximate Size: ") + SignedField(kilobytes) +
           QStringLiteral(" KB");
}

QString WindowsPaintProgram(const QString &windir) {
    const QString directory = windir.endsWith(QLatin1Char('\\')) ? windir : windir + '\\';
    return directory + QStringLiteral("pbrush.exe");
}

QString DesktopPaintProgram(const QString &pathVariable) {
    const QStringList directories = pathVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Given an empty list, findExecutable would search the system's own path instead, so an empty
    // variable ends here.
    if (directories.isEmpty()) return QString();
    // The order is the preference: an earlier name in the last directory wins over a later name in
    // the first.
    for (const char *name : {"kolourpaint", "pinta", "mtpaint", "gimp"}) {
        const QString found =
            QStandardPaths::findExecutable(QString::fromLatin1(name), directories);
        if (!found.isEmpty()) return found;
    }
    return QString();
}
