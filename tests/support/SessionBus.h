#pragma once

#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "tests/support/Files.h"

// A session bus of the test's own: a dbus-daemon listening in a temporary
// directory, ended with the object. Programs started with Environment() use
// it, and no other test's or user's bus. A bus for the ordinary user of
// RunAsOrdinaryUser takes only that user's programs.
class SessionBus {
public:
    enum class User { This, Ordinary };
    // `config`: a bus configuration file of its own instead of the session
    // bus's standard one.
    explicit SessionBus(User user = User::This, const QString &config = QString()) {
        if (!dir_.isValid()) return;
        if (user == User::Ordinary && ::geteuid() == 0 &&
            ::chown(qPrintable(dir_.path()), OrdinaryUid, OrdinaryUid) != 0)
            return;
        const QStringList arguments{config.isEmpty() ? "--session" : "--config-file=" + config,
                                    "--nofork", "--print-address",
                                    "--address=unix:path=" + dir_.filePath(QStringLiteral("bus"))};
        if (user == User::Ordinary) {
            RunAsOrdinaryUser(daemon_, QStringLiteral("dbus-daemon"), arguments);
        } else {
            daemon_.setProgram(QStringLiteral("dbus-daemon"));
            daemon_.setArguments(arguments);
        }
        daemon_.start();
        if (!daemon_.waitForStarted() || !daemon_.waitForReadyRead(20000)) return;
        address_ = QString::fromLocal8Bit(daemon_.readLine()).trimmed();
    }
    ~SessionBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    bool IsRunning() const { return !address_.isEmpty(); }
    QString Address() const { return address_; }

    // `environment` with this bus as the session bus.
    QProcessEnvironment Environment(
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) const {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        return environment;
    }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};
