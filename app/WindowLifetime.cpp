#include "app/WindowLifetime.h"

#include <QWidget>

WindowLifetime &WindowLifetime::instance() {
    static WindowLifetime lifetime;
    return lifetime;
}

void WindowLifetime::Track(QWidget *window) {
    ++count_;
    connect(window, &QObject::destroyed, this, [this] {
        if (--count_ == 0) emit lastWindowUnloaded();
    });
}
