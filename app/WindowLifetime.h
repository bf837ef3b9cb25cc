#pragma once

#include <QObject>

class QWidget;

// Counts the program's loaded windows. A window counts from the moment it is
// tracked until it is destroyed, hidden or not; when the last one goes,
// lastWindowUnloaded is emitted (the program then quits).
class WindowLifetime : public QObject {
    Q_OBJECT
public:
    static WindowLifetime &instance();
    void Track(QWidget *window);
    int LoadedCount() const { return count_; }

signals:
    void lastWindowUnloaded();

private:
    int count_ = 0;
};
