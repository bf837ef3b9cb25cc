#include "app/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString DecodeText(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

QByteArray EncodeText(const QString &text) { return text.toLatin1(); }

int FileErrorFor(const QString &path, bool forWriting) {
    if (path.isEmpty()) return FileError::PathNotFound;
    const QFileInfo info(path);
    if (info.isDir()) return FileError::PathAccess;
    if (!info.exists()) {
        if (!forWriting) return FileError::NotFound;
        return info.absoluteDir().exists() ? FileError::PermissionDenied : FileError::PathNotFound;
    }
    if (forWriting ? !info.isWritable() : !info.isReadable()) return FileError::PermissionDenied;
    return FileError::DeviceIo;
}

int TextFileReader::Open(const QString &path) {
    data_.clear();
    pos_ = 0;
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return FileErrorFor(path, false);
    data_ = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        data_.clear();
        return FileError::DeviceIo;
    }
    return FileError::None;
}

void TextFileReader::SkipLineEnd() {
    if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
    if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
}

int TextFileReader::ReadField(QString &field) {
    if (AtEnd()) return FileError::InputPastEnd;
    const qsizetype size = data_.size();
    while (pos_ < size && (data_[pos_] == ' ' || data_[pos_] == '\t')) ++pos_;
    if (pos_ < size && data_[pos_] == '"') {
        const qsizetype close = data_.indexOf('"', pos_ + 1);
        if (close < 0) {
            pos_ = size;
            return FileError::InputPastEnd;
        }
        field = DecodeText(data_.mid(pos_ + 1, close - pos_ - 1));
        pos_ = close + 1;
        while (pos_ < size && data_[pos_] != ',' && data_[pos_] != '\r' && data_[pos_] != '\n')
            ++pos_;
    } else {
        const qsizetype start = pos_;
        while (pos_ < size && data_[pos_] != ',' && data_[pos_] != '\r' && data_[pos_] != '\n')
            ++pos_;
        field = DecodeText(data_.mid(start, pos_ - start));
    }
    if (pos_ < size && data_[pos_] == ',')
        ++pos_;
    else
        SkipLineEnd();
    return FileError::None;
}

FileLengthResult FileLength(const QString &path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir()) return {FileError::NotFound, 0};
    return {FileError::None, info.size()};
}

int WriteTextLines(const QString &path, const QStringList &lines) {
    const QFileInfo info(path);
    // A read-only file stays protected although its directory would let a
    // replacement through.
    if (path.isEmpty() || info.isDir() || (info.exists() && !info.isWritable()))
        return FileErrorFor(path, true);
    // One conversion of the whole text: a history runs to tens of thousands
    // of lines.
    QByteArray bytes = EncodeText(lines.join(QStringLiteral("\r\n")));
    if (!lines.isEmpty()) bytes += "\r\n";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return FileErrorFor(path, true);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return FileError::DeviceIo;
    }
    return file.commit() ? FileError::None : FileError::DeviceIo;
}
