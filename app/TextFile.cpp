#include "app/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString DecodeText(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

QByteArray EncodeText(const QString &text) { return text.toLatin1(); }

bool IsReadOnlyFile(const QFileInfo &info) {
    constexpr auto anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !info.isWritable() || !(info.permissions() & anyWrite);
}

int FileErrorFor(const QString &path, bool forWriting) {
    if (path.isEmpty()) return FileError::PathNotFound;
    const QFileInfo info(path);
    if (info.isDir()) return FileError::PathAccess;
    if (!info.exists()) {
        if (!forWriting) return FileError::NotFound;
        return info.absoluteDir().exists() ? FileError::PermissionDenied : FileError::PathNotFound;
    }
    if (forWriting ? IsReadOnlyFile(info) : !info.isReadable()) return FileError::PermissionDenied;
    return FileError::DeviceIo;
}

namespace {
// Where the text of a file starts: after the byte order mark that some
// editors put at the start of a file they save as UTF-8, which is no text.
qsizetype TextStart(const QByteArray &data) { return data.startsWith("\xEF\xBB\xBF") ? 3 : 0; }
}  // namespace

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
    pos_ = TextStart(data_);
    return FileError::None;
}

int TextFileReader::ReadFirstField(const QString &path, QString &field, bool &opened) {
    QFile file(path);
    opened = !QFileInfo(path).isDir() && file.open(QIODevice::ReadOnly);
    if (!opened) return FileErrorFor(path, false);
    // The first field nearly always ends within the first few bytes; the rest
    // of a long file is read only when it does not.
    constexpr qint64 Prefix = 64 * 1024;
    TextFileReader reader;
    reader.data_ = file.read(Prefix);
    reader.pos_ = TextStart(reader.data_);
    if (!file.atEnd()) {
        if (reader.ReadField(field) == FileError::None && reader.pos_ < reader.data_.size())
            return FileError::None;
        reader.data_ += file.readAll();
        reader.pos_ = TextStart(reader.data_);
    }
    if (file.error() != QFileDevice::NoError) return FileError::DeviceIo;
    return reader.ReadField(field);
}

void TextFileReader::SkipLineEnd() {
    if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
    if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
}

int TextFileReader::ReadField(QString &field, Quotes quotes) {
    if (AtEnd()) return FileError::InputPastEnd;
    const qsizetype size = data_.size();
    const auto atFieldEnd = [this, size] {
        return pos_ >= size || data_[pos_] == ',' || data_[pos_] == '\r' || data_[pos_] == '\n';
    };
    while (pos_ < size && (data_[pos_] == ' ' || data_[pos_] == '\t')) ++pos_;
    qsizetype close = -1;
    if (pos_ < size && data_[pos_] == '"') {
        if (quotes == Quotes::AcrossLines) {
            close = data_.indexOf('"', pos_ + 1);
            if (close < 0) {
                pos_ = size;
                return FileError::InputPastEnd;
            }
        } else {
            for (qsizetype i = pos_ + 1; i < size && data_[i] != '\r' && data_[i] != '\n'; ++i) {
                if (data_[i] == '"') {
                    close = i;
                    break;
                }
            }
        }
    }
    if (close >= 0) {
        field = DecodeText(data_.mid(pos_ + 1, close - pos_ - 1));
        pos_ = close + 1;
        while (!atFieldEnd()) ++pos_;
    } else {
        const qsizetype start = pos_;
        while (!atFieldEnd()) ++pos_;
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
    if (path.isEmpty() || info.isDir() || (info.exists() && IsReadOnlyFile(info)))
        return FileErrorFor(path, true);
    // All lines go into one buffer sized up front: a history runs to tens of
    // thousands of lines.
    qsizetype total = 0;
    for (const QString &line : lines) total += line.size() + 2;
    QByteArray bytes(total, Qt::Uninitialized);
    char *out = bytes.data();
    for (const QString &line : lines) {
        for (const QChar c : line) *out++ = c.unicode() < 0x100 ? char(c.unicode()) : '?';
        *out++ = '\r';
        *out++ = '\n';
    }
    QSaveFile file(path);
    // A file the user may write in a directory that takes no new files is
    // written in place, as there is no room for a replacement beside it.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) return FileErrorFor(path, true);
    // A short text may still sit in the write buffer, so a failure can show
    // only when it is flushed; commit alone would put the cut file in place
    // of the old one.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return FileError::DeviceIo;
    }
    return file.commit() ? FileError::None : FileError::DeviceIo;
}
