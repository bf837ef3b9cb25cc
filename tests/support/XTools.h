#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Real input through the X server, and window look-ups, with xdotool.
// Returns xdotool's standard output, trimmed; empty when it failed.
inline QString XDoTool(const QStringList &arguments, int timeoutMs = 20000) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0) return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// Ids of the visible windows whose title matches `pattern` (a regular
// expression), waiting until at least one exists.
inline QStringList WaitForWindows(const QString &pattern, int timeoutMs = 20000) {
    const QString out =
        XDoTool({QStringLiteral("search"), QStringLiteral("--sync"),
                 QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern},
                timeoutMs);
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}
