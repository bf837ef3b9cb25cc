#include "app/FileLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "app/Log.h"
#include "app/TextFile.h"

bool TakesNewFiles(const QString &dir) {
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".webvane-probe-XXXXXX")));
    return probe.open();
}

QString ConfigurationDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Webvane/");
}

QString FilesDirectory(const QString &executableDir) {
    if (TakesNewFiles(executableDir)) return executableDir;
    const QString config = ConfigurationDirectory();
    // Without a configuration directory the files beside the executable are
    // still read, although they cannot be saved.
    return QDir().mkpath(config) ? config : executableDir;
}

void PrepareFile(const QString &executableDir, const QString &filesDir, const QString &name) {
    if (name.isEmpty()) return;
    const QString target = filesDir + name;
    RemoveLeftoverSaves(target);
    if (filesDir == executableDir || QFileInfo::exists(target)) return;
    QFile source(executableDir + name);
    // Only a regular file is copied: a FIFO would wait for a writer.
    if (!QFileInfo::exists(source.fileName()) ||
        !NotRegularFileReason(source.fileName()).isEmpty() || !source.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError) return;
    // Through a new file, so a copy cut short never takes the name.
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (const int error = WriteFileAtomically(target, bytes); error != FileError::None)
        qCWarning(WebvaneLog) << "not copied to" << target << "error" << error;
}
