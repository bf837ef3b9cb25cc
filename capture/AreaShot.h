#pragma once

#include <QRect>
#include <QString>

// The rules of the area shot window as plain values.

// A number after a read-out's label: a blank before a number that is not
// negative, a minus sign before one that is ("Width:  1024").
QString SignedField(qint32 value);
// The digits, with a minus sign before a negative number.
QString Plain(qint32 value);

// The picture column (or row) of a pointer position in twips: the position
// over the twips per pixel, rounded towards minus infinity.
qint32 PictureCoordinate(double twips, double twipsPerPixel);
// The view-box column (or row) of a pointer position already cut to whole
// twips: its picture coordinate less the scroll value of its direction.
qint32 ViewCoordinate(qint32 twips, double twipsPerPixel, qint32 scroll);
// The signed distance of a drag: the pointer's picture coordinate less the
// press point in view pixels and the scroll value now.
qint32 DragDistance(qint32 pictureCoordinate, qint32 viewStart, qint32 scroll);
// The rectangle drawn for a drag in view pixels, from the press point
// (left, top) to the pointer (x, y), whichever way the drag went.
QRect SelectionRect(qint32 left, qint32 top, qint32 x, qint32 y);
// Save is offered for a drawn rectangle wider and higher than one pixel.
bool SaveAllowed(int shapeWidth, int shapeHeight);
// The fewest whole pixels that span at least `twips`.
int MinimumPixels(int twips, double twipsPerPixel);
// A scroll bar limit: the value taken to the nearest 16-bit integer.
qint16 ScrollLimit(qint64 value);

// The text of the Properties box for a selection of the given signed size.
QString ImagePropertiesText(qint32 width, qint32 height);

// The paint program on Windows: "pbrush.exe" in the Windows directory.
QString WindowsPaintProgram(const QString &windir);
// Elsewhere, the first desktop paint program found on the search path
// (`pathVariable`, directories separated by ':'); empty when none is.
QString DesktopPaintProgram(const QString &pathVariable);
