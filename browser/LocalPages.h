#pragma once

#include <QUrl>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

// Keeps a local (file:) page to itself: it reaches no network by any
// channel, and of the person's files it loads only what it shows.
//
// A request counts as a local page's when a file: document made it, or when
// it comes from a window that shows a local page; the loads the person
// starts (an address typed, File > Open, Back, Refresh) are never held back.
// Such a request may only load
//  - a picture, style sheet, script, font, media file or icon that lies in
//    the folder of the window's page or below it, as a saved page keeps its
//    parts beside it;
//  - into a frame or a window, a web page (.htm, .html, .xhtml, .shtml) from
//    there.
// Nothing else: no web address (WebSocket included), no fetch or
// XMLHttpRequest, no worker, plug-in object or prefetch, and nothing from a
// window whose own page is not local (a popup it opened), since that window
// has no folder of its own.
bool LocalPageMayLoad(QWebEngineUrlRequestInfo::ResourceType type, const QUrl &url,
                      const QUrl &initiator, const QUrl &firstParty);

// Whether a window that a page at `opener` asks for may show `url`: a web
// page never opens a local file, a local page only what it may frame (never
// a web address).
bool PageMayOpenWindowOn(const QUrl &opener, const QUrl &url);

// A script for every document of the profile that takes from a local page,
// its frames and the windows it opens, before any script of the page runs,
// the connections no request passes through: WebRTC and WebTransport. The
// other pages keep them.
QWebEngineScript LocalPageChannelGuard();

// Applies LocalPageMayLoad to every request of the profile it is set on.
class LocalPageGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};
