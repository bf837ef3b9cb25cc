#include "browser/LocalPages.h"

#include <QDir>
#include <QFileInfo>

#include "app/Log.h"

namespace {

using Type = QWebEngineUrlRequestInfo::ResourceType;

bool IsLocal(const QUrl &url) { return url.scheme() == QLatin1String("file"); }

// Whether `path` is `folder` or lies below it, by the paths' text (the
// engine hands over clean absolute paths; ".." never survives in them).
bool Within(const QString &path, const QString &folder) {
    const QString base = folder.endsWith('/') ? folder : folder + '/';
    return path.startsWith(base);
}

bool IsWebPage(const QString &path) {
    static const QStringList kinds{QStringLiteral("htm"), QStringLiteral("html"),
                                   QStringLiteral("xhtml"), QStringLiteral("shtml")};
    return kinds.contains(QFileInfo(path).suffix().toLower());
}

}  // namespace

bool LocalPageMayLoad(Type type, const QUrl &url, const QUrl &initiator, const QUrl &firstParty) {
    const bool byLocalPage = IsLocal(initiator);
    // A top-level load no document asked for is the person's own.
    if (type == Type::ResourceTypeMainFrame && !byLocalPage) return true;
    if (!byLocalPage && !IsLocal(firstParty)) return true;
    if (!IsLocal(url) || !IsLocal(firstParty) || !url.host().isEmpty()) return false;
    const QString path = QDir::cleanPath(url.path());
    const QString folder = QFileInfo(QDir::cleanPath(firstParty.path())).path();
    if (!Within(path, folder)) return false;
    switch (type) {
        case Type::ResourceTypeImage:
        case Type::ResourceTypeStylesheet:
        case Type::ResourceTypeScript:
        case Type::ResourceTypeFontResource:
        case Type::ResourceTypeMedia:
        case Type::ResourceTypeFavicon:
            return true;
        case Type::ResourceTypeMainFrame:
        case Type::ResourceTypeSubFrame:
            return IsWebPage(path);
        default:
            return false;
    }
}

bool PageMayOpenWindowOn(const QUrl &opener, const QUrl &url) {
    if (IsLocal(opener)) return LocalPageMayLoad(Type::ResourceTypeMainFrame, url, opener, opener);
    return !IsLocal(url);
}

void LocalPageGuard::interceptRequest(QWebEngineUrlRequestInfo &info) {
    if (LocalPageMayLoad(info.resourceType(), info.requestUrl(), info.initiator(),
                         info.firstPartyUrl()))
        return;
    qCWarning(WebvaneLog) << "local page's request refused:" << info.resourceType()
                          << info.requestUrl().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    info.block(true);
}
