#include "app/TextFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include <cstring>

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

namespace {
// Opens `path` for reading when it is a regular file (through a link too).
// A FIFO is opened without waiting for a writer and then refused, as is a
// device or a directory: none of them is a file of the program.
bool OpenRegularForReading(const QString &path, QFile &file, int &error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status = {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = fd >= 0 ? FileError::PathAccess : FileErrorFor(path, false);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = FileError::DeviceIo;
        return false;
    }
    error = FileError::None;
    return true;
}
}  // namespace

int TextFileReader::Open(const QString &path) {
    data_.clear();
    pos_ = 0;
    QFile file;
    int error = FileError::None;
    if (!OpenRegularForReading(path, file, error)) return error;
    data_ = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        data_.clear();
        return FileError::DeviceIo;
    }
    pos_ = TextStart(data_);
    return FileError::None;
}

int TextFileReader::ReadFirstField(const QString &path, QString &field, bool &opened) {
    QFile file;
    int error = FileError::None;
    opened = OpenRegularForReading(path, file, error);
    if (!opened) return error;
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
    struct stat status = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0 ||
        S_ISDIR(status.st_mode))
        return {FileError::NotFound, 0};
    // A FIFO or a device has no length of a file: it is refused, never read.
    if (!S_ISREG(status.st_mode)) return {FileError::PathAccess, 0};
    return {FileError::None, qint64(status.st_size)};
}

QString SystemReason(int systemError) { return QString::fromLocal8Bit(std::strerror(systemError)); }

QString NotRegularFileReason(const QString &path) {
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return QString();
    if (S_ISREG(status.st_mode)) return QString();
    if (S_ISDIR(status.st_mode)) return QStringLiteral("It is a directory, not a file");
    if (S_ISFIFO(status.st_mode)) return QStringLiteral("It is a named pipe (FIFO), not a file");
    if (S_ISSOCK(status.st_mode)) return QStringLiteral("It is a socket, not a file");
    return QStringLiteral("It is a device, not a file");
}

namespace {

// What a save's new file is called until it takes the file's place: hidden,
// and marked as the program's own, so that one left behind by a process
// killed in between is known for what it is.
QString SaveNamePrefix(const QString &fileName) {
    // Within the 255 bytes a name may have, also for the longest file name.
    QString name = fileName;
    while (QFile::encodeName(name).size() > 200) name.chop(1);
    return QLatin1Char('.') + name + QStringLiteral(".webvane-save-");
}

// A name for the new file beside `target` that no other file has yet.
QString NewSaveName(const QFileInfo &target) {
    return target.absoluteDir().filePath(
        SaveNamePrefix(target.fileName()) +
        QString::number(QRandomGenerator::global()->generate64(), 36));
}

// Opens the new file beside `target` for writing, its descriptor or -1 with
// errno set. Where the file system allows, it has no name yet (`name` stays
// empty), so that a kill while it is written leaves nothing behind;
// otherwise it is created under a new save name.
int OpenSaveFile(const QFileInfo &target, QString &name) {
    name.clear();
    int fd = ::open(QFile::encodeName(target.absolutePath()).constData(),
                    O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = NewSaveName(target);
        fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    name.clear();
    errno = error;
    return -1;
}

// Runs `steps` (system calls only) in a child that shares this process's
// memory (vfork), this thread waiting for it: the program killed meanwhile
// leaves the child to finish them. Where no child can be made, they run here.
template <typename Steps>
void RunBeyondAKill(const Steps &steps) {
    // Signals wait until the child has gone: a handler of the program's
    // would run in the child.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t child = ::vfork();
    if (child == 0) {
        steps();
        ::_exit(0);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (child < 0)
        steps();
    else
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
}

// Gives the unnamed file `fd` a new save name and renames it over `target`;
// false with errno set on failure, `name` then the save name where the file
// took one. The program killed between the two steps would leave the named
// file behind: they run beyond a kill.
bool PlaceSaveFile(const QFileInfo &target, int fd, QString &name) {
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    // Made here: the child calls nothing but the system.
    QStringList names;
    QByteArrayList encoded;
    for (int attempt = 0; attempt < 16; ++attempt) {
        names << NewSaveName(target);
        encoded << QFile::encodeName(names.last());
    }
    qsizetype linked = -1;
    bool renamed = false;
    int error = 0;
    const auto place = [&] {
        for (qsizetype i = 0; i < encoded.size(); ++i) {
            if (::linkat(AT_FDCWD, link.constData(), AT_FDCWD, encoded.at(i).constData(),
                         AT_SYMLINK_FOLLOW) == 0) {
                linked = i;
                break;
            }
            if (errno != EEXIST) break;
        }
        renamed = linked >= 0 && ::rename(encoded.at(linked).constData(), to.constData()) == 0;
        error = errno;
    };
    RunBeyondAKill(place);
    name = linked >= 0 && !renamed ? names[linked] : QString();
    errno = error;
    return renamed;
}

using Parts = std::initializer_list<QByteArrayView>;

qint64 TotalSize(Parts parts) {
    qint64 total = 0;
    for (const QByteArrayView part : parts) total += part.size();
    return total;
}

// Writes the bytes of `parts` that lie at file offsets from `from` to `to`;
// false with errno set when a write fails or is cut short.
bool WriteRange(int fd, Parts parts, qint64 from, qint64 to) {
    qint64 offset = 0;
    for (const QByteArrayView part : parts) {
        const qint64 start = std::max(from, offset);
        const qint64 end = std::min(to, offset + part.size());
        for (qint64 at = start; at < end;) {
            const ssize_t written = ::pwrite(fd, part.data() + (at - offset), size_t(end - at), at);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                if (written == 0) errno = EIO;
                return false;
            }
            at += written;
        }
        offset += part.size();
    }
    return true;
}

// The reason kept for the caller, and the error number returned.
int Failed(WriteFailure *failure, int error, int systemError, const QString &reason,
           bool noNewFile = false) {
    if (failure) {
        failure->systemError = systemError;
        failure->reason = reason;
        failure->noNewFile = noNewFile;
    }
    return error;
}

int FailedBySystem(WriteFailure *failure, int error, bool noNewFile = false) {
    const int systemError = errno;
    return Failed(failure, error, systemError, SystemReason(systemError), noNewFile);
}

// Where a save of `path` puts its file, after checking that whatever stands
// there may be replaced: the path itself, or with Links::WriteThrough the
// file a link leads to. Empty, with the failure set, when it may not.
QString SaveTarget(const QString &path, Links links, WriteFailure *failure, int &error) {
    error = FileError::None;
    if (path.isEmpty()) {
        error = Failed(failure, FileError::PathNotFound, 0, QStringLiteral("No file is named"));
        return QString();
    }
    const QFileInfo info(path);
    // A link that leads nowhere is replaced: it is never followed to make a
    // file where it points.
    const bool replacesLink = info.isSymLink() && (links == Links::Replace || !info.exists());
    const QString target = info.isSymLink() && !replacesLink ? info.canonicalFilePath() : path;
    if (replacesLink || !QFileInfo::exists(target)) return target;
    if (const QString reason = NotRegularFileReason(target); !reason.isEmpty()) {
        error = Failed(failure, FileError::PathAccess, 0, reason);
        return QString();
    }
    // A read-only file stays protected although its directory would let a
    // replacement through.
    if (IsReadOnlyFile(QFileInfo(target))) {
        error = Failed(failure, FileError::PermissionDenied, EACCES,
                       QStringLiteral("The file is read-only"));
        return QString();
    }
    return target;
}

int WriteAtomically(const QString &path, Parts parts, WriteFailure *failure, Links links) {
    int error = FileError::None;
    const QString target = SaveTarget(path, links, failure, error);
    if (target.isEmpty()) return error;
    const QFileInfo targetInfo(target);
    // Never written in place: a process ended part way through would leave
    // the file cut. Where no new file can be made, the save fails.
    QString name;  // the new file's, once it has one
    const int fd = OpenSaveFile(targetInfo, name);
    if (fd < 0) {
        const int systemError = errno;
        return Failed(failure, FileErrorFor(path, true), systemError, SystemReason(systemError),
                      true);
    }
    const bool unnamed = name.isEmpty();
    const auto failedBySystem = [&] {
        const int result = FailedBySystem(failure, FileError::DeviceIo);
        ::close(fd);
        if (!name.isEmpty()) ::unlink(QFile::encodeName(name).constData());
        return result;
    };
    // On disk before it takes the old file's place, so that a crash of the
    // system finds the old file or the whole new one.
    if (!WriteRange(fd, parts, 0, TotalSize(parts)) || ::fdatasync(fd) != 0)
        return failedBySystem();
    struct stat old = {};
    if (::lstat(QFile::encodeName(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    if (unnamed ? !PlaceSaveFile(targetInfo, fd, name)
                : ::rename(QFile::encodeName(name).constData(),
                           QFile::encodeName(target).constData()) != 0)
        return failedBySystem();
    ::close(fd);
    return FileError::None;
}

// Writes `parts` over the regular file `path` in place, so that its old
// bytes come back whenever a write fails: first the part past the old end
// (once it is written, the space of the whole new content is there; a
// failure cuts the file back to its old length), then the rest over the old
// bytes, which are written back when that fails.
int WriteInPlaceKeepingOld(const QString &path, Parts parts, WriteFailure *failure) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FailedBySystem(failure, FileErrorFor(path, true));
    struct stat status = {};
    QByteArray old;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Failed(failure, FileError::PathAccess, 0, NotRegularFileReason(path));
    }
    old.resize(qsizetype(status.st_size));
    for (qsizetype at = 0; at < old.size();) {
        const ssize_t got = ::pread(fd, old.data() + at, size_t(old.size() - at), at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;
            const int result = FailedBySystem(failure, FileError::DeviceIo);
            ::close(fd);
            return result;
        }
        at += got;
    }
    const qint64 total = TotalSize(parts);
    const qint64 oldSize = old.size();
    const auto failedBySystem = [&](bool restore) {
        const int systemError = errno;
        if (restore) WriteRange(fd, {QByteArrayView(old)}, 0, oldSize);
        [[maybe_unused]] const int cut = ::ftruncate(fd, oldSize);
        ::fdatasync(fd);
        ::close(fd);
        return Failed(failure, FileError::DeviceIo, systemError, SystemReason(systemError));
    };
    if (!WriteRange(fd, parts, oldSize, total) || ::fdatasync(fd) != 0)
        return failedBySystem(false);
    if (!WriteRange(fd, parts, 0, std::min(total, oldSize)) ||
        (total < oldSize && ::ftruncate(fd, total) != 0) || ::fdatasync(fd) != 0)
        return failedBySystem(true);
    ::close(fd);
    return FileError::None;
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

int WriteFileAtomically(const QString &path, const QByteArray &bytes, WriteFailure *failure,
                        Links links) {
    return WriteAtomically(path, {QByteArrayView(bytes)}, failure, links);
}

int WriteFileKeepingOld(const QString &path, std::initializer_list<QByteArrayView> parts,
                        WriteFailure *failure) {
    WriteFailure atomic;
    const int error = WriteAtomically(path, parts, &atomic, Links::WriteThrough);
    // Only where the directory takes no new file is an existing one written
    // in place.
    if (error == FileError::None || !atomic.noNewFile || !QFileInfo(path).isFile()) {
        if (failure) *failure = atomic;
        return error;
    }
    return WriteInPlaceKeepingOld(path, parts, failure);
}

QByteArray TextLinesBytes(const QStringList &lines) {
    // A history runs to tens of thousands of lines: one buffer, grown once.
    qsizetype total = 0;
    for (const QString &line : lines) total += line.size() + 2;
    QByteArray bytes;
    bytes.reserve(total);
    for (const QString &line : lines) {
        bytes += EncodeText(line);
        bytes += "\r\n";
    }
    return bytes;
}

int WriteTextLines(const QString &path, const QStringList &lines, WriteFailure *failure,
                   Links links) {
    return WriteFileAtomically(path, TextLinesBytes(lines), failure, links);
}
