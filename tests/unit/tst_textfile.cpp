/*
 * Tests the reading of text files field by field, the writing of lines, and the errors both
 * report. The reading tests put bytes into a temporary file and compare the fields and FileError
 * values that TextFileReader gives. The writing tests check that a save either replaces the whole
 * file or leaves the old bytes, with no other file beside it. Cases that need a user without
 * root's rights, or a process killed halfway, run in a helper program and are judged by what it
 * leaves on disk.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "app/TextFile.h"
#include "root/ProgramState.h"
#include "tests/support/Files.h"
#include "tests/support/TestMain.h"

class TextFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Lets an ordinary user reach the test's directory.
    void OpenToOrdinaryUser() {
        // QTemporaryDir gives access to its owner alone. Others may now list and enter the
        // directory but not create files in it.
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);
    }

    // Each call overwrites the same f.txt, so a path returned earlier then leads to the new bytes.
    QString Write(const QByteArray &bytes) {
        const QString path = dir_.filePath(QStringLiteral("f.txt"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return path;
    }

private slots:
    void init() { ProgramState::Reset(); }

    void readsFields_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("one line") << QByteArray("abc\r\n") << QStringList{"abc"};
        QTest::newRow("no final line end") << QByteArray("abc") << QStringList{"abc"};
        QTest::newRow("lone LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb") << QStringList{"a", "b"};
        QTest::newRow("comma splits") << QByteArray("a,b\r\nc\r\n") << QStringList{"a", "b", "c"};
        // The comma ends the field a, and the line end right after it ends a second, empty one.
        QTest::newRow("comma at line end") << QByteArray("a,\r\nb") << QStringList{"a", "", "b"};
        // Only blanks and tabs before a field are dropped; the blank after b stays.
        QTest::newRow("leading blanks skipped")
            << QByteArray("   a b \r\n\tc") << QStringList{"a b ", "c"};
        QTest::newRow("empty line is an empty field")
            << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
        QTest::newRow("quoted keeps comma")
            << QByteArray("\"a,b\",c\r\n") << QStringList{"a,b", "c"};
        QTest::newRow("after closing quote up to comma is passed over")
            << QByteArray("\"a\"xyz,b\r\n") << QStringList{"a", "b"};
        // Inside quotes a line end is text like any other and keeps both its bytes.
        QTest::newRow("quote spans lines")
            << QByteArray("\"a\r\nb\"\r\nc") << QStringList{"a\r\nb", "c"};
        QTest::newRow("UTF-8") << QByteArray(
                                      "na\xc3\xafve \xe4\xbe\x8b\xe3\x81\x88,\xf0\x9f\x98\x80\r\n")
                               << QStringList{"na\u00efve \u4f8b\u3048", "\U0001F600"};
        // Bytes that are not UTF-8 are read one character each, as Latin-1.
        QTest::newRow("Latin-1") << QByteArray("caf\xe9\r\n") << QStringList{"caf\u00e9"};
        // Together c3 a9 would be one character. The comma parts them, and since neither byte
        // alone is valid UTF-8, each field is read as Latin-1.
        QTest::newRow("a character cut by a comma")
            << QByteArray("\xc3,\xa9\r\n") << QStringList{"\u00c3", "\u00a9"};
        // The first line spells "/" in two bytes where one is enough, the second encodes U+D800,
        // half of a surrogate pair. UTF-8 forbids both.
        QTest::newRow("an overlong form and an encoded surrogate are not UTF-8")
            << QByteArray("\xc0\xaf\r\n\xed\xa0\x80\r\n")
            << QStringList{"\u00c0\u00af", "\u00ed\u00a0\u0080"};
        // Only the mark at the very start of the file is dropped; the one on the second line stays
        // as the character U+FEFF.
        QTest::newRow("byte order mark of a UTF-8 editor is no text")
            << QByteArray("\xef\xbb\xbf[head]\r\n\xef\xbb\xbfx")
            << QStringList{"[head]", QChar(0xfeff) + QStringLiteral("x")};
        // The length of 5 is given because the array would otherwise end at the NUL.
        QTest::newRow("NUL bytes")
            << QByteArray("a\0b\r\n", 5) << QStringList{QString("a") + QChar(0) + "b"};
    }

    void readsFields() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, fields);
        TextFileReader reader;
        QCOMPARE(reader.Open(Write(bytes)), FileError::None);
        QStringList read;
        while (!reader.AtEnd()) {
            QString field;
            QCOMPARE(reader.ReadField(field), FileError::None);
            read << field;
        }
        QCOMPARE(read, fields);
        QString field;
        // After the last field a read reports an error rather than an empty field, which a caller
        // could take for an empty line.
        QCOMPARE(reader.ReadField(field), FileError::InputPastEnd);
    }

    void errors() {
        // The same reader is opened again and again, also after failures, so each Open must start
        // afresh.
        TextFileReader reader;
        QCOMPARE(reader.Open(dir_.filePath(QStringLiteral("missing.txt"))), FileError::NotFound);
        QCOMPARE(reader.Open(dir_.path()), FileError::PathAccess);

        QCOMPARE(reader.Open(Write(QByteArray())), FileError::None);
        QVERIFY(reader.AtEnd());
        QString field;
        QCOMPARE(reader.ReadField(field), FileError::InputPastEnd);

        QCOMPARE(reader.Open(Write("\"never closed\r\nmore")), FileError::None);
        QCOMPARE(reader.ReadField(field), FileError::InputPastEnd);
        // The search for the closing quote has used up the rest of the file, so a loop on AtEnd()
        // ends after this error.
        QVERIFY(reader.AtEnd());
    }

    void readsTheFirstFieldAlone() {
        QString field;
        // Tells a file that could not be opened from one that was opened but ended too early.
        bool opened = false;
        QCOMPARE(TextFileReader::ReadFirstField(Write("head,rest\r\n" + QByteArray(200000, 'x')),
                                                field, opened),
                 FileError::None);
        QVERIFY(opened);
        QCOMPARE(field, QStringLiteral("head"));
        // A first field longer than the part read up front is read whole.
        const QByteArray longField(100000, 'y');
        QCOMPARE(TextFileReader::ReadFirstField(Write(longField + "\r\nnext"), field, opened),
                 FileError::None);
        QCOMPARE(field, QString::fromLatin1(longField));
        // The quote is never closed, so the whole file is searched before the error is given.
        QCOMPARE(TextFileReader::ReadFirstField(Write("\"" + longField), field, opened),
                 FileError::InputPastEnd);
        QVERIFY(opened);
        QCOMPARE(TextFileReader::ReadFirstField(Write("\xef\xbb\xbf[head]\r\n"), field, opened),
                 FileError::None);
        QCOMPARE(field, QStringLiteral("[head]"));
        QCOMPARE(TextFileReader::ReadFirstField(Write(QByteArray()), field, opened),
                 FileError::InputPastEnd);
        QCOMPARE(
            TextFileReader::ReadFirstField(dir_.filePath(QStringLiteral("missing")), field, opened),
            FileError::NotFound);
        QVERIFY(!opened);
    }

    void writesLinesWithCrLfAndReplacesAtomically() {
        const QString path = dir_.filePath(QStringLiteral("w.txt"));
        QCOMPARE(WriteTextLines(path, {"one", "", "caf\u00e9"}), FileError::None);
        QCOMPARE(FileContent(path), QByteArray("one\r\n\r\ncaf\xc3\xa9\r\n"));
        QCOMPARE(FileLength(path).length, 14);
        QCOMPARE(FileLength(dir_.filePath(QStringLiteral("none"))).error, FileError::NotFound);

        // A read-only file is not replaced, and a failed write keeps the old bytes.
        OpenToOrdinaryUser();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther);
        // The helper runs without root's rights, as root could write despite the permissions; its
        // exit code 1 stands for the failed write.
        QCOMPARE(AsOrdinaryUser({"write-lines", path, "new"}), 1);
        QCOMPARE(FileContent(path), QByteArray("one\r\n\r\ncaf\xc3\xa9\r\n"));
    }

    // A file the user may write, in a directory where no new file can be
    // made: never written in place, so the save fails and the file keeps
    // its content.
    void aClosedDirectoryKeepsTheOldFile() {
        OpenToOrdinaryUser();
        const QString closed = dir_.filePath(QStringLiteral("closed"));
        const QString path = closed + QStringLiteral("/h.txt");
        QVERIFY(PlaceFile(path, "old\r\n"));
        // The file is writable for everyone, but the directory set next is not, so only writing in
        // place could succeed.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadOther | QFileDevice::WriteOther);
        QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
        const int written = AsOrdinaryUser({"write-lines", path, "new"});
        // Opened again before the checks, so that a failing one does not leave a directory that
        // the clean-up cannot empty.
        QFile::setPermissions(
            closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(written, 1);
        QCOMPARE(FileContent(path), QByteArray("old\r\n"));
        QCOMPARE(QDir(closed).entryList(QDir::Files | QDir::Hidden), QStringList{"h.txt"});
    }

    // The end of a session may come, with SIGKILL, between the two steps
    // that put a save's new file in the old one's place: the save still
    // completes, and leaves no other file beside it.
    void aKillAsTheSaveTakesItsPlaceLeavesNoFile() {
        const QString killed = dir_.filePath(QStringLiteral("killed"));
        const QString path = killed + QStringLiteral("/k.txt");
        QVERIFY(PlaceFile(path, "old"));
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString preloaded = env.value(QStringLiteral("LD_PRELOAD"));
        // The loader takes libraries from this list in order: the one for this test goes first,
        // and those already set are kept behind it.
        env.insert(QStringLiteral("LD_PRELOAD"),
                   QStringLiteral(WEBVANE_KILLATRENAME) +
                       (preloaded.isEmpty() ? QString() : QLatin1Char(':') + preloaded));
        helper.setProcessEnvironment(env);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(WEBVANE_FILEHELPER), {"replace-file", path, "new"});
        QVERIFY(helper.waitForFinished(60000));
        // QProcess reports an end by a signal as a crash, so this proves that the helper was
        // killed and did not finish in the ordinary way.
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        // The new file may take its place only after the helper is dead, so the content is asked
        // for repeatedly until it matches or the time runs out.
        QTRY_COMPARE(FileContent(path), QByteArray("new"));
        QCOMPARE(QDir(killed).entryList(QDir::Files | QDir::Hidden), QStringList{"k.txt"});
    }

    void writeErrors() {
        // An empty name is an error of its own kind here, the same as a missing directory, while
        // an existing directory under the name gives PathAccess.
        QCOMPARE(WriteTextLines(QString(), {"x"}), FileError::PathNotFound);
        QCOMPARE(WriteTextLines(dir_.path(), {"x"}), FileError::PathAccess);
        QCOMPARE(WriteTextLines(dir_.filePath(QStringLiteral("no/such/dir/f.txt")), {"x"}),
                 FileError::PathNotFound);
    }
};

WEBVANE_TEST_MAIN(TextFileTest)
#include "tst_textfile.moc"
