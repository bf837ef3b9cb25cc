#pragma once

#include <QtGlobal>

class frmMain;

// The height the visible bars take, plus one; the page area starts there.
qint32 BarsHeightFor(bool toolbarVisible, double toolbarHeight, bool addressBarVisible,
                     double addressBarHeight);
qint32 BarsHeight(const frmMain *window);

// Lays the window out after one of its bars was shown or hidden.
void ApplyBarsLayout(frmMain *window);
// Lays the window out after its size changed, keeping its minimum size.
void ArrangeBrowserWindow(frmMain *window);

// Minimum outer size of a browser window, in twips.
inline constexpr int MinOuterWidthTwips = 7200;
inline constexpr int MinOuterHeightTwips = 5400;
// Heights of the bars as designed, in pixels.
inline constexpr int ToolbarDesignHeight = 49;
inline constexpr int AddressBarDesignHeight = 21;
