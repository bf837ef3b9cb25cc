#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

// Runs one of the X tools (xdotool, xprop, xdpyinfo) on the display that
// DISPLAY names. Returns its standard output, trimmed; empty when it failed.
inline QString RunXTool(const QString &tool, const QStringList &arguments, int timeoutMs = 20000) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// Runs xdotool and lets this program's events run meanwhile, for input that
// this program itself receives. True when it succeeded.
inline bool XDoToolWithEvents(const QStringList &arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForStarted()) return false;
    while (tool.state() != QProcess::NotRunning) {
        tool.waitForFinished(5);
        QCoreApplication::processEvents();
    }
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Real input through the X server, and window look-ups, with xdotool.
inline QString XDoTool(const QStringList &arguments, int timeoutMs = 20000) {
    return RunXTool(QStringLiteral("xdotool"), arguments, timeoutMs);
}

// Ids of the visible windows that `criteria` of xdotool search select
// ("--name", pattern; "--pid", id), waiting until at least one exists. A
// window that goes away while xdotool walks the window tree ends the search
// with an X error (as a starting program's short-lived windows do); the
// search then goes on.
inline QStringList WaitForWindowsWith(const QStringList &criteria, int timeoutMs = 20000) {
    const QDeadlineTimer deadline(timeoutMs);
    QString out;
    while (out.isEmpty() && !deadline.hasExpired()) {
        out = XDoTool(QStringList{QStringLiteral("search"), QStringLiteral("--sync"),
                                  QStringLiteral("--onlyvisible")} +
                          criteria,
                      int(deadline.remainingTime()));
    }
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

// Ids of the visible windows whose title matches `pattern` (a regular
// expression), waiting until at least one exists.
inline QStringList WaitForWindows(const QString &pattern, int timeoutMs = 20000) {
    return WaitForWindowsWith({QStringLiteral("--name"), pattern}, timeoutMs);
}

// Activates `window` through the window manager and waits until it holds the
// keyboard focus: the window manager may report it active before it gives it
// the focus, and keys sent in between go elsewhere.
inline bool ActivateWindow(const QString &window, int timeoutMs = 20000) {
    const QDeadlineTimer deadline(timeoutMs);
    XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}, timeoutMs);
    while (XDoTool({QStringLiteral("getwindowfocus")}) != window) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}
