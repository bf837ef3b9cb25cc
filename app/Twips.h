#pragma once

#include <QSize>

class QWidget;

// Twips (1/1440 inch) per pixel of the screen a window is on (or of the
// primary screen), from its logical DPI: 15 at 96 DPI.
double TwipsPerPixelX(const QWidget *window = nullptr);
double TwipsPerPixelY(const QWidget *window = nullptr);

// Whether the window manager has framed the window, so that its frame's
// thickness is known. Before that the outer size counts as the inner size.
bool HasFrame(const QWidget *window);

// Outer (frame) size of a window in twips, and setting it. Setting returns
// the inner size asked for, which the window manager may grant later.
int OuterWidthTwips(const QWidget *window);
int OuterHeightTwips(const QWidget *window);
QSize SetOuterSizeTwips(QWidget *window, int widthTwips, int heightTwips);
// A design outer size in pixels, made to fit the screen the window is on
// where Qt's scale makes it larger than the screen's free area.
QSize FittedOuterPixels(const QWidget *window, int widthTwips, int heightTwips);
// Sets the window's outer size, fitted to its screen, and centres it there:
// its title bar is on the screen.
void CentreWithOuterSizeTwips(QWidget *window, int widthTwips, int heightTwips);
