#pragma once

#include <QObject>
#include <QStringList>

class QDBusMessage;

// The copy of the program that runs for this user from one directory, and
// the hand-over of a second start to it, over the session bus. The copy
// holds a bus name made from its directory, so copies in other directories
// (each with its own files) run side by side, and of two started at once in
// one directory the bus lets exactly one hold it.
class RunningCopy : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.webvane.webvane.Instance")
public:
    enum class Start {
        First,       // this process runs the program (also: no session bus)
        HandedOver,  // the running copy took the addresses: end at once
        Failed,      // a copy runs but took nothing: end with an error
    };

    // Claims the name of `programDir` for this process, or hands `addresses`
    // to the copy that holds it.
    static Start ClaimOrHandOver(const QString &programDir, const QStringList &addresses);
    // The bus object of this process once it is the first; nullptr before,
    // and without a session bus.
    static RunningCopy *Instance();
    // The bus name that copies from `programDir` share.
    static QString BusName(const QString &programDir);

public slots:
    // Called over the bus by a second start of this user; a caller of
    // another user is refused.
    Q_SCRIPTABLE void Open(const QStringList &addresses, const QDBusMessage &message);

signals:
    // A second start handed these addresses over (none: show the windows).
    void HandedOver(const QStringList &addresses);

private:
    RunningCopy() = default;
};
