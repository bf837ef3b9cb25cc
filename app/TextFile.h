#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

// Error numbers of the text-file service that callers test.
namespace FileError {
constexpr int None = 0;
constexpr int DeviceIo = 57;
constexpr int NotFound = 53;
constexpr int InputPastEnd = 62;
constexpr int PermissionDenied = 70;
constexpr int PathAccess = 75;
constexpr int PathNotFound = 76;
}  // namespace FileError

// Texts are stored in UTF-8, the platform's encoding. A field whose bytes
// are not valid UTF-8 (typed in Latin-1 by hand, or by an older copy of the
// program) is read byte for byte as Latin-1, and its text is remembered: a
// line with that text is written back in Latin-1, so it keeps its bytes,
// unless the same text was also read in UTF-8. Any other text is written in
// UTF-8, so no character is ever replaced.
QString DecodeText(const QByteArray &bytes);
QByteArray EncodeText(const QString &text);
// The texts read so far in this run: by text, whether it was read as
// Latin-1 only (true) or also in UTF-8 beyond ASCII (false).
struct ReadTexts {
    QHash<QString, bool> encodings;
};

// Reads a text file one input field at a time. A field: leading blanks are
// skipped; it ends at a comma or at the end of the line (CR LF, LF or CR);
// a field that begins with a double quote runs to the closing quote, and
// what follows up to the next comma or line end is passed over. A UTF-8
// byte order mark at the start of the file is passed over too.
class TextFileReader {
public:
    // How far a quoted field may run.
    enum class Quotes {
        // To the closing quote, across line ends; a quote never closed is
        // FileError::InputPastEnd.
        AcrossLines,
        // To a closing quote on the same line; without one the field is
        // read as an unquoted field, the quote included, so that the next
        // line is read as usual.
        WithinLine,
    };

    // Opens and reads the whole file; the error number, or FileError::None.
    int Open(const QString &path);
    bool AtEnd() const { return pos_ >= data_.size(); }
    // The next field, or FileError::InputPastEnd when there is none (or,
    // with Quotes::AcrossLines, a quote is never closed).
    int ReadField(QString &field, Quotes quotes = Quotes::AcrossLines);

    // Reads only the first field of the file at `path`: the error number of
    // opening it (`opened` false) or of reading that field.
    static int ReadFirstField(const QString &path, QString &field, bool &opened);

private:
    void SkipLineEnd();

    QByteArray data_;
    qsizetype pos_ = 0;
};

// Whether an existing file is marked read-only: the user may not write it,
// or no one may by its mode, which counts also for a user whose rights pass
// every mode.
bool IsReadOnlyFile(const QFileInfo &info);

// The error number of a file that cannot be opened or read at `path`.
int FileErrorFor(const QString &path, bool forWriting);

// Length of the file at `path`, or the error number when it has none: also
// for a FIFO, a device or a directory, which are never read.
struct FileLengthResult {
    int error = FileError::None;
    qint64 length = 0;
};
FileLengthResult FileLength(const QString &path);

// The system's words for an errno value ("No space left on device").
QString SystemReason(int systemError);
// Why what stands at `path` (through a link) is not a regular file ("It is
// a named pipe (FIFO), not a file"); empty for a regular file or nothing.
QString NotRegularFileReason(const QString &path);

// Why a write failed, for the person: the system's reason, or the
// program's when it refused the write itself.
struct WriteFailure {
    int systemError = 0;  // errno, or 0 when the program refused
    QString reason;
    bool noNewFile = false;  // the directory would not take the new file
};

// What a save does with a symbolic link at its path: replaces the file it
// leads to, or puts the new file in the link's own place. A link that leads
// nowhere is always replaced itself.
enum class Links { WriteThrough, Replace };

// Replaces the file at `path` with `bytes` atomically: the bytes go into a
// new file beside it, which then takes its place. Whenever the process dies
// and whatever fails, the file holds its old content or the new one. Only a
// regular file is replaced: a FIFO, a device or a directory is refused, and
// so is a read-only file. A directory that takes no new files makes the
// write fail. Returns the error number, or FileError::None; `failure` takes
// the reason.
int WriteFileAtomically(const QString &path, const QByteArray &bytes,
                        WriteFailure *failure = nullptr, Links links = Links::WriteThrough);

// As WriteFileAtomically; but where the directory takes no new files, an
// existing file the user may write is written in place, so that its old
// content comes back whenever the write fails (only a kill in the middle
// of that write can leave it mixed).
int WriteFileKeepingOld(const QString &path, std::initializer_list<QByteArrayView> parts,
                        WriteFailure *failure = nullptr);

// Removes the new files of saves of `path` that never took its place (the
// process was killed in between).
void RemoveLeftoverSaves(const QString &path);

// The bytes of `lines`, each encoded by EncodeText and followed by CR LF.
QByteArray TextLinesBytes(const QStringList &lines);
// Writes `lines`, each encoded by EncodeText and followed by CR LF, with
// WriteFileAtomically.
int WriteTextLines(const QString &path, const QStringList &lines, WriteFailure *failure = nullptr,
                   Links links = Links::WriteThrough);
