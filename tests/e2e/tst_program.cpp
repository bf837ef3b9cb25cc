#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/TestMain.h"
#include "tests/support/XTools.h"

// Drives the built program as a person does: real key presses through the X
// server, closing through the window manager, then the files it leaves.
class ProgramTest : public QObject {
    Q_OBJECT

    // Copies the program alone into a fresh directory and starts it there.
    bool Start(QTemporaryDir &dir, QProcess &process) {
        const QString copy = dir.filePath(QStringLiteral("webvane"));
        if (!QFile::copy(QStringLiteral(WEBVANE_EXECUTABLE), copy)) return false;
        process.setProgram(copy);
        process.setWorkingDirectory(QDir::tempPath());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        return process.waitForStarted();
    }

    static bool Write(const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    static QString Page() {
        return QUrl::fromLocalFile(WEBVANE_FIXTURES "/web/page1.html").toString();
    }

    // Starts the program with these settings and history files, types the
    // address of a fixture page into the main window's address bar (it has
    // the focus) and presses Enter, then opens an additional window on it
    // with File > New > Window. Gives the main window's id, empty on failure.
    QString StartAndBrowse(QTemporaryDir &dir, QProcess &program, const QByteArray &settings,
                           const QString &historyName, const QByteArray &history) {
        if (!Write(dir.filePath("webvane2.ini"), settings) ||
            !Write(dir.filePath(historyName), history) || !Start(dir, program))
            return QString();
        const QStringList main = WaitForWindows(QStringLiteral("Webvane$"));
        if (main.size() != 1) return QString();
        Key(main[0], QStringLiteral("ctrl+a"));
        XDoTool({"type", "--delay", "5", Page()});
        XDoTool({"key", "Return"});
        if (WaitForWindows(QStringLiteral("^Page One - Webvane$")).size() != 1) return QString();
        Key(main[0], QStringLiteral("ctrl+n"));
        const bool opened = QTest::qWaitFor(
            [] { return WaitForWindows(QStringLiteral("^Page One - Webvane$")).size() == 2; },
            20000);
        return opened ? main[0] : QString();
    }

    static QByteArray Read(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void Key(const QString &window, const QString &keys) {
        QVERIFY(ActivateWindow(window));
        XDoTool({"key", "--clearmodifiers", keys});
    }

private slots:
    void firstRunLeavesDefaultSettings() {
        QTemporaryDir dir;
        QProcess program;
        QVERIFY(Start(dir, program));
        const QStringList windows = WaitForWindows(QStringLiteral("Webvane$"));
        QCOMPARE(windows.size(), 1);
        QVERIFY(!QFile::exists(dir.filePath("webvane2.ini")));
        // The window manager's close action is what the close box does. With
        // no history file named, saving the history asks whether to create
        // one; No writes nothing.
        Key(windows[0], QStringLiteral("alt+F4"));
        const QStringList question = WaitForWindows(QStringLiteral("^Webvane: Saving History...$"));
        QCOMPARE(question.size(), 1);
        Key(question[0], QStringLiteral("alt+n"));
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(Read(dir.filePath("webvane2.ini")),
                 QByteArray("[Webvane2 Settings]\r\n \r\nToolbar = True\r\nAddressBar = True\r\n"
                            "HistoryFile = \r\nUpdateHistory = False\r\nHotKey = 27\r\n"
                            "HotKeyStatus = 2\r\nNewWindow = 1\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"webvane", "webvane2.ini"}));
    }

    void browsesOpensAWindowAndCloses() {
        QTemporaryDir dir;
        QProcess program;
        // File > New > Window opens a second window on the page typed.
        const QString main =
            StartAndBrowse(dir, program,
                           "HistoryFile = History.txt\r\nHotKey = 113\r\n"
                           "HotKeyStatus = 0\r\nNewWindow = 2\r\n"
                           "UpdateHistory = True\r\n",
                           "History.txt", "[Webvane History]\r\nhttp://kept.invalid/\r\n");
        QVERIFY(!main.isEmpty());
        const QStringList both = WaitForWindows(QStringLiteral("^Page One - Webvane$"));
        const QString extra = both[0] == main ? both[1] : both[0];

        // File > Close in each: the program ends with the last one.
        Key(extra, QStringLiteral("ctrl+q"));
        QVERIFY(QTest::qWaitFor(
            [] { return WaitForWindows(QStringLiteral("^Page One - Webvane$"), 2000).size() == 1; },
            20000));
        QCOMPARE(program.state(), QProcess::Running);
        Key(main, QStringLiteral("ctrl+q"));
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(Read(dir.filePath("webvane2.ini")),
                 QByteArray("[Webvane2 Settings]\r\n \r\nToolbar = True\r\nAddressBar = True\r\n"
                            "HistoryFile = History.txt\r\nUpdateHistory = True\r\nHotKey = 113\r\n"
                            "HotKeyStatus = 0\r\nNewWindow = 2\r\n"));
        // The main window's list: the stored entry and the page visited there.
        QCOMPARE(Read(dir.filePath("History.txt")),
                 "[Webvane History]\r\nhttp://kept.invalid/\r\n" + Page().toLatin1() + "\r\n");
    }

    // Asked to end by the system, the program closes its windows as a person
    // would: the history of this run and the settings are saved.
    void endsLikeClosedWhenAskedByTheSystem_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void endsLikeClosedWhenAskedByTheSystem() {
        QFETCH(int, signal);
        QTemporaryDir dir;
        QProcess program;
        // With an additional window open, and the main window's File > Open
        // dialog waiting for an answer.
        const QString main = StartAndBrowse(
            dir, program, "HistoryFile = history.txt\r\nUpdateHistory = True\r\nNewWindow = 2\r\n",
            "history.txt", "[Webvane History]\r\n");
        QVERIFY(!main.isEmpty());
        Key(main, QStringLiteral("ctrl+o"));
        QCOMPARE(WaitForWindows(QStringLiteral("^Open\\.\\.\\.$")).size(), 1);

        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(Read(dir.filePath("history.txt")),
                 "[Webvane History]\r\n" + Page().toLatin1() + "\r\n");
        QVERIFY(Read(dir.filePath("webvane2.ini")).contains("HistoryFile = history.txt\r\n"));
    }
};

WEBVANE_TEST_MAIN(ProgramTest)
#include "tst_program.moc"
