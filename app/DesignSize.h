#pragma once

class QWidget;

// Gives a fixed-size window the outer size `widthTwips` × `heightTwips`,
// centred on its screen. The frame's thickness is known only once the
// window manager has framed the window, so the inner size is set again then.
void FixOuterSizeTwips(QWidget *window, int widthTwips, int heightTwips);
