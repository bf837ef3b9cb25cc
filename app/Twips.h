#pragma once

class QWidget;

// Twips (1/1440 inch) per pixel of the screen a window is on (or of the
// primary screen), from its logical DPI: 15 at 96 DPI.
double TwipsPerPixelX(const QWidget *window = nullptr);
double TwipsPerPixelY(const QWidget *window = nullptr);

// Outer (frame) size of a window in twips, and setting it.
int OuterWidthTwips(const QWidget *window);
int OuterHeightTwips(const QWidget *window);
void SetOuterSizeTwips(QWidget *window, int widthTwips, int heightTwips);
// Sets the window's outer size and centres it on its screen.
void CentreWithOuterSizeTwips(QWidget *window, int widthTwips, int heightTwips);
