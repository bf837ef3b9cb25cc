#include "app/TextFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/Installed.h"

namespace {
// The texts of fields read as Latin-1, and those beyond ASCII read as
// UTF-8: a text read in both forms (an accented word in two lines of a file)
// is written in UTF-8.
QHash<QString, bool> &Encodings() { return Installed<ReadTexts>::Get().encodings; }

bool IsAscii(const QByteArray &bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}
}  // namespace

QString DecodeText(const QByteArray &bytes) {
    // A byte order mark inside the text is a character like any other.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        if (!IsAscii(bytes)) Encodings().insert(text, false);
        return text;
    }
    text = QString::fromLatin1(bytes);
    QHash<QString, bool> &texts = Encodings();
    if (!texts.contains(text)) texts.insert(text, true);
    return text;
}

QByteArray EncodeText(const QString &text) {
    const QHash<QString, bool> &texts = Encodings();
    if (!texts.isEmpty() && texts.value(text, false)) return text.toLatin1();
    return text.toUtf8();
}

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

namespace {

// What a save's new file is called until it takes the file's place: hidden,
// and marked as the program's own, so that one left behind by a process
// killed in between is known for what it is.
QString SaveNamePrefix(const QString &fileName) {
    return QLatin1Char('.') + fileName + QStringLiteral(".webvane-save-");
}

// A name for the new file beside `target` that no other file has yet.
QString NewSaveName(const QFileInfo &target) {
    return target.absoluteDir().filePath(
        SaveNamePrefix(target.fileName()) +
        QString::number(QRandomGenerator::global()->generate64(), 36));
}

// Opens the new file beside `target` for writing. Where the file system
// allows, it has no name yet (`unnamed`), so that a kill while it is written
// leaves nothing behind; otherwise it is created under a new save name.
bool OpenSaveFile(const QFileInfo &target, QFile &file, bool &unnamed) {
    const int fd = ::open(QFile::encodeName(target.absolutePath()).constData(),
                          O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    unnamed = fd >= 0;
    if (unnamed) return file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    for (int attempt = 0; attempt < 16; ++attempt) {
        file.setFileName(NewSaveName(target));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return true;
        if (!QFileInfo::exists(file.fileName())) return false;
    }
    return false;
}

// Gives the unnamed file open in `file` a new save name; false on failure.
bool NameSaveFile(const QFileInfo &target, QFile &file, QString &name) {
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(file.handle());
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = NewSaveName(target);
        if (::linkat(AT_FDCWD, link.constData(), AT_FDCWD, QFile::encodeName(name).constData(),
                     AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

}  // namespace

void RemoveLeftoverSaves(const QString &path) {
    const QFileInfo info(path);
    if (info.fileName().isEmpty()) return;
    QDir dir = info.absoluteDir();
    const QStringList pattern{SaveNamePrefix(info.fileName()) + QLatin1Char('*')};
    for (const QString &name : dir.entryList(pattern, QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
}

int WriteFileAtomically(const QString &path, const QByteArray &bytes) {
    const QFileInfo info(path);
    // A read-only file stays protected although its directory would let a
    // replacement through.
    if (path.isEmpty() || info.isDir() || (info.exists() && IsReadOnlyFile(info)))
        return FileErrorFor(path, true);
    // A link stays a link: the file it leads to is replaced.
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
    const QFileInfo targetInfo(target);
    QFile file;
    bool unnamed = false;
    QString name;  // the new file's, once it has one
    const auto failed = [&](int error) {
        if (file.isOpen()) file.close();
        if (!name.isEmpty()) QFile::remove(name);
        return error;
    };
    // Never written in place: a process ended part way through would leave
    // the file cut. Where no new file can be made, the save fails.
    if (!OpenSaveFile(targetInfo, file, unnamed)) return FileErrorFor(path, true);
    if (!unnamed) name = file.fileName();
    // On disk before it takes the old file's place, so that a crash of the
    // system finds the old file or the whole new one.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fdatasync(file.handle()) != 0 ||
        (unnamed && !NameSaveFile(targetInfo, file, name)))
        return failed(FileError::DeviceIo);
    file.close();
    if (targetInfo.exists()) QFile::setPermissions(name, targetInfo.permissions());
    if (::rename(QFile::encodeName(name).constData(), QFile::encodeName(target).constData()) != 0)
        return failed(FileError::DeviceIo);
    return FileError::None;
}

int WriteTextLines(const QString &path, const QStringList &lines) {
    // A history runs to tens of thousands of lines: one buffer, grown once.
    qsizetype total = 0;
    for (const QString &line : lines) total += line.size() + 2;
    QByteArray bytes;
    bytes.reserve(total);
    for (const QString &line : lines) {
        bytes += EncodeText(line);
        bytes += "\r\n";
    }
    return WriteFileAtomically(path, bytes);
}
