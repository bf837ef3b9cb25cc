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

// The engine runs a document-creation script one task after the document
// has come, so a local page could take a connection's constructor from a
// window it has just made (a frame's first empty document, a popup) before
// the script runs there. The script guards a local page's new windows at
// once, then: whenever the page reaches a frame's window or document, opens
// a window, inserts nodes (a mutation event, synchronous) or the parser
// adds some (an observer, delivered before the next script of the page
// runs). It works only with what it took before any script of the page ran.
QWebEngineScript LocalPageChannelGuard() {
    QWebEngineScript script;
    script.setName(QStringLiteral("webvane-local-channels"));
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(R"js((() => {
  const channels = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'WebTransport'];
  const { apply, deleteProperty, defineProperty, getOwnPropertyDescriptor } = Reflect;
  const [weakHas, weakAdd] = [WeakSet.prototype.has, WeakSet.prototype.add];
  const listen = EventTarget.prototype.addEventListener;
  const local = w => {
    try {
      if (w.location.protocol === 'file:' || w.origin === 'file://') return true;
      const origins = w.location.ancestorOrigins;
      for (let i = 0; i < origins.length; ++i) if (origins[i] === 'file://') return true;
      return !!w.opener && local(w.opener);
    } catch (e) {
      return false;
    }
  };
  if (!local(window)) return;
  // Guarded windows, by their realm's Document (a window made anew gets a
  // new one), and watched documents.
  const guarded = new WeakSet();
  const watched = new WeakSet();
  // This window and the windows it opened, with all their frames.
  const roots = [window];
  const guardAll = () => {
    for (let i = 0; i < roots.length; ++i) walk(roots[i]);
  };
  const walk = w => {
    guard(w);
    for (let i = 0;; ++i) {
      let child;
      try { child = w[i]; } catch (e) { return; }
      if (!child) return;
      walk(child);
    }
  };
  // Each step on its own: a window whose page has run may have replaced
  // what a later step uses. Descriptors and options have no prototype, which
  // the page could have given a say in them.
  const wrap = (target, name, make) => {
    try {
      const old = getOwnPropertyDescriptor(target, name);
      if (old) defineProperty(target, name, make(old));
    } catch (e) {}
  };
  // A frame the parser adds fires its first load at once, also inside a
  // document.write; an observer sees the parser's other insertions before
  // the page's next script runs.
  const watch = (document, w) => {
    try {
      apply(listen, document, ['load', guardAll, true]);
      if (apply(weakHas, watched, [document])) return;
      apply(weakAdd, watched, [document]);
      new w.MutationObserver(guardAll).observe(document, { __proto__: null, childList: true, subtree: true });
    } catch (e) {}
  };
  const frames = ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement'];
  const reaches = ['contentWindow', 'contentDocument'];
  const writes = ['open', 'write', 'writeln'];
  const guard = w => {
    let realm;
    try { realm = w.Document; } catch (e) { return; }
    if (!realm) return;
    watch(w.document, w);
    if (apply(weakHas, guarded, [realm])) return;
    apply(weakAdd, guarded, [realm]);
    for (let i = 0; i < channels.length; ++i) deleteProperty(w, channels[i]);
    for (let i = 0; i < frames.length; ++i)
      for (let j = 0; j < reaches.length; ++j)
        wrap(w[frames[i]] && w[frames[i]].prototype, reaches[j], old => ({ __proto__: null, ...old, get() {
          const reached = apply(old.get, this, []);
          guardAll();
          return reached;
        } }));
    wrap(w, 'open', old => ({ __proto__: null, ...old, value: function open() {
      const opened = apply(old.value, this, arguments);
      if (opened) roots[roots.length] = opened;
      guardAll();
      return opened;
    } }));
    // Opening a document drops its listeners: they come back at once.
    const relisten = () => {
      try { apply(listen, w, ['DOMNodeInserted', guardAll, true]); } catch (e) {}
    };
    // A write into a finished document opens it first, which drops the
    // listeners it has: it is opened here, and watched before the write.
    const reopen = getOwnPropertyDescriptor(realm.prototype, 'open');
    const readyState = getOwnPropertyDescriptor(realm.prototype, 'readyState');
    for (let i = 0; i < writes.length; ++i)
      wrap(realm.prototype, writes[i], old => ({ __proto__: null, ...old, value: { [writes[i]]() {
        if (i > 0 && apply(readyState.get, this, []) === 'complete') apply(reopen.value, this, []);
        watch(this, w);
        const result = apply(old.value, this, arguments);
        watch(this, w);
        relisten();
        guardAll();
        return result;
      } }[writes[i]] }));
    relisten();
  };
  walk(window);
})();)js"));
    return script;
}
