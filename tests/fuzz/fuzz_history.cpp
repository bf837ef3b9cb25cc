// Fuzzes the history reader with arbitrary history files, checks that the
// save question agrees with what reading found, and that a file in the
// program's own form survives a load and a save byte for byte.

#include <QListWidget>
#include <QSet>
#include <QStringDecoder>
#include <optional>

#include "app/AppState.h"
#include "app/TextFile.h"
#include "history/modHistory.h"
#include "root/ProgramState.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/ScriptedUiServices.h"

namespace {

const QString NotAHistoryFile = QStringLiteral(
    "File indicated in Webvane settings file exists, but it is not Webvane history file! Please "
    "specify other file name!");

QStringList Entries(const QListWidget &list) {
    QStringList entries;
    for (int i = 0; i < list.count(); ++i) entries << list.item(i)->text();
    return entries;
}

// A line that reads back as one entry equal to itself: no comma, and no
// blank or quote at its start.
bool IsPlainLine(const QByteArray &line) {
    return !line.contains(',') && !line.contains('\r') &&
           !(line.startsWith(' ') || line.startsWith('\t') || line.startsWith('"'));
}

// The plain lines of `bytes`.
QList<QByteArray> PlainLines(const QByteArray &bytes) {
    QList<QByteArray> lines;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (IsPlainLine(line)) lines << line;
    }
    return lines;
}

// A history file as the program writes one: the header, then one line each,
// all ended by CR LF.
QByteArray HistoryFileOf(const QList<QByteArray> &lines) {
    QByteArray file = QByteArray(HistoryHeader) + "\r\n";
    for (const QByteArray &line : lines) file += line + "\r\n";
    return file;
}

std::optional<QString> FromUtf8(const QByteArray &bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    const QString text = utf8(bytes);
    return utf8.hasError() ? std::nullopt : std::optional<QString>(text);
}

// The lines read and saved again: each keeps its bytes, but a line that is
// not UTF-8 whose text another line holds in UTF-8 is written in UTF-8 too.
QList<QByteArray> SavedLines(const QList<QByteArray> &lines) {
    QSet<QString> utf8Texts;
    for (const QByteArray &line : lines) {
        if (const std::optional<QString> text = FromUtf8(line)) utf8Texts << *text;
    }
    QList<QByteArray> saved;
    for (const QByteArray &line : lines) {
        const QString latin1 = QString::fromLatin1(line);
        saved << (!FromUtf8(line) && utf8Texts.contains(latin1) ? latin1.toUtf8() : line);
    }
    return saved;
}

void StartWithHistoryFile() {
    ProgramState::Reset();
    App().AppPath = FuzzDirectory() + QLatin1Char('/');
    App().HistoryFile = QStringLiteral("history.txt");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv) {
    StartFuzzApplication((*argv)[0]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    StartWithHistoryFile();
    const QString path = HistoryFilePath();
    const QByteArray bytes = FuzzBytes(data, size);

    {
        WriteFuzzFile(path, bytes);
        ScriptedUiServices ui;
        QListWidget list;
        ReadHistoryFile(&list);
        FUZZ_CHECK(ReadFuzzFile(path) == bytes);
        FUZZ_CHECK(ui.msgCalls.size() <= 1);
        const bool foreign = !ui.msgCalls.isEmpty() && ui.msgCalls[0].text == NotAHistoryFile;
        FUZZ_CHECK(foreign || ui.msgCalls.isEmpty());
        // A file that reads as a history may be saved over; one with content
        // that does not is never written.
        const HistoryProbe probe = ProbeHistoryFile();
        if (!foreign) FUZZ_CHECK(probe == HistoryProbe::Usable);
        if (foreign && size > 0) FUZZ_CHECK(probe == HistoryProbe::Foreign);
        if (foreign) FUZZ_CHECK(list.count() == 0);
    }

    // Nothing read before counts for the file in the program's own form.
    StartWithHistoryFile();
    const QList<QByteArray> lines = PlainLines(bytes);
    WriteFuzzFile(path, HistoryFileOf(lines));
    ScriptedUiServices ui;
    QListWidget list;
    ReadHistoryFile(&list);
    ReplaceHistoryList(Entries(list));
    SaveHistory();
    FUZZ_CHECK(ui.msgCalls.isEmpty());
    FUZZ_CHECK(ReadFuzzFile(path) == HistoryFileOf(SavedLines(lines)));
    return 0;
}
