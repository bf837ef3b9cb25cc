#pragma once

#include <QObject>

class QWidget;

// Counts the program's loaded windows and the popup views its pages have
// opened. A window counts from the moment it is tracked until it is
// destroyed, hidden or not. A popup view is no window of the program (it is
// in no registry and no command visits it) but keeps the program running
// while it is open. When the last of both goes, lastWindowUnloaded is
// emitted (the program then quits). The composition root owns the one
// instance.
class WindowLifetime : public QObject {
    Q_OBJECT
public:
    static WindowLifetime &instance();
    void Track(QWidget *window);
    void TrackPopup(QWidget *view);
    int LoadedCount() const { return count_; }
    int PopupCount() const { return popups_; }

signals:
    void lastWindowUnloaded();

private:
    void Gone(int &counter);

    int count_ = 0;
    int popups_ = 0;
};
