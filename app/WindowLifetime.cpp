/*
 * Ties each tracked widget's destroyed signal to a decrement of its own counter, so callers need
 * not untrack.
 */
#include "app/WindowLifetime.h"

#include <QWidget>

#include "app/Installed.h"

WindowLifetime &WindowLifetime::instance() { return Installed<WindowLifetime>::Get(); }

void WindowLifetime::Track(QWidget *window) {
    ++count_;
    connect(window, &QObject::destroyed, this, [this] { Gone(count_); });
}

void WindowLifetime::TrackPopup(QWidget *view) {
    ++popups_;
    connect(view, &QObject::destroyed, this, [this] { Gone(popups_); });
}

void WindowLifetime::Gone(int &counter) {
    // Lowered before the test, so the last widget finds both at zero.
    --counter;
    if (count_ == 0 && popups_ == 0) emit lastWindowUnloaded();
}
