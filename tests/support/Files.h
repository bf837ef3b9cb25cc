#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <csignal>

// A test's own files: what is at a path, given or read back as bytes, with
// two stand-ins for tables of cases.
inline const QByteArray NoFile = "<no file>";
inline const QByteArray Directory = "<directory>";

// Puts `content` at `path` in place of whatever was there: a file with those
// bytes, a directory (Directory) or nothing (NoFile).
inline bool PlaceFile(const QString &path, const QByteArray &content) {
    QFileInfo(path).isDir() ? void(QDir(path).removeRecursively()) : void(QFile::remove(path));
    if (content == NoFile) return true;
    if (content == Directory) return QDir().mkpath(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// What is at `path`: the file's bytes, Directory or NoFile.
inline QByteArray FileContent(const QString &path) {
    if (QFileInfo(path).isDir()) return Directory;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : NoFile;
}

// Runs `step` with the rights of an ordinary user, so that file modes count
// also when the tests run as root: there in a child process that gives up
// its rights first. True when `step` returned true.
template <typename Step>
bool AsOrdinaryUser(Step step) {
    if (::geteuid() != 0) return step();
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t nobody = 65534;
        const bool dropped =
            ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
        ::_exit(dropped && step() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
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
