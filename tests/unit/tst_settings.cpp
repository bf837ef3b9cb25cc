/*
 * Tests how the settings file is read into the program's state and written back. Each test works
 * in a temporary directory: init() resets the state, points AppPath there and removes the settings
 * file, after which a test places bytes, calls LoadSettings() or SaveSettings(), and compares the
 * state, the file and the message boxes recorded by ScriptedUiServices. The reading tests fix the
 * syntax and what a fault leaves behind; the writing tests fix the exact bytes, and what becomes
 * of a file that cannot be written or is not the program's own.
 */
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/TextFile.h"
#include "root/ProgramState.h"
#include "root/modMain.h"
#include "tests/support/Files.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/SettingsValues.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebvaneLogOn.h"

namespace {

using Values = SettingsValues;

Values Current() { return CurrentSettings(); }

// The values a fault falls back to, 27, 2 and 1 in the last three members, differ from the zeros
// of a freshly reset state, so a test can tell the two apart.
const Values Defaults = DefaultSettings();

}  // namespace

namespace QTest {
// QCOMPARE prints both sides with this when they differ. Qt Test releases the text with delete[],
// which matches the allocation of qstrdup.
template <>
char *toString(const Values &v) {
    return qstrdup(QStringLiteral("{%1, %2, %3, %4, %5}")
                       .arg(v.historyFile)
                       .arg(v.updateHistory)
                       .arg(v.hotKey)
                       .arg(v.hotKeyStatus)
                       .arg(v.newWindow)
                       .toUtf8());
}
}  // namespace QTest

// Lets a Values travel through a test data column and QFETCH.
Q_DECLARE_METATYPE(Values)

class SettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // QVERIFY returns from this helper only: a failed open marks the test as failed, but the
    // caller goes on.
    void WriteSettings(const QByteArray &bytes) {
        QFile file(SettingsFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // A missing file and an empty one both give an empty array here.
    QByteArray ReadSettings() {
        QFile file(SettingsFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // Runs before each test and each data row. The order matters: the reset comes first, then
    // AppPath, and only then is SettingsFilePath() asked, since it follows AppPath.
    void init() {
        ProgramState::Reset();
        App().AppPath = dir_.path() + QLatin1Char('/');
        QFile::remove(SettingsFilePath());
    }

    // The braces hold the history name, the update flag, the hot key, its status and the new
    // window value, in this order. In a file that reads well, an absent key leaves empty, false or
    // 0; a fault gives 27, 2 and 1 instead, while a history name read before it stays.
    void reads_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Values>("expected");
        QTest::addColumn<QString>("message");  // the malformed item, or empty for no box

        const QByteArray base = "[Webvane2 Settings]\r\n \r\n";
        QTest::newRow("first-run file")
            << base +
                   "Toolbar = True\r\nAddressBar = True\r\nHistoryFile = \r\n"
                   "UpdateHistory = False\r\nHotKey = 27\r\nHotKeyStatus = 2\r\nNewWindow = 1\r\n"
            << Values{QString(), false, 27, 2, 1} << QString();
        QTest::newRow("keys in capitals, blanks anywhere")
            << base + "HOTKEY=65\r\n   hotkeystatus   =   3   \r\nNewWindow =2\r\n"
            << Values{QString(), false, 65, 3, 2} << QString();
        QTest::newRow("history name keeps its case")
            << QByteArray("HistoryFile = My History.txt\r\n")
            << Values{"My History.txt", false, 0, 0, 0} << QString();
        // Digits count up to the first character that does not fit, so 27abc is 27. A half goes to
        // the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
        QTest::newRow("leading number, blanks inside, halves to even")
            << QByteArray("hotkey = 27abc\r\nhotkeystatus = 2.5\r\nnewwindow = 3.5\r\n")
            << Values{QString(), false, 27, 2, 4} << QString();
        // A blank between digits is dropped, not taken as the end of the number: "1 2" is 12.
        QTest::newRow("no number gives 0, blanks inside ignored")
            << QByteArray("hotkey = abc\r\nnewwindow = 1 2\r\nhotkeystatus = -7\r\n")
            << Values{QString(), false, 0, -7, 12} << QString();
        // 1e2 is 100, and &h1B is 16 + 11 = 27.
        QTest::newRow("exponent and hexadecimal")
            << QByteArray("hotkey = 1e2\r\nnewwindow = &h1B\r\n")
            << Values{QString(), false, 100, 0, 27} << QString();
        // The letter d marks an exponent as e does. A value too close to zero is no fault, unlike
        // one too large, which a later row covers.
        QTest::newRow("too small for a double is 0")
            << QByteArray("hotkey = 1e-400\r\nnewwindow = -5d-999\r\n")
            << Values{QString(), false, 0, 0, 0} << QString();
        // The literal 2147483648 is wider than int, but its negation is a constant that fits, so
        // the braces accept it without a narrowing error.
        QTest::newRow("32-bit limits")
            << QByteArray("hotkey = 2147483647\r\nnewwindow = -2147483648\r\n")
            << Values{QString(), false, 2147483647, 0, -2147483648} << QString();
        QTest::newRow("updatehistory as numbers") << QByteArray("updatehistory = -1\r\n")
                                                  << Values{QString(), true, 0, 0, 0} << QString();
        // The first line sets the flag, so the expected false can only come from reading the 0.
        QTest::newRow("updatehistory 0")
            << QByteArray("updatehistory = true\r\nupdatehistory = 0\r\n")
            << Values{QString(), false, 0, 0, 0} << QString();
        // The line "= 5" has an empty key and is passed over like the unknown one; the second
        // hotkey line replaces the 1 with 2.
        QTest::newRow("last occurrence wins, unknown and empty keys ignored")
            << QByteArray("hotkey = 1\r\ncolour = red\r\n= 5\r\nhotkey = 2\r\n")
            << Values{QString(), false, 2, 0, 0} << QString();
        // Each of the nine marks begins a line without =, which would otherwise bring the box and
        // the defaults; reaching hotkey = 9 shows that all were skipped.
        QTest::newRow("comment marks and empty lines")
            << QByteArray(
                   ";x\r\n*x\r\n(x\r\n\\x\r\n'x\r\n[x\r\n{x\r\n:x\r\n/x\r\n\r\nhotkey = 9\r\n")
            << Values{QString(), false, 9, 0, 0} << QString();
        // Only the first = divides key from value, which leaves a=b.txt whole.
        QTest::newRow("later = belongs to the value")
            << QByteArray("historyfile = a=b.txt\r\n") << Values{"a=b.txt", false, 0, 0, 0}
            << QString();
        // The two keys are accepted without a fault, so the other values stay at 0 and do not turn
        // into the defaults.
        QTest::newRow("toolbar False is not read back")
            << QByteArray("Toolbar = False\r\nAddressBar = False\r\n")
            << Values{QString(), false, 0, 0, 0} << QString();

        // The fault ends the reading. The 5 read before it gives way to the default 27, the 6
        // after it is not reached, and h.txt stays.
        QTest::newRow("updatehistory yes: defaults, no box")
            << QByteArray(
                   "historyfile = h.txt\r\nhotkey = 5\r\nupdatehistory = yes\r\nhotkey = 6\r\n")
            << Values{"h.txt", false, 27, 2, 1} << QString();
        QTest::newRow("updatehistory empty: defaults, no box")
            << QByteArray("updatehistory =\r\n") << Defaults << QString();
        // One more than the largest 32-bit value, which the row on limits accepts.
        QTest::newRow("number beyond 32 bits: defaults")
            << QByteArray("hotkey = 2147483648\r\n") << Defaults << QString();
        QTest::newRow("number beyond a double: defaults")
            << QByteArray("hotkey = 1e999\r\n") << Defaults << QString();
        // The box shows the item in small letters although the file has HotKey. The newwindow line
        // after it is not reached: the result is the default 1, not 2.
        QTest::newRow("line without = shows the box, then defaults")
            << QByteArray("historyfile = keep.txt\r\nHotKey 65\r\nnewwindow = 2\r\n")
            << Values{"keep.txt", false, 27, 2, 1} << QString("hotkey 65");
        // A comma ends a field as a line end does, so the reader sees "historyfile = a" and then
        // "b.txt", which has no = and is reported.
        QTest::newRow("comma cuts a name; the rest is malformed")
            << QByteArray("historyfile = a,b.txt\r\n") << Values{"a", false, 27, 2, 1}
            << QString("b.txt");
        // The quote opens a field that the file never closes. The 5 from the line before is
        // replaced by the default too.
        QTest::newRow("unterminated quote: defaults, no box")
            << QByteArray("hotkey = 5\r\n\"hotkey = 6\r\n") << Defaults << QString();
        // If the mark stayed in the text, the first line would not begin with [ and would count as
        // malformed.
        QTest::newRow("saved with a UTF-8 byte order mark")
            << "\xef\xbb\xbf" + base + "HotKey = 65\r\nHotKeyStatus = 3\r\n"
            << Values{QString(), false, 65, 3, 0} << QString();
        // The bytes are not valid UTF-8, so each becomes the Latin-1 character of the same value.
        // The length is given because the data is no ordinary text.
        QTest::newRow("binary garbage") << QByteArray("\x01\x02\xff\xfe\x80", 5) << Defaults
                                        << QString("\x01\x02\u00ff\u00fe\u0080");
        // The length of 14 is needed: without it the array would end at the first NUL, after 10
        // bytes.
        QTest::newRow("NUL bytes") << QByteArray("hotkey = 4\0\0\r\n", 14)
                                   << Values{QString(), false, 4, 0, 0} << QString();
        // A missing line is no fault, so the value stays 0 and does not become the default 1.
        QTest::newRow("no NewWindow line leaves 0")
            << QByteArray("HotKey = 27\r\nHotKeyStatus = 2\r\n")
            << Values{QString(), false, 27, 2, 0} << QString();
    }

    void reads() {
        QFETCH(QByteArray, file);
        QFETCH(Values, expected);
        QFETCH(QString, message);
        WriteSettings(file);
        // Created before the load, so that a box the load shows is recorded in msgCalls.
        ScriptedUiServices ui;
        LoadSettings();
        QCOMPARE(Current(), expected);
        if (message.isEmpty()) {
            QCOMPARE(ui.msgCalls.size(), 0);
        } else {
            QCOMPARE(ui.msgCalls.size(), 1);
            QCOMPARE(ui.msgCalls[0].text,
                     "|" + message +
                         "| The settings in configuration file is saved to unknown format! "
                         "Program will use default settings!");
            QCOMPARE(ui.msgCalls[0].title, QStringLiteral("Webvane: Error"));
            QCOMPARE(ui.msgCalls[0].buttons, MsgButtons::Ok);
            QCOMPARE(ui.msgCalls[0].icon, MsgIcon::Critical);
        }
        // Reading never writes.
        QCOMPARE(ReadSettings(), file);
    }

    void missingOrUnreadableFileGivesDefaults() {
        ScriptedUiServices ui;
        // The defaults do not touch the history name, so a name set beforehand must come through.
        App().HistoryFile = QStringLiteral("kept.txt");
        LoadSettings();
        QCOMPARE(Current(), (Values{"kept.txt", false, 27, 2, 1}));
        // A directory under the file's name exists but cannot be read as a file. HotKey is first
        // moved to 3, so that 27 proves the defaults were applied again.
        QVERIFY(QDir().mkdir(SettingsFilePath()));
        App().HotKey = 3;
        LoadSettings();
        QCOMPARE(App().HotKey, 27);
        // Removed here, as the QFile::remove in init() does not delete a directory.
        QVERIFY(QDir().rmdir(SettingsFilePath()));
        QCOMPARE(ui.msgCalls.size(), 0);
    }

    void aHugeLineIsHandled() {
        // About a million digits make a number beyond a double, which gives the defaults without a
        // box.
        WriteSettings("hotkey = " + QByteArray(1 << 20, '7') + "\r\nnewwindow = 2\r\n");
        ScriptedUiServices ui;
        LoadSettings();
        QCOMPARE(Current(), Defaults);
        WriteSettings("x" + QByteArray(1 << 20, 'y') + "\r\n");
        LoadSettings();
        // One box for both loads: the huge number showed none, the long line without = showed this
        // one.
        QCOMPARE(ui.msgCalls.size(), 1);
        QVERIFY(ui.msgCalls[0].text.startsWith("|xyyy"));
    }

    void writesTheNineLines() {
        // No main window: the last known check marks (both set at start).
        SaveSettings();
        QCOMPARE(ReadSettings(), QByteArray("[Webvane2 Settings]\r\n \r\nToolbar = True\r\n"
                                            "AddressBar = True\r\nHistoryFile = \r\n"
                                            "UpdateHistory = False\r\nHotKey = 0\r\n"
                                            "HotKeyStatus = 0\r\nNewWindow = 0\r\n"));
        AppState &app = App();
        // Only one of the two check marks changes, so a mix-up between Toolbar and AddressBar
        // would show in the bytes.
        app.LastToolbarChecked = false;
        app.HistoryFile = QStringLiteral("My Hist\u00f6ry.txt");
        app.UpdateHistory = true;
        app.HotKey = -5;
        app.HotKeyStatus = 3;
        app.NewWindow = 2147483647;
        SaveSettings();
        QCOMPARE(ReadSettings(),
                 QByteArray("[Webvane2 Settings]\r\n \r\nToolbar = False\r\n"
                            "AddressBar = True\r\nHistoryFile = My Hist\xc3\xb6ry.txt\r\n"
                            "UpdateHistory = True\r\nHotKey = -5\r\n"
                            "HotKeyStatus = 3\r\nNewWindow = 2147483647\r\n"));
    }

    void roundTrip() {
        AppState &app = App();
        app.HistoryFile = QStringLiteral("Sub/History File.txt");
        app.UpdateHistory = true;
        app.HotKey = 112;
        app.HotKeyStatus = 1;
        app.NewWindow = 0;
        const Values saved = Current();
        SaveSettings();
        // Clears the values in memory, so that what the load gives can only come from the file.
        // The reset also makes it necessary to set AppPath again.
        ProgramState::Reset();
        App().AppPath = dir_.path() + QLatin1Char('/');
        ScriptedUiServices ui;
        LoadSettings();
        QCOMPARE(Current(), saved);
        QCOMPARE(ui.msgCalls.size(), 0);

        // A file name in UTF-8 or, written by hand, in Latin-1: read with
        // every character, and a file saved unchanged keeps its bytes.
        for (const QByteArray &name :
             {QByteArray("hist\xc3\xb6 \xe4\xbe\x8b.txt"), QByteArray("hist\xf6.txt")}) {
            // Has the same lines, order and line ends as SaveSettings() writes; otherwise the
            // comparison of bytes after saving could not hold.
            const QByteArray file =
                "[Webvane2 Settings]\r\n \r\nToolbar = True\r\n"
                "AddressBar = True\r\nHistoryFile = " +
                name +
                "\r\nUpdateHistory = True\r\nHotKey = 112\r\n"
                "HotKeyStatus = 1\r\nNewWindow = 0\r\n";
            WriteSettings(file);
            LoadSettings();
            QCOMPARE(App().HistoryFile, name.endsWith("\xf6.txt")
                                            ? QStringLiteral("hist\u00f6.txt")
                                            : QStringLiteral("hist\u00f6 \u4f8b.txt"));
            // For the Latin-1 name the single byte f6 must come back, although the same character
            // set in memory by writesTheNineLines is written as c3 b6.
            SaveSettings();
            QCOMPARE(ReadSettings(), file);
        }
        QCOMPARE(ui.msgCalls.size(), 0);
    }

    // A settings file that cannot be written is told once a run, with the
    // file and the reason; the log has it too.
    void anUnwritableFileIsToldOnce() {
        ScriptedUiServices ui;
        // The directories do not exist and saving does not create them, so opening the file fails
        // with ENOENT.
        App().AppPath = dir_.filePath(QStringLiteral("no/such/dir/"));
        const WebvaneLogOn log;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^settings not saved to \".*/no/such/dir/"
                                                "webvane2.ini\" : \".+\"$"));
        SaveSettings();
        QVERIFY(!QFile::exists(SettingsFilePath()));
        // The second save logs its warning again, and ignoreMessage fails the test if it does not
        // come; the box, in contrast, stays at one.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^settings not saved to"));
        SaveSettings();
        QCOMPARE(ui.msgCalls.size(), 1);
        QCOMPARE(ui.msgCalls[0].title, QStringLiteral("Webvane: Settings Not Saved"));
        QCOMPARE(ui.msgCalls[0].text, "The settings were not saved to\n" + SettingsFilePath() +
                                          "\n\n" + SystemReason(ENOENT) + ".");
        QCOMPARE(ui.msgCalls[0].icon, MsgIcon::Critical);
    }

    void aFailedWriteKeepsTheOldFile() {
        // The file system refuses to let the file grow past 512 bytes, about
        // half the new settings, so the write fails in the middle (as on a
        // full disk).
        const QByteArray old = "[Webvane2 Settings]\r\nHotKey = 65\r\n";
        WriteSettings(old);
        // A thousand characters in the name alone take the new file past the limit of 512 bytes.
        App().HistoryFile = QString(1000, QLatin1Char('h'));
        ScriptedUiServices ui;
        QVERIFY(WithFileSizeLimit(512, [] { SaveSettings(); }));

        QCOMPARE(ReadSettings(), old);
        QCOMPARE(ui.msgCalls.size(), 1);
        // EFBIG is the error of a write past the file size limit, so the box gives the reason of
        // the write itself.
        QVERIFY(ui.msgCalls[0].text.endsWith(SystemReason(EFBIG) + "."));
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir_.path()).entryList({"*webvane2.ini*"}, QDir::Files | QDir::Hidden),
                 QStringList{"webvane2.ini"});
    }

    // A directory the user may not write in (one a sudo run made) is told
    // once, with where it is, whose it is and how to fix it, in place of a
    // box for each file.
    void aDirectoryThatTakesNoFilesIsToldWithItsOwner() {
        // A directory of its own, since the permissions on the way to the settings are changed
        // here.
        QTemporaryDir home;
        const QString config = home.filePath("Webvane/");
        QVERIFY(QDir().mkpath(config));
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        // QTemporaryDir gives access to its owner alone; another user needs the right to pass
        // through it to reach the directory inside.
        QFile::setPermissions(home.path(), open);
        // Root's, as after a sudo run; or, run as an ordinary user, one's own
        // without the right to write.
        const bool root = ::geteuid() == 0;
        // Run as root, the directory is left writable for its owner, and belonging to root is
        // enough to keep the helper's user out. Run as an ordinary user, the owner's own right to
        // write must go.
        QFile::setPermissions(config, root ? open : open & ~QFile::WriteOwner);
        QByteArray output;
        QCOMPARE(AsOrdinaryUser({"save-settings", config}, &output), 1);
        // Given back before the check on the output, so that the directory can be removed even if
        // that check fails.
        QFile::setPermissions(config, open);
        // The suggested command shows the path without its final separator, while the message
        // above it shows config as it was passed, with one.
        const QString dir = QDir::cleanPath(config);
        const QString fix = root ? QStringLiteral(
                                       "The directory belongs to root, and you (nobody) may "
                                       "not write in it: as after Webvane was run once "
                                       "with sudo.\n\nTo fix it, make it yours again:\n"
                                       "sudo chown -R nobody: \"%1\"")
                                       .arg(dir)
                                 : QStringLiteral(
                                       "The directory is yours, but you may not write in "
                                       "it.\n\nTo fix it, let yourself write in it:\n"
                                       "chmod u+w \"%1\"")
                                       .arg(dir);
        QCOMPARE(QString::fromLocal8Bit(output),
                 "Webvane: Configuration Directory\nWebvane cannot save its settings and history "
                 "in\n" +
                     config + "\n\n" + fix + "\n");
    }

    // A file that does not read as the program's settings keeps its bytes:
    // moved aside under the kept name (a second one beside the first), the
    // settings written in its place. A link to a file of another kind stays
    // a link, kept aside, and the file it leads to is untouched; a link to
    // the program's own settings is written through. A FIFO is never waited
    // on nor replaced.
    void aFileNotOfTheProgramKeepsItsBytes() {
        const QString path = SettingsFilePath();
        const QString kept = path + ".unknown";
        const QByteArray text = "Dear diary,\r\ntoday I wrote this.\r\n";
        ScriptedUiServices ui;
        WriteSettings(text);
        LoadSettings();
        QCOMPARE(ui.msgCalls.size(), 1);  // the unknown-format box
        SaveSettings();
        QCOMPARE(FileContent(kept), text);
        QVERIFY(ReadSettings().startsWith("[Webvane2 Settings]\r\n"));
        // This line has the form of a setting, but its value is neither true nor false nor a
        // number, so the file counts as foreign. No load comes before the save, so the save must
        // judge the file by itself.
        WriteSettings("updatehistory = maybe\r\n");
        SaveSettings();
        QCOMPARE(FileContent(kept), text);
        QCOMPARE(FileContent(kept + "-2"), QByteArray("updatehistory = maybe\r\n"));

        const QString target = dir_.filePath("passwd");
        const QByteArray foreign = "root:x:0:0:root:/root:/bin/bash\n";
        // The link leads in turn to a foreign file, to a FIFO and to nothing. FileContent gives
        // the same markers back, so one comparison covers the three cases.
        for (const QByteArray &content : {foreign, Fifo, NoFile}) {
            QFile::remove(path);
            // The kept name must be free, or the link moved aside would get a numbered name and
            // the check on its target would look at the wrong file.
            QFile::remove(kept);
            QVERIFY(PlaceFile(target, content));
            QVERIFY(QFile::link(target, path));
            SaveSettings();
            QCOMPARE(FileContent(target), content);
            // The path now holds a real file: the link itself was moved to the kept name, still
            // with its old target.
            QVERIFY(!QFileInfo(path).isSymLink());
            QVERIFY(ReadSettings().startsWith("[Webvane2 Settings]\r\n"));
            QCOMPARE(QFileInfo(kept).symLinkTarget(), target);
        }
        QFile::remove(path);
        // One known key is enough to pass as the program's settings, even without the header line.
        QVERIFY(PlaceFile(target, "hotkey = 65\r\n"));
        QVERIFY(QFile::link(target, path));
        SaveSettings();
        QVERIFY(QFileInfo(path).isSymLink());
        QVERIFY(FileContent(target).startsWith("[Webvane2 Settings]\r\n"));

        // Removes the link, not the file it leads to.
        QFile::remove(path);
        QVERIFY(PlaceFile(path, Fifo));
        // Drops the box of the first load, so that the count below covers the FIFO only.
        ui.msgCalls.clear();
        LoadSettings();
        // The load returns with the defaults although nothing writes to the FIFO; an ordinary
        // blocking open for reading would wait here.
        QCOMPARE(Current(), Defaults);
        SaveSettings();
        QCOMPARE(FileContent(path), Fifo);
        QCOMPARE(ui.msgCalls.size(), 1);
        QVERIFY(ui.msgCalls[0].text.endsWith("It is a named pipe (FIFO), not a file."));
        // The directory is shared by all tests of the class and init() removes only the settings
        // file, so the others are cleaned up here.
        QFile::remove(path);
        QFile::remove(kept);
        QFile::remove(kept + "-2");
        QFile::remove(target);
    }

    // The program's directory as the settings and history paths take it.
    void executableDirectory_data() {
        QTest::addColumn<QString>("dirPath");
        QTest::addColumn<QString>("expected");
        QTest::newRow("without separator") << "/opt/webvane"
                                           << "/opt/webvane/";
        QTest::newRow("with separator") << "/opt/webvane/"
                                        << "/opt/webvane/";
        // The root already ends in a separator; adding one without looking would give "//".
        QTest::newRow("root") << "/"
                              << "/";
    }

    void executableDirectory() {
        QFETCH(QString, dirPath);
        QFETCH(QString, expected);
        QCOMPARE(ExecutableDirectory(dirPath), expected);
    }
};

WEBVANE_TEST_MAIN(SettingsTest)
#include "tst_settings.moc"
