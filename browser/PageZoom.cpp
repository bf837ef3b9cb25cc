/*
 * Keeps one zoom factor per site and moves factors along a fixed row of steps. SetSiteZoom changes
 * the table before it emits Changed, so a page that answers the signal by reading SiteZoom gets
 * the new factor.
 */
#include "browser/PageZoom.h"

#include <QHash>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/Installed.h"

namespace {

constexpr std::array<double, 17> ZoomSteps = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8,
                                              0.9,  1.0,     1.1, 1.25,    1.5,  1.75,
                                              2.0,  2.5,     3.0, 4.0,     5.0};

QHash<QString, double> &SiteZooms() { return Installed<PageZoomState>::Get().zooms; }

}  // namespace

QString ZoomSite(const QUrl &url) {
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (!host.isEmpty()) return host;
    // about:blank gives "about:"; the colon keeps such a key apart from a host of the same name.
    return url.scheme().toLower() + QLatin1Char(':');
}

double SteppedZoom(double factor, int steps) {
    // The step nearest to the factor: a factor between steps (a page's own)
    // moves to the next step in the chosen direction.
    const auto nearest = std::min_element(
        ZoomSteps.begin(), ZoomSteps.end(),
        [&](double a, double b) { return std::abs(a - factor) < std::abs(b - factor); });
    int index = int(nearest - ZoomSteps.begin());
    // For 1.2 the nearest step is 1.25. Zooming in by one first goes back to 1.1 and so lands on
    // 1.25 instead of skipping to 1.5; zooming out goes straight to 1.1.
    if (steps > 0 && *nearest > factor + 1e-9) --index;
    if (steps < 0 && *nearest < factor - 1e-9) ++index;
    index = std::clamp(index + steps, 0, int(ZoomSteps.size()) - 1);
    return ZoomSteps[size_t(index)];
}

double SiteZoom(const QString &site) { return SiteZooms().value(site, 1.0); }

SiteZoomNotifier &SiteZoomNotifier::instance() { return Installed<SiteZoomNotifier>::Get(); }

void SetSiteZoom(const QString &site, double factor) {
    if (std::abs(factor - 1.0) < 1e-9)
        SiteZooms().remove(site);
    else
        SiteZooms().insert(site, factor);
    emit SiteZoomNotifier::instance().Changed(site, factor);
}
