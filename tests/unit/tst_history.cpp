/*
 * These tests run the reading, probing and saving of the history file against real files in a
 * temporary directory, then compare three results: the entries, the message boxes and the bytes
 * left on disk. Before each test function and data row, init() resets the program state and points
 * App() at that directory. A typical test then places a file, creates a ScriptedUiServices that
 * holds the queued answers and records the boxes, and calls the function under test. Saves take
 * their entries from the kept list, which HistoryListIs sets. The directory is shared by the whole
 * run, so files of earlier tests may still be there.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/AppState.h"
#include "app/FailureNotices.h"
#include "app/Settings.h"
#include "app/TextFile.h"
#include "browser/Navigation.h"
#include "history/modHistory.h"
#include "root/ProgramState.h"
#include "tests/support/Files.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebvaneLogOn.h"

namespace {

// The box texts are compared whole, so changing one word or blank in a message of the program
// means changing it here too.
const QString FileTitle = QStringLiteral("Webvane: History File");
const QString R1 = QStringLiteral(
    "File indicated in Webvane settings file exists, but it is not Webvane history file! Please "
    "specify other file name!");
const QString R2 = QStringLiteral(
    "The history file specified in Webvane settings file is not found! Do you want to create it?");
const QString P1 = QStringLiteral(
    "Indicated history file already exists, but it is not Webvane history file! Please specify "
    "another history file name!");
const QString S1 = QStringLiteral("Webvane history file does not exist! Do you want to create it?");

// The number is that of the failure, so R3(6) begins with "Error #6". reading() recognises these
// boxes by their first characters, because the rest depends on the number.
QString R3(int error) {
    return QStringLiteral("Error #%1 occured during Webvane history file access!").arg(error);
}

// A file's content, or a marker for what is at the path instead.

QByteArray HistoryBytes(const QStringList &entries) {
    // Same layout as a saved file: the header, then one CRLF-ended line for each entry. Nothing is
    // quoted or escaped, so an entry such as "?x=1,2" stands there with its bare comma, and an
    // empty list gives the header line alone.
    QByteArray bytes = "[Webvane History]\r\n";
    for (const QString &entry : entries) bytes += entry.toUtf8() + "\r\n";
    return bytes;
}

// The running number makes the addresses distinct, so an entry lost, doubled or moved at the
// list's limit shows up in a comparison.
QStringList ManyAddresses(int count) {
    QStringList addresses;
    addresses.reserve(count);
    for (int i = 0; i < count; ++i)
        addresses << QStringLiteral("https://www.example.org/articles/%1/index.html").arg(i);
    return addresses;
}

// Goes through the program's own reader of a combo box, which listEntriesFollowTheBox() checks by
// itself.
QStringList ComboEntries(const QComboBox &box) { return AddressListEntries(&box); }

// Takes the items in row order and keeps empty and repeated ones, since both are legal history
// entries.
QStringList ListEntries(const QListWidget &list) {
    QStringList entries;
    for (int i = 0; i < list.count(); ++i) entries << list.item(i)->text();
    return entries;
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot named with "_data"
// fills the table for the one without it. The helpers above the slots are not run as tests.
class HistoryTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The name may contain a sub-directory, as in "sub/hist.txt". It is resolved against the same
    // directory that init() puts into AppPath, so the helpers and the program mean the same file.
    QString PathOf(const QString &name) const { return dir_.filePath(name); }

    // The content may also be one of the markers NoFile, Fifo or Directory, which set up that
    // state at the path. QVERIFY here leaves only this helper: the test is marked as failed, but
    // its caller goes on.
    void Place(const QString &name, const QByteArray &content) {
        QVERIFY(PlaceFile(PathOf(name), content));
    }

    // Answers with the same markers that Place takes, so a test can compare the state before and
    // after with one QCOMPARE, even where there is no regular file.
    QByteArray Content(const QString &name) const { return FileContent(PathOf(name)); }

    // Makes `entries` the list SaveHistory writes (there is no main window
    // in these tests: the kept list is what it saves).
    static void HistoryListIs(const QStringList &entries) { ReplaceHistoryList(entries); }

    // The whole text of the failure box: the full path, an empty line, then the reason. The reason
    // must bring its own full stop, which is why callers append "." to SystemReason().
    QString NotSaved(const QString &name, const QString &reason) const {
        return "The history was not saved to\n" + PathOf(name) + "\n\n" + reason;
    }

    // The boxes shown, by their texts; the questions without an icon, the
    // failures with the critical one.
    static void ExpectBoxes(const ScriptedUiServices &ui, const QStringList &texts) {
        QStringList shown;
        for (const auto &call : ui.msgCalls) shown << call.text;
        QCOMPARE(shown, texts);
        // Reached only when the texts matched, since a failing QCOMPARE returns. Each text now
        // decides the title and icon its box must have; a text that is neither S1 nor P1 counts as
        // a failure box.
        for (const auto &call : ui.msgCalls) {
            const bool question = call.text == S1 || call.text == P1;
            QCOMPARE(call.title, call.text == S1   ? QStringLiteral("Webvane: Saving History...")
                                 : call.text == P1 ? FileTitle
                                                   : QStringLiteral("Webvane: History Not Saved"));
            QCOMPARE(call.icon, question ? MsgIcon::None : MsgIcon::Critical);
        }
    }

    // For questions and plain notices: it insists on a box without an icon, so it does not fit the
    // critical "not saved" boxes. The count is compared first, which keeps the index 0 below
    // valid.
    static void ExpectOneBox(const ScriptedUiServices &ui, const QString &text,
                             const QString &title, MsgButtons buttons) {
        QCOMPARE(ui.msgCalls.size(), 1);
        QCOMPARE(ui.msgCalls[0].text, text);
        QCOMPARE(ui.msgCalls[0].title, title);
        QCOMPARE(ui.msgCalls[0].buttons, buttons);
        QCOMPARE(ui.msgCalls[0].icon, MsgIcon::None);
    }

private slots:
    // Without the reset, the list kept by one test would reach the next one, and
    // withoutAnyListNothingIsSaved() depends on there being none.
    void init() {
        ProgramState::Reset();
        // AppPath ends in a slash wherever these tests set it; keep that when pointing it
        // elsewhere.
        App().AppPath = dir_.path() + QLatin1Char('/');
        App().HistoryFile = QStringLiteral("history.txt");
    }

    void reading_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<MsgAnswer>("answer");  // to R2
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("box");  // the one box shown, or empty
        QTest::addColumn<QByteArray>("fileAfter");

        // A null array stands for "unchanged" in the last column; reading() replaces it with the
        // content the row started from.
        const QByteArray same;  // fileAfter: the file is left as it was
        const auto none = QString();
        // The line end after the header closes that line and does not begin an empty entry.
        QTest::newRow("header only") << "history.txt" << QByteArray("[Webvane History]\r\n")
                                     << MsgAnswer::No << QStringList() << none << same;
        QTest::newRow("header and addresses")
            << "history.txt"
            << QByteArray("[Webvane History]\r\nhttp://a.example/\r\nfile:///x\r\n")
            << MsgAnswer::No << QStringList{"http://a.example/", "file:///x"} << none << same;
        QTest::newRow("header in capitals, no final line end")
            << "history.txt" << QByteArray("[WEBVANE HISTORY]\r\nhttp://a.example/")
            << MsgAnswer::No << QStringList{"http://a.example/"} << none << same;
        // The header is just the first comma-separated field. What follows the comma on its line
        // is therefore already an entry, and the next line becomes the second one.
        QTest::newRow("header, comma and text: the text is entry 0")
            << "history.txt" << QByteArray("[Webvane History],http://a.example/\r\nb\r\n")
            << MsgAnswer::No << QStringList{"http://a.example/", "b"} << none << same;
        // Five entries come from four lines: the comma in "?q=1,2" cuts the address in two, the
        // blank line counts as an entry, and the repeated "b" is kept twice.
        QTest::newRow("a comma splits an entry, an empty line is an empty entry")
            << "history.txt"
            << QByteArray("[webvane history]\r\nhttp://a.example/?q=1,2\r\n\r\nb\r\nb\r\n")
            << MsgAnswer::No << QStringList{"http://a.example/?q=1", "2", "", "b", "b"} << none
            << same;
        // The decoding is chosen line by line. The first address is valid UTF-8, while the byte E9
        // followed by a dot is not, so that line alone is taken as Latin-1 and gives U+00E9.
        QTest::newRow("UTF-8, and a line that is not UTF-8 read as Latin-1")
            << "history.txt"
            << QByteArray(
                   "[Webvane History]\r\nhttp://\xe4\xbe\x8b\xe3\x81\x88.jp/\xc3\xbc\r\n"
                   "http://caf\xe9.example/\r\n")
            << MsgAnswer::No
            << QStringList{"http://\u4f8b\u3048.jp/\u00fc", "http://caf\u00e9.example/"} << none
            << same;
        QTest::newRow("a short name is read like any other")
            << "h.tx" << QByteArray("[Webvane History]\r\nx\r\n") << MsgAnswer::No
            << QStringList{"x"} << none << same;
        QTest::newRow("name in a sub-directory")
            << "sub/hist.txt" << QByteArray("[Webvane History]\r\nx\r\n") << MsgAnswer::No
            << QStringList{"x"} << none << same;
        // Reading refuses a file of zero length, although ProbeHistoryFile() calls it usable and
        // SaveHistory() writes to it without a question.
        QTest::newRow("empty file")
            << "history.txt" << QByteArray() << MsgAnswer::No << QStringList() << R1 << same;
        QTest::newRow("file of another kind")
            << "history.txt" << QByteArray("[Webvane2 Settings]\r\nHotKey = 27\r\n")
            << MsgAnswer::No << QStringList() << R1 << same;
        // Only the case of the header may differ. The blank belongs to the field, so the field is
        // no longer equal to the header.
        QTest::newRow("header with a blank after it")
            << "history.txt" << QByteArray("[Webvane History] \r\nx\r\n") << MsgAnswer::No
            << QStringList() << R1 << same;
        // An open quote in the header line makes the whole file foreign, while the same slip in an
        // entry costs nothing, as the next rows show.
        QTest::newRow("header quote never closed")
            << "history.txt" << QByteArray("\"[Webvane History]\r\nx\r\n") << MsgAnswer::No
            << QStringList() << R1 << same;
        // An entry's quote reaches no further than its line: without a
        // closing quote there the entry is read as it stands.
        QTest::newRow("entry quote not closed on its line: every line is read")
            << "history.txt" << QByteArray("[Webvane History]\r\na\r\n\"b\r\nc\"\r\nd\r\n")
            << MsgAnswer::No << QStringList{"a", "\"b", "c\"", "d"} << none << same;
        // The blanks before the entry are dropped. As the quote is never closed it is an ordinary
        // character, so the comma still splits and the result is "b with its quote, then c.
        QTest::newRow("last line an unclosed quote")
            << "history.txt" << QByteArray("[Webvane History]\r\na\r\n  \"b,c") << MsgAnswer::No
            << QStringList{"a", "\"b", "c"} << none << same;
        // The closed quote protects its comma, giving x,y as one entry. The z between the closing
        // quote and the next comma is dropped, and w follows as an entry of its own.
        QTest::newRow("entry quote closed on its line")
            << "history.txt" << QByteArray("[Webvane History]\r\n\"x,y\"z,w\r\nv\r\n")
            << MsgAnswer::No << QStringList{"x,y", "w", "v"} << none << same;
        // The list is emptied even when the user declines: the old entries do not survive a
        // missing file.
        QTest::newRow("missing, No")
            << "history.txt" << NoFile << MsgAnswer::No << QStringList() << R2 << NoFile;
        QTest::newRow("missing, Yes creates an empty history file")
            << "history.txt" << NoFile << MsgAnswer::Yes << QStringList() << R2
            << QByteArray("[Webvane History]\r\n");
        // Opening a FIFO for reading normally waits until someone opens it for writing, so a
        // reader that simply opened the path would hang here instead of failing.
        QTest::newRow("a FIFO: refused at once, kept")
            << "history.txt" << Fifo << MsgAnswer::No << QStringList() << R3(FileError::PathAccess)
            << Fifo;
        QTest::newRow("a directory") << "histdir" << Directory << MsgAnswer::No << QStringList()
                                     << R3(FileError::PathAccess) << Directory;
    }

    // Both kinds of target: the address box and the editor's list box.
    void reading() {
        QFETCH(QString, name);
        QFETCH(QByteArray, file);
        QFETCH(MsgAnswer, answer);
        QFETCH(QStringList, entries);
        QFETCH(QString, box);
        QFETCH(QByteArray, fileAfter);
        App().HistoryFile = name;
        // Tests for null rather than empty, so that a row could still ask for an emptied file with
        // QByteArray("").
        const QByteArray expectedAfter = fileAfter.isNull() ? file : fileAfter;

        for (int target = 0; target < 2; ++target) {
            // Placed anew for each target, because the first pass may have changed it: after
            // "missing, Yes" the file exists, and the second pass would no longer see the
            // question.
            Place(name, file);
            ScriptedUiServices ui;
            // Queued in every row, also where no question is expected; the check on the recorded
            // boxes below is what catches a question too many.
            ui.msgAnswers << answer;
            QStringList read;
            if (target == 0) {
                QComboBox combo;
                combo.setEditable(true);
                combo.setMaxCount(MaxAddressListEntries);
                // Old items in the box show that a read replaces the list instead of adding to it,
                // and that a refused file leaves it empty.
                combo.addItems({"old 1", "old 2"});
                combo.setEditText(QStringLiteral("about:blank"));
                ReadHistoryFile(&combo);
                read = ComboEntries(combo);
                // The address shown is not the list's business.
                QCOMPARE(combo.currentText(), QStringLiteral("about:blank"));
            } else {
                QListWidget list;
                list.addItems({"old 1", "old 2"});
                ReadHistoryFile(&list);
                read = ListEntries(list);
            }
            QCOMPARE(read, entries);
            if (box.isEmpty()) {
                QCOMPARE(ui.msgCalls.size(), 0);
            } else {
                // R1 and R2 share a title while the access errors have their own. Of all these
                // boxes only R2 is a question, hence the two buttons.
                const bool isR3 = box.startsWith(QLatin1String("Error #"));
                ExpectOneBox(ui, box, isR3 ? "Webvane: History File Error" : FileTitle,
                             box == R2 ? MsgButtons::YesNo : MsgButtons::Ok);
            }
            QCOMPARE(Content(name), expectedAfter);
        }
    }

    void anEmptyNameIsNotRead() {
        App().HistoryFile.clear();
        ScriptedUiServices ui;
        QComboBox combo;
        combo.addItem(QStringLiteral("kept"));
        // An empty name ends the read before the list is touched, so "kept" stays. A missing or
        // foreign file empties the list instead.
        ReadHistoryFile(&combo);
        QCOMPARE(ComboEntries(combo), QStringList{"kept"});
        QCOMPARE(ui.msgCalls.size(), 0);
    }

    // Lines in UTF-8 and in Latin-1 read and saved again keep their bytes;
    // an entry typed since is written in UTF-8, whatever it holds.
    void everyCharacterKeepsItsBytes() {
        // Four lines with different bytes: UTF-8, Latin-1, a byte order mark in front of text, and
        // plain ASCII. The literal is broken after \xbf because the b of "bom" is a hexadecimal
        // digit and would be read as part of the escape.
        const QByteArray file =
            "[Webvane History]\r\nna\xc3\xafve \xe4\xbe\x8b\xe3\x81\x88\r\n"
            "r\xe9sum\xe9\r\n\xef\xbb\xbf"
            "bom\r\nplain\r\n";
        Place(App().HistoryFile, file);
        ScriptedUiServices ui;
        QListWidget list;
        ReadHistoryFile(&list);
        const QStringList read = ListEntries(list);
        // The byte order mark in the middle of the file is kept as the character U+FEFF of its
        // entry; dropping it would lose three bytes at the next save.
        QCOMPARE(read, (QStringList{"na\u00efve \u4f8b\u3048", "r\u00e9sum\u00e9",
                                    QChar(0xfeff) + QStringLiteral("bom"), "plain"}));
        HistoryListIs(read);
        SaveHistory();
        QCOMPARE(Content(App().HistoryFile), file);

        // The old form belongs to a whole entry, not to its letters. The line read as Latin-1
        // keeps its single byte E9, while the new entry that merely begins with the same text gets
        // C3 A9.
        HistoryListIs(read + QStringList{"caf\u00e9 \U0001F600", "r\u00e9sum\u00e9s"});
        SaveHistory();
        QCOMPARE(Content(App().HistoryFile),
                 file + "caf\xc3\xa9 \xf0\x9f\x98\x80\r\nr\xc3\xa9sum\xc3\xa9s\r\n");
        QCOMPARE(ui.msgCalls.size(), 0);
    }

    // One text in a line of UTF-8 and in a line that is not: both lines
    // are saved in UTF-8, the platform's encoding, whichever came first.
    void oneTextInBothFormsIsSavedInUtf8_data() {
        QTest::addColumn<QByteArray>("lines");
        const QByteArray utf8 = "caf\xc3\xa9\r\n";
        const QByteArray latin1 = "caf\xe9\r\n";
        QTest::newRow("UTF-8 first") << utf8 + latin1;
        QTest::newRow("Latin-1 first") << latin1 + utf8;
    }

    void oneTextInBothFormsIsSavedInUtf8() {
        QFETCH(QByteArray, lines);
        Place(App().HistoryFile, "[Webvane History]\r\n" + lines);
        ScriptedUiServices ui;
        QListWidget list;
        ReadHistoryFile(&list);
        // Once decoded, the two entries are equal, so the text no longer tells which line had
        // which bytes. Both stay in the list, as duplicates are not merged.
        QCOMPARE(ListEntries(list), (QStringList{"caf\u00e9", "caf\u00e9"}));
        HistoryListIs(ListEntries(list));
        SaveHistory();
        QCOMPARE(Content(App().HistoryFile),
                 QByteArray("[Webvane History]\r\ncaf\xc3\xa9\r\ncaf\xc3\xa9\r\n"));
    }

    // A history file name typed into the settings file names the file whose
    // name has those characters in UTF-8: it is found, read and saved.
    void aHistoryFileNamedByHand() {
        // A directory of its own lets the last check list everything in it, without files left by
        // other tests.
        const QString named = dir_.filePath(QStringLiteral("named"));
        QVERIFY(QDir().mkpath(named));
        App().AppPath = named + QLatin1Char('/');
        const QByteArray name = "hist\xc3\xb6.txt";
        // Built from bytes, not from a QString, so the name on disk holds exactly C3 B6 for its
        // last letter before the dot.
        const QByteArray path = QFile::encodeName(named) + "/" + name;
        const QByteArray history = "[Webvane History]\r\nhttp://\xe4\xbe\x8b.jp/\r\n";
        // The plain system call takes those bytes as they are. O_EXCL makes it fail if the file is
        // already there, so the test cannot pass on an older one.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, history.constData(), size_t(history.size())), history.size());
        ::close(fd);
        Place(QStringLiteral("named/") + SettingsFileName, "HistoryFile = " + name + "\r\n");
        ScriptedUiServices ui;
        // Replaces the name that init() set with the one from the settings file, so it has to come
        // before the read. The settings file must already be in AppPath by then.
        LoadSettings();
        QListWidget list;
        ReadHistoryFile(&list);
        QCOMPARE(ListEntries(list), QStringList{"http://\u4f8b.jp/"});
        HistoryListIs(ListEntries(list) + QStringList{"na\u00efve \u4f8b\u3048"});
        SaveHistory();
        QCOMPARE(ui.msgCalls.size(), 0);
        QCOMPARE(FileContent(QFile::decodeName(path)),
                 history + "na\xc3\xafve \xe4\xbe\x8b\xe3\x81\x88\r\n");
        // Exactly two files may be there. A save that encoded the name differently would have made
        // a third beside the one it read.
        QCOMPARE(QDir(named).entryList(QDir::Files),
                 (QStringList{QString::fromUtf8(name), SettingsFileName}));
    }

    void moreEntriesThanAListHolds() {
        // Three entries more than the limit: the read must stop at the limit, keep the first ones
        // in order and report the rest with one box.
        const QStringList addresses = ManyAddresses(MaxAddressListEntries + 3);
        Place(App().HistoryFile, HistoryBytes(addresses));
        const QStringList fit = addresses.mid(0, MaxAddressListEntries);
        {
            ScriptedUiServices ui;
            QComboBox combo;
            combo.setMaxCount(MaxAddressListEntries);
            ReadHistoryFile(&combo);
            QCOMPARE(ComboEntries(combo), fit);
            ExpectOneBox(ui, R3(6), "Webvane: History File Error", MsgButtons::Ok);
        }
        {
            ScriptedUiServices ui;
            QListWidget list;
            ReadHistoryFile(&list);
            QCOMPARE(ListEntries(list), fit);
            ExpectOneBox(ui, R3(6), "Webvane: History File Error", MsgButtons::Ok);
        }
        {
            // The entries past the list stay in the file when the list is
            // saved to it again, edited or not; another file gets the list.
            ScriptedUiServices ui;
            // Meant for the question about "other.txt", which does not exist yet. The two saves to
            // history.txt find a history file and ask nothing.
            ui.msgAnswers << MsgAnswer::Yes;
            HistoryListIs(fit);
            SaveHistory();
            QCOMPARE(Content(App().HistoryFile), HistoryBytes(addresses));
            // One entry fewer in the list, but the three past the limit still follow it in the
            // file. The result is thus all the addresses without the first, not just the shortened
            // list.
            HistoryListIs(fit.mid(1));
            SaveHistory();
            QCOMPARE(Content(App().HistoryFile), HistoryBytes(addresses.mid(1)));
            // The surplus belongs to the file it came from: the new file gets the list's own
            // entries and none of the three.
            App().HistoryFile = QStringLiteral("other.txt");
            SaveHistory();
            QCOMPARE(Content(App().HistoryFile), HistoryBytes(fit.mid(1)));
            // The directory outlives this test, and withoutAnyListNothingIsSaved() later expects
            // that "other.txt" does not exist.
            QVERIFY(QFile::remove(PathOf(App().HistoryFile)));
            App().HistoryFile = QStringLiteral("history.txt");
        }
        // Exactly as many as fit: no message.
        Place(App().HistoryFile, HistoryBytes(fit));
        ScriptedUiServices ui;
        QListWidget list;
        ReadHistoryFile(&list);
        QCOMPARE(list.count(), MaxAddressListEntries);
        QCOMPARE(ui.msgCalls.size(), 0);
    }

    void probe_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<HistoryProbe>("result");
        QTest::newRow("missing") << "history.txt" << NoFile << HistoryProbe::Missing;
        // Usable means that a save may write there, which is why a file of zero length qualifies
        // without a header.
        QTest::newRow("empty") << "history.txt" << QByteArray() << HistoryProbe::Usable;
        QTest::newRow("history") << "history.txt" << HistoryBytes({"a", "b"})
                                 << HistoryProbe::Usable;
        QTest::newRow("header only, in capitals, no line end")
            << "history.txt" << QByteArray("[WEBVANE History]") << HistoryProbe::Usable;
        QTest::newRow("foreign") << "history.txt" << QByteArray("<html>\r\n")
                                 << HistoryProbe::Foreign;
        // Two bytes are enough to make it someone else's file: the first field is empty and not
        // the header.
        QTest::newRow("a line end alone")
            << "history.txt" << QByteArray("\r\n") << HistoryProbe::Foreign;
        QTest::newRow("first field never closed")
            << "history.txt" << QByteArray("\"[Webvane History]\r\n") << HistoryProbe::Foreign;
        QTest::newRow("short name") << "h.tx" << HistoryBytes({"a"}) << HistoryProbe::Usable;
        QTest::newRow("empty name") << "" << NoFile << HistoryProbe::Missing;
        // A directory counts as missing for the probe, while reading and saving report it as an
        // error.
        QTest::newRow("a directory") << "histdir" << Directory << HistoryProbe::Missing;
    }

    void probe() {
        QFETCH(QString, name);
        QFETCH(QByteArray, file);
        QFETCH(HistoryProbe, result);
        App().HistoryFile = name;
        // An empty name would resolve to the test directory itself, so nothing is placed or
        // compared for it.
        if (!name.isEmpty()) Place(name, file);
        ScriptedUiServices ui;
        QCOMPARE(ProbeHistoryFile(), result);
        // The probe only answers: it shows no box and, as checked next, leaves the file as it was.
        QCOMPARE(ui.msgCalls.size(), 0);
        if (!name.isEmpty()) QCOMPARE(Content(name), file);
    }

    void saving_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<MsgAnswer>("answer");   // to the one question, if any
        QTest::addColumn<QStringList>("boxes");  // the texts shown, in order
        QTest::addColumn<bool>("written");       // whether the file now holds the list

        // The old entry differs from those in saving(), so a save that added to the file instead
        // of replacing its content would be noticed.
        const QByteArray history = HistoryBytes({"old"});
        const QStringList none;
        QTest::newRow("missing, Yes")
            << "history.txt" << NoFile << MsgAnswer::Yes << QStringList{S1} << true;
        QTest::newRow("missing, No")
            << "history.txt" << NoFile << MsgAnswer::No << QStringList{S1} << false;
        QTest::newRow("empty: no question")
            << "history.txt" << QByteArray() << MsgAnswer::No << none << true;
        QTest::newRow("history: replaced")
            << "history.txt" << history << MsgAnswer::No << none << true;
        // Yes to P1 is no permission to overwrite. The foreign file keeps its bytes with either
        // answer.
        QTest::newRow("foreign, Yes: never written") << "history.txt" << QByteArray("keep me\r\n")
                                                     << MsgAnswer::Yes << QStringList{P1} << false;
        QTest::newRow("foreign, No")
            << "history.txt" << QByteArray("[x]") << MsgAnswer::No << QStringList{P1} << false;
        QTest::newRow("short name, missing: still written")
            << "h.tx" << NoFile << MsgAnswer::Yes << QStringList{S1} << true;
        QTest::newRow("short name, history: still written")
            << "h.tx" << history << MsgAnswer::No << none << true;
        QTest::newRow("name in a sub-directory")
            << "sub/h.txt" << history << MsgAnswer::No << none << true;
        QTest::newRow("a directory: told, not asked")
            << "histdir" << Directory << MsgAnswer::Yes
            << QStringList{NotSaved("histdir", "It is a directory, not a file.")} << false;
        QTest::newRow("a FIFO: told, not asked, kept")
            << "history.txt" << Fifo << MsgAnswer::Yes
            << QStringList{NotSaved("history.txt", "It is a named pipe (FIFO), not a file.")}
            << false;
        // Yes allows the file to be created, not its directory. The attempt fails with ENOENT, so
        // the question is followed by the failure box.
        QTest::newRow("in a missing directory, Yes: told")
            << "nodir/h.txt" << NoFile << MsgAnswer::Yes
            << QStringList{S1, NotSaved("nodir/h.txt", SystemReason(ENOENT) + ".")} << false;
    }

    void saving() {
        QFETCH(QString, name);
        QFETCH(QByteArray, file);
        QFETCH(MsgAnswer, answer);
        QFETCH(QStringList, boxes);
        QFETCH(bool, written);
        App().HistoryFile = name;
        Place(name, file);
        // Covers what could upset the format: an empty entry, a comma and a letter outside ASCII.
        // HistoryBytes() states how they must be written, with a bare line for the empty one and
        // no quotes.
        const QStringList entries{"http://a.example/", "", "http://b.example/?x=1,2", "caf\u00e9"};
        HistoryListIs(entries);
        ScriptedUiServices ui;
        ui.msgAnswers << answer;
        SaveHistory();
        ExpectBoxes(ui, boxes);
        // In the rows that must not write, the path has to hold what was placed there, be it
        // bytes, a directory, a FIFO or nothing.
        QCOMPARE(Content(name), written ? HistoryBytes(entries) : file);
        // Although P1 asks for another file name, the setting itself is not changed by the save.
        QCOMPARE(App().HistoryFile, name);
    }

    // The default settings name no history file: nothing is asked, nothing
    // written.
    void anEmptyNameWritesNothing() {
        App().HistoryFile.clear();
        HistoryListIs({"a"});
        // Hidden entries are listed too, so a temporary file with a leading dot would also be
        // found.
        const QStringList before = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden);
        ScriptedUiServices ui;
        SaveHistory();
        QCOMPARE(ui.msgCalls.size(), 0);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    }

    // With nobody to answer (an end signal, the hot key), a missing file is
    // created without the question, a foreign one is kept without its box,
    // and a failure is only logged.
    void unattendedSavesAskNothing() {
        Place(App().HistoryFile, NoFile);
        HistoryListIs({"a"});
        ScriptedUiServices ui;
        WebvaneLogOn log;
        {
            // The inner block limits the life of this object: all three saves that must not ask
            // happen while it exists.
            Unattended nobody;
            // Must come before the save. Each call covers one message, and Qt Test fails the test
            // if an announced message does not appear.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not asked, nobody to answer"));
            SaveHistory();
            QCOMPARE(Content(App().HistoryFile), HistoryBytes({"a"}));
            Place(App().HistoryFile, "foreign");
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not asked, nobody to answer"));
            SaveHistory();
            QCOMPARE(Content(App().HistoryFile), QByteArray("foreign"));
            App().HistoryFile = QStringLiteral("nodir/h.txt");
            // Three messages for one save, in this order: the question to create the file is
            // skipped and taken as yes, the write then fails because the directory is missing, and
            // the box about it is held back.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not asked, nobody to answer"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("history not saved to"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not told, nobody to see it"));
            SaveHistory();
        }
        QCOMPARE(ui.msgCalls.size(), 0);
    }

    // A link is written through only to a history file; one to a file of
    // another kind, or to a FIFO, leaves that file as it is.
    void links() {
        HistoryListIs({"new"});
        const QByteArray old = HistoryBytes({"old"});
        // Each case is the target's content and the boxes it must cause. An empty list of boxes
        // also means that the target is to be written.
        const std::pair<QByteArray, QStringList> cases[] = {
            {old, {}},
            {"root:x:0:0:root:/root:/bin/bash\n", {P1}},
            {Fifo, {NotSaved("history.txt", "It is a named pipe (FIFO), not a file.")}},
        };
        for (const auto &[target, boxes] : cases) {
            Place("target", target);
            // Making the link fails if the name is taken. Removing it deletes the link of the pass
            // before, or a file from another test, but not the target.
            QFile::remove(PathOf("history.txt"));
            QVERIFY(QFile::link(PathOf("target"), PathOf("history.txt")));
            ScriptedUiServices ui;
            SaveHistory();
            ExpectBoxes(ui, boxes);
            QCOMPARE(Content("target"), boxes.isEmpty() ? HistoryBytes({"new"}) : target);
            // A save that put a new file in place of the link would leave the target with its old
            // content.
            QVERIFY(QFileInfo(PathOf("history.txt")).isSymLink());
        }
    }

    void roundTrip() {
        // Saved and read back: an entry with a comma comes back as two, an
        // empty entry as an empty one, one that begins with a quote as it
        // was; an empty list is the header alone.
        HistoryListIs({"a,b", "", "c"});
        // An empty file can be saved to without a question; a missing one would bring up S1, for
        // which no answer is queued.
        Place(App().HistoryFile, QByteArray());
        ScriptedUiServices ui;
        SaveHistory();
        QListWidget list;
        ReadHistoryFile(&list);
        QCOMPARE(ListEntries(list), (QStringList{"a", "b", "", "c"}));
        // An entry that begins with a quote comes back, and so do the ones after it.
        HistoryListIs({"a", "\"b", "c"});
        SaveHistory();
        ReadHistoryFile(&list);
        QCOMPARE(ListEntries(list), (QStringList{"a", "\"b", "c"}));

        HistoryListIs({});
        SaveHistory();
        QCOMPARE(Content(App().HistoryFile), QByteArray("[Webvane History]\r\n"));
        ReadHistoryFile(&list);
        QCOMPARE(list.count(), 0);
        QCOMPARE(ui.msgCalls.size(), 0);
    }

    void aFailedWriteKeepsTheOldFile() {
        // The file system refuses to let the file grow past a few bytes, so
        // the write fails in the middle (as on a full disk).
        const QByteArray old = HistoryBytes({"http://old.example/"});
        Place(App().HistoryFile, old);
        // Each line takes 47 to 49 bytes, so a thousand of them come to nearly 49 kB, far beyond
        // the limit of 4096 set below.
        HistoryListIs(ManyAddresses(1000));
        ScriptedUiServices ui;
        // Only the save runs under the limit; the files and the list are prepared before it. A
        // write past the limit fails with EFBIG, whose reason the box must give.
        QVERIFY(WithFileSizeLimit(4096, [] { SaveHistory(); }));

        ExpectBoxes(ui, {NotSaved("history.txt", SystemReason(EFBIG) + ".")});
        QCOMPARE(Content(App().HistoryFile), old);
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir_.path()).entryList({"*history.txt*"}, QDir::Files | QDir::Hidden),
                 QStringList{"history.txt"});
    }

    void aReadOnlyFileIsNotReplaced() {
        const QByteArray old = HistoryBytes({"http://old.example/"});
        Place(App().HistoryFile, old);
        // Renaming a new file over this one would need rights on the directory alone, so a save
        // that works that way succeeds unless it looks at the file's own permissions.
        QFile::setPermissions(PathOf(App().HistoryFile), QFileDevice::ReadOwner);
        HistoryListIs({"new"});
        ScriptedUiServices ui;
        SaveHistory();
        // Told once a run: the next save's failure is not told again.
        SaveHistory();
        ExpectBoxes(ui, {NotSaved("history.txt", "The file is read-only.")});
        QCOMPARE(Content(App().HistoryFile), old);
    }

    void aReadOnlyLocation() {
        // A location no one may create files in, whatever their rights.
        App().AppPath = QStringLiteral("/proc/self/");
        HistoryListIs({"new"});
        ScriptedUiServices ui;
        ui.msgAnswers << MsgAnswer::Yes;
        SaveHistory();
        // First the question, answered with Yes, then the failure. Its reason is left open here,
        // and only the beginning of its title is checked.
        QCOMPARE(ui.msgCalls.size(), 2);
        QCOMPARE(ui.msgCalls[0].text, S1);
        QVERIFY(ui.msgCalls[1].title.startsWith(QStringLiteral("Webvane: ")));
        QVERIFY(!QFile::exists(HistoryFilePath()));
    }

    void withoutAnyListNothingIsSaved() {
        // No main window and no list saved before: the file is never
        // replaced by an empty list, and nothing is asked.
        const QByteArray old = HistoryBytes({"a"});
        Place(App().HistoryFile, old);
        ScriptedUiServices ui;
        SaveHistory();
        QCOMPARE(Content(App().HistoryFile), old);
        // With no list there is not even a question: the missing file is neither offered nor
        // created.
        App().HistoryFile = QStringLiteral("other.txt");
        SaveHistory();
        QCOMPARE(Content(QStringLiteral("other.txt")), NoFile);
        QCOMPARE(ui.msgCalls.size(), 0);
    }

    // The entries read from a list box follow every kind of change to it,
    // also after an earlier read.
    void listEntriesFollowTheBox() {
        QComboBox box;
        box.setEditable(true);
        box.addItems({"a", "b"});
        // This first read comes before the changes on purpose: a list remembered from it would be
        // out of date at the next step.
        QCOMPARE(AddressListEntries(&box), (QStringList{"a", "b"}));
        box.addItem("c");
        QCOMPARE(AddressListEntries(&box), (QStringList{"a", "b", "c"}));
        box.insertItem(0, "z");
        QCOMPARE(AddressListEntries(&box), (QStringList{"z", "a", "b", "c"}));
        // Index 2 of z, a, b, c is the b, so the entries behind a removed one must move up.
        box.removeItem(2);
        QCOMPARE(AddressListEntries(&box), (QStringList{"z", "a", "c"}));
        box.setItemText(1, "y");
        QCOMPARE(AddressListEntries(&box), (QStringList{"z", "y", "c"}));
        box.clear();
        QCOMPARE(AddressListEntries(&box), QStringList());
        box.addItems({"", "d", "d"});
        QCOMPARE(AddressListEntries(&box), (QStringList{"", "d", "d"}));
    }

    void creatingAnEmptyHistoryFile() {
        ScriptedUiServices ui;
        Place(App().HistoryFile, QByteArray("anything at all\r\n"));
        // Replaces whatever is there without asking, so a caller has to settle beforehand that the
        // file may be overwritten.
        QCOMPARE(CreateEmptyHistoryFile(), FileError::None);
        QCOMPARE(Content(App().HistoryFile), QByteArray("[Webvane History]\r\n"));
        QCOMPARE(ui.msgCalls.size(), 0);
        // After R2's Yes at start-up: a file that cannot be created is told.
        App().HistoryFile = QStringLiteral("nodir/h.txt");
        ui.msgAnswers << MsgAnswer::Yes;
        QListWidget list;
        ReadHistoryFile(&list);
        // Yes to R2 leads to the attempt, which fails for want of the directory. The second box
        // shares its title with a failed save but has a text of its own.
        QCOMPARE(ui.msgCalls.size(), 2);
        QCOMPARE(ui.msgCalls[0].text, R2);
        QCOMPARE(ui.msgCalls[1].title, QStringLiteral("Webvane: History Not Saved"));
        QCOMPARE(ui.msgCalls[1].text, "The history file was not created:\n" +
                                          PathOf("nodir/h.txt") + "\n\n" + SystemReason(ENOENT) +
                                          ".");
    }

    void sharedMessages() {
        ScriptedUiServices ui;
        // The answers are used up in order: the first call gets Yes and returns true, the second
        // gets No and returns false.
        ui.msgAnswers << MsgAnswer::Yes << MsgAnswer::No;
        QVERIFY(AskCreateHistoryFile());
        QVERIFY(!AskCreateHistoryFile());
        QCOMPARE(ui.msgCalls.size(), 2);
        QCOMPARE(
            ui.msgCalls[0].text,
            QStringLiteral("Indicated history file does not exist! Do you want to create it?"));
        QCOMPARE(ui.msgCalls[0].title, FileTitle);
        QCOMPARE(ui.msgCalls[0].buttons, MsgButtons::YesNo);
        // ExpectOneBox() counts every recorded box, so the two questions have to be cleared first.
        ui.msgCalls.clear();
        ShowForeignHistoryFileMessage();
        ExpectOneBox(ui, P1, FileTitle, MsgButtons::YesNo);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code needs the full
// class before it and is included at the end.
WEBVANE_TEST_MAIN(HistoryTest)
#include "tst_history.moc"
