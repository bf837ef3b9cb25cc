// Fuzzes the text-file field reader with arbitrary file contents.

#include "app/TextFile.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// Reading only the first field of the file at `path` gives what a full
// reading (`fields`, quotes across lines) starts with.
void CheckFirstField(const QString &path, const QStringList &fields) {
    QString first;
    bool opened = false;
    const int error = TextFileReader::ReadFirstField(path, first, opened);
    FUZZ_CHECK(opened);
    if (error == FileError::None) {
        FUZZ_CHECK(!fields.isEmpty() && fields.first() == first);
    } else {
        FUZZ_CHECK(error == FileError::InputPastEnd && fields.isEmpty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv) {
    StartFuzzApplication((*argv)[0]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = FuzzDirectory() + QStringLiteral("/fields.txt");
    WriteFuzzFile(path, FuzzBytes(data, size));

    QStringList across;
    for (const auto quotes :
         {TextFileReader::Quotes::AcrossLines, TextFileReader::Quotes::WithinLine}) {
        TextFileReader reader;
        FUZZ_CHECK(reader.Open(path) == FileError::None);
        QStringList fields;
        int error = FileError::None;
        while (!reader.AtEnd()) {
            QString field;
            error = reader.ReadField(field, quotes);
            if (error != FileError::None) break;
            fields << field;
            // Every field takes at least one byte of the file.
            FUZZ_CHECK(size_t(fields.size()) <= size);
        }
        if (quotes == TextFileReader::Quotes::WithinLine) {
            // Within one line a field always ends, and never holds a line end.
            FUZZ_CHECK(error == FileError::None);
            for (const QString &field : fields)
                FUZZ_CHECK(!field.contains(QLatin1Char('\r')) &&
                           !field.contains(QLatin1Char('\n')));
        } else {
            // Only a quote that is never closed ends the reading early.
            FUZZ_CHECK(error == FileError::None || error == FileError::InputPastEnd);
            across = fields;
        }
    }

    CheckFirstField(path, across);
    // The same after nearly 64 KiB of blanks, so that the first field runs
    // past the part of the file read first; for one input in eight, as that
    // costs ten times the rest.
    if (size % 8 != 0) return 0;
    const QString padded = FuzzDirectory() + QStringLiteral("/padded.txt");
    WriteFuzzFile(padded, QByteArray(64 * 1024 - 8, ' ') + FuzzBytes(data, size));
    TextFileReader reader;
    FUZZ_CHECK(reader.Open(padded) == FileError::None);
    QString field;
    const int error = reader.ReadField(field);
    CheckFirstField(padded, error == FileError::None ? QStringList{field} : QStringList());
    return 0;
}
