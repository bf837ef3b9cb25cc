#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QUrl;

// The zoom of the pages of a site, kept until the program ends: a page
// zoomed in one window shows at that zoom wherever the site is shown next.

// The site whose zoom an address shares: its host, or for an address
// without one (a local file, about:blank) its scheme.
QString ZoomSite(const QUrl &url);

// The zoom step `steps` steps away from `factor` (a negative count zooms
// out), within the steps browsers offer, 25 % to 500 %.
double SteppedZoom(double factor, int steps);

// The zoom of `site`: 1 until it is set.
double SiteZoom(const QString &site);

// The zooms set in this run, by site; the composition root owns it.
struct PageZoomState {
    QHash<QString, double> zooms;
};

// Tells every page when the zoom of a site changes; the composition root
// owns the one instance.
class SiteZoomNotifier : public QObject {
    Q_OBJECT
public:
    static SiteZoomNotifier &instance();

signals:
    void Changed(const QString &site, double factor);
};

// Sets the zoom of `site` (1 forgets it) and tells every page.
void SetSiteZoom(const QString &site, double factor);
