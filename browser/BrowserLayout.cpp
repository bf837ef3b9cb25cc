/*
 * Stacks the toolbar, the address bar and the page area of a browser window from top to bottom.
 * ArrangeBrowserWindow sets the widths after a resize, ApplyBarsLayout moves the address bar after
 * a bar comes or goes, and both finish in PlacePageArea, which gives the page the space left or,
 * when PageFillsWindow says so, the whole inner area.
 */
#include "browser/BrowserLayout.h"

#include <QComboBox>
#include <QToolBar>
#include <cmath>

#include "app/Twips.h"
#include "browser/FullScreen.h"
#include "browser/WebBrowser.h"
#include "browser/frmMain.h"

namespace {

// Whole pixels, a half to the even neighbour.
qint32 WholePixels(double value) { return static_cast<qint32>(std::nearbyint(value)); }

void PlacePageArea(frmMain *window) {
    const QWidget *inner = window->innerArea();
    if (PageFillsWindow(window)) {
        window->wbBrowser()->setGeometry(inner->rect());
        return;
    }
    const qint32 top = BarsHeight(window);
    // With bars of 49 and 21 pixels the page starts at 71: an inner height of 600 leaves it 529,
    // while 50 gives -21 and the old height stays.
    const int height = inner->height() - BarsHeight(window);
    // A window shorter than its bars keeps the page area's last height.
    window->wbBrowser()->setGeometry(0, top, inner->width(),
                                     height >= 0 ? height : window->wbBrowser()->height());
}

}  // namespace

qint32 BarsHeightFor(bool toolbarVisible, double toolbarHeight, bool addressBarVisible,
                     double addressBarHeight) {
    qint32 height = 0;
    if (toolbarVisible) height += WholePixels(toolbarHeight);
    if (addressBarVisible) height += WholePixels(addressBarHeight);
    return height + 1;
}

qint32 BarsHeight(const frmMain *window) {
    // isHidden() tells whether the bar itself was hidden; isVisible() would also be false while
    // the window is not yet shown.
    return BarsHeightFor(!window->tToolbar()->isHidden(), window->tToolbar()->height(),
                         !window->cAddress()->isHidden(), window->cAddress()->height());
}

void ApplyBarsLayout(frmMain *window) {
    const int addressTop = window->tToolbar()->isHidden() ? 0 : window->tToolbar()->height();
    window->cAddress()->move(0, addressTop);
    PlacePageArea(window);
}

void ArrangeBrowserWindow(frmMain *window) {
    if (window->isMinimized()) return;
    if (OuterWidthTwips(window) < MinOuterWidthTwips ||
        OuterHeightTwips(window) < MinOuterHeightTwips) {
        // Each side is raised on its own: 6000 by 8000 becomes 7200 by 8000.
        SetOuterSizeTwips(window, std::max(OuterWidthTwips(window), MinOuterWidthTwips),
                          std::max(OuterHeightTwips(window), MinOuterHeightTwips));
    }
    const QWidget *inner = window->innerArea();
    window->tToolbar()->resize(inner->width(), window->tToolbar()->height());
    window->cAddress()->resize(inner->width(), window->cAddress()->height());
    PlacePageArea(window);
}
