#include "app/WindowLifetime.h"

#include <QWidget>

WindowLifetime &WindowLifetime::instance() {
    static WindowLifetime lifetime;
    return lifetime;
}

void WindowLifetime::Track(QWidget *window) {
    ++count_;
    connect(window, &QObject::destroyed, this, [this] { Gone(count_); });
}

void WindowLifetime::TrackPopup(QWidget *view) {
    ++popups_;
    connect(view, &QObject::destroyed, this, [this] { Gone(popups_); });
}

void WindowLifetime::Gone(int &counter) {
    --counter;
    if (count_ == 0 && popups_ == 0) emit lastWindowUnloaded();
}
