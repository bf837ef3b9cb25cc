#include "app/HandlerGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

bool HandlerGuard::HoldBack(const QEvent *event) {
    if (event->type() != QEvent::DeferredDelete || depth_ == 0) return false;
    deletePending_ = true;
    return true;
}

void HandlerGuard::Leave() {
    if (--depth_ > 0 || !deletePending_) return;
    // Qt drops a second deferred deletion of an object while other events
    // for it wait, so the held-back one is carried out by the application
    // on its next turn instead.
    const QPointer<QObject> window = window_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, window] {
            if (!window || depth_ > 0) return;
            deletePending_ = false;
            delete window.data();
        },
        Qt::QueuedConnection);
}
