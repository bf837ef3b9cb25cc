#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <csignal>

// A test's own files: what is at a path, given or read back as bytes, with
// two stand-ins for tables of cases.
inline const QByteArray NoFile = "<no file>";
inline const QByteArray Directory = "<directory>";
inline const QByteArray Fifo = "<fifo>";

// Puts `content` at `path` in place of whatever was there: a file with those
// bytes, a directory (Directory), a FIFO (Fifo) or nothing (NoFile).
inline bool PlaceFile(const QString &path, const QByteArray &content) {
    QFileInfo(path).isDir() ? void(QDir(path).removeRecursively()) : void(QFile::remove(path));
    if (content == NoFile) return true;
    if (content == Directory) return QDir().mkpath(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (content == Fifo) return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// What is at `path`: the file's bytes, Directory, Fifo or NoFile; never
// waits on a FIFO.
inline QByteArray FileContent(const QString &path) {
    if (QFileInfo(path).isDir()) return Directory;
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode))
        return Fifo;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : NoFile;
}

// The user nobody, as whom RunAsOrdinaryUser runs a program under root.
inline constexpr uid_t OrdinaryUid = 65534;

// Sets `process` to run `program` with the rights of an ordinary user, so
// that file modes count also when the tests run as root: there as the user
// nobody, whose rights setpriv takes before the program starts.
inline void RunAsOrdinaryUser(QProcess &process, const QString &program,
                              const QStringList &arguments) {
    if (::geteuid() != 0) {
        process.setProgram(program);
        process.setArguments(arguments);
        return;
    }
    process.setProgram(QStringLiteral("setpriv"));
    process.setArguments(
        QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", program} + arguments);
}

// Runs one of the program's file routines (see filehelper.cpp) as an
// ordinary user: its exit code (0 when the routine succeeded), or -1 when
// it did not run to its end. `output` takes what it printed.
inline int AsOrdinaryUser(const QStringList &arguments, QByteArray *output = nullptr) {
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    RunAsOrdinaryUser(helper, QStringLiteral(WEBVANE_FILEHELPER), arguments);
    helper.start();
    if (!helper.waitForFinished(60000) || helper.exitStatus() != QProcess::NormalExit) return -1;
    if (output) *output = helper.readAllStandardOutput();
    return helper.exitCode();
}

// Runs `step` while no file may grow past `bytes` (a write beyond fails as on
// a full disk), then lifts the limit again. False when the limit could not
// be set.
template <typename Step>
bool WithFileSizeLimit(rlim_t bytes, Step step) {
    struct rlimit saved;
    if (::getrlimit(RLIMIT_FSIZE, &saved) != 0) return false;
    struct rlimit small = saved;
    small.rlim_cur = bytes;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    const bool limited = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    if (limited) step();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    return limited;
}
