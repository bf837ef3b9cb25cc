#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/SessionBus.h"
#include "tests/support/TestMain.h"
#include "tests/support/XTools.h"

// Drives the built program as a person does: real key presses through the X
// server, closing through the window manager, then the files it leaves.
class ProgramTest : public QObject {
    Q_OBJECT

    // Copies the program alone into a fresh directory, once, and starts it
    // there with `arguments`.
    bool Start(QTemporaryDir &dir, QProcess &process, const QStringList &arguments = {}) {
        const QString copy = dir.filePath(QStringLiteral("webvane"));
        if (!QFile::exists(copy) && !QFile::copy(QStringLiteral(WEBVANE_EXECUTABLE), copy))
            return false;
        process.setProgram(copy);
        process.setArguments(arguments);
        process.setWorkingDirectory(QDir::tempPath());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        return process.waitForStarted();
    }

    static bool Write(const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    static QString Page(const char *name = "page1.html") {
        return QUrl::fromLocalFile(QStringLiteral(WEBVANE_FIXTURES "/web/") + name).toString();
    }

    // Starts the program a second time from `dir` on the session bus `bus`
    // and waits for it to end; its exit code, -1 when it did not end.
    int StartAgain(QTemporaryDir &dir, const SessionBus &bus, const QStringList &arguments) {
        QProcess second;
        second.setProcessEnvironment(bus.Environment());
        if (!Start(dir, second, arguments) || !second.waitForFinished(30000) ||
            second.exitStatus() != QProcess::NormalExit)
            return -1;
        return second.exitCode();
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
        // Found once its first page has loaded: the window the engine's view
        // joins is made anew then, under another id.
        const QStringList main = WaitForWindows(QStringLiteral("^about:blank - Webvane$"));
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
        // Closed once its first page has loaded: a close that comes while
        // the web engine starts can be lost.
        const QStringList windows = WaitForWindows(QStringLiteral("^about:blank - Webvane$"));
        QCOMPARE(windows.size(), 1);
        QVERIFY(!QFile::exists(dir.filePath("webvane2.ini")));
        // The window manager's close action is what the close box does. With
        // no history file named there is no history to save, and nothing is
        // asked: the program ends at once.
        Key(windows[0], QStringLiteral("alt+F4"));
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

    // The tray icon works while a box is open: the pointer over it opens
    // its menu, whose Close ends the program with the box answered as
    // cancelled and the settings saved.
    void trayCloseOverAnOpenBox() {
        if (!qEnvironmentVariableIsSet("WEBVANE_TEST_TRAY")) QSKIP("no notification area");
        QTemporaryDir dir;
        QProcess program;
        QVERIFY(Write(dir.filePath("webvane2.ini"), "HotKeyStatus = 1\r\n"));
        QVERIFY(Start(dir, program));
        const QStringList main = WaitForWindows(QStringLiteral("^about:blank - Webvane$"));
        QCOMPARE(main.size(), 1);
        Key(main[0], QStringLiteral("ctrl+o"));
        QCOMPARE(WaitForWindows(QStringLiteral("^Open\\.\\.\\.$")).size(), 1);
        // The icon comes after the first page: the program's window named
        // only so.
        QString icon;
        const auto shown = [] { return WaitForWindowsWith({"--class", "webvane"}, 1000); };
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const QString &window : shown())
                    if (XDoTool({"getwindowname", window}) == "Webvane") icon = window;
                return !icon.isEmpty();
            },
            20000));
        const qsizetype before = shown().size();
        XDoTool({"mousemove", "--window", icon, "5", "5"});
        // The open menu holds the keyboard: with the pointer off it, Up
        // comes to its last item, Close.
        QVERIFY(QTest::qWaitFor([&] { return shown().size() > before; }, 10000));
        XDoTool({"mousemove", "100", "100"});
        QTest::qWait(300);  // the menu takes the pointer leaving it
        XDoTool({"key", "Up", "Return"});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(Read(dir.filePath("webvane2.ini")).startsWith("[Webvane2 Settings]\r\n"));
    }

    // The first address of the command line shows in the main window, the
    // next in an additional one. A second start hands its address to the
    // running copy and ends at once, writing nothing; one without an address
    // brings back the windows that the hot key (Escape) hid.
    void addressesFromTheCommandLineAndASecondStart() {
        SessionBus bus;
        QVERIFY(bus.IsRunning());
        QTemporaryDir dir;
        QVERIFY(Write(dir.filePath("webvane2.ini"),
                      "HistoryFile = history.txt\r\nUpdateHistory = True\r\nNewWindow = 2\r\n"
                      "HotKey = 27\r\nHotKeyStatus = 2\r\n"));
        QVERIFY(Write(dir.filePath("history.txt"), "[Webvane History]\r\n"));
        QProcess program;
        program.setProcessEnvironment(bus.Environment());
        QVERIFY(Start(dir, program, {Page(), Page("page2.html")}));
        const QStringList main = WaitForWindows(QStringLiteral("^Page One - Webvane$"));
        QCOMPARE(main.size(), 1);
        QCOMPARE(WaitForWindows(QStringLiteral("^Page Two - Webvane$")).size(), 1);

        QCOMPARE(StartAgain(dir, bus, {Page("box.html")}), 0);
        QCOMPARE(WaitForWindows(QStringLiteral("^Box - Webvane$")), main);
        QCOMPARE(WaitForWindows(QStringLiteral("^Page Two - Webvane$")).size(), 1);

        Key(main[0], QStringLiteral("Escape"));
        QVERIFY(QTest::qWaitFor(
            [] { return WaitForWindows(QStringLiteral(" - Webvane$"), 500).isEmpty(); }, 20000));
        QCOMPARE(StartAgain(dir, bus, {}), 0);
        QCOMPARE(WaitForWindows(QStringLiteral("^Box - Webvane$")), main);
        QCOMPARE(WaitForWindows(QStringLiteral("^Page Two - Webvane$")).size(), 1);
        QCOMPARE(program.state(), QProcess::Running);

        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(Read(dir.filePath("history.txt")), "[Webvane History]\r\n" + Page().toLatin1() +
                                                        "\r\n" + Page("box.html").toLatin1() +
                                                        "\r\n");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 (QStringList{"history.txt", "webvane", "webvane2.ini"}));
    }

    // Two starts at once in one directory: one hands over to the other, so
    // one program runs, with both pages, and only it writes the files.
    void twoStartsAtOnceRunOneProgram() {
        SessionBus bus;
        QVERIFY(bus.IsRunning());
        QTemporaryDir dir;
        QVERIFY(Write(dir.filePath("webvane2.ini"),
                      "HistoryFile = history.txt\r\nUpdateHistory = True\r\nNewWindow = 2\r\n"));
        QVERIFY(Write(dir.filePath("history.txt"), "[Webvane History]\r\n"));
        QProcess first;
        QProcess second;
        first.setProcessEnvironment(bus.Environment());
        second.setProcessEnvironment(bus.Environment());
        QVERIFY(Start(dir, first, {Page()}));
        QVERIFY(Start(dir, second, {Page("page2.html")}));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return first.state() == QProcess::NotRunning ||
                       second.state() == QProcess::NotRunning;
            },
            30000));
        QProcess &ended = first.state() == QProcess::NotRunning ? first : second;
        QProcess &running = &ended == &first ? second : first;
        QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ended.exitCode(), 0);
        // The running copy's main window shows one page: the one handed over
        // last, where it came before the first had loaded.
        QStringList shown;
        QVERIFY(QTest::qWaitFor(
            [&] {
                shown = WaitForWindows(QStringLiteral("^Page (One|Two) - Webvane$"), 500);
                return shown.size() == 1;
            },
            20000));
        const bool two = RunXTool("xdotool", {"getwindowname", shown[0]}).startsWith("Page Two");
        QCOMPARE(running.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(running.processId()), SIGTERM), 0);
        QVERIFY(running.waitForFinished(20000));
        QCOMPARE(running.exitCode(), 0);
        const QByteArray history = Read(dir.filePath("history.txt"));
        QVERIFY2(history.startsWith("[Webvane History]\r\n") &&
                     history.endsWith(Page(two ? "page2.html" : "page1.html").toLatin1() + "\r\n"),
                 history.constData());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 (QStringList{"history.txt", "webvane", "webvane2.ini"}));
    }

    // On a session bus that lets no program hold a name, every start runs on
    // its own.
    void runsWhereTheBusHoldsNoName() {
        SessionBus bus(SessionBus::User::This, WEBVANE_FIXTURES "/bus-owning-no-names.conf");
        QVERIFY(bus.IsRunning());
        QTemporaryDir dir;
        QProcess program;
        program.setProcessEnvironment(bus.Environment());
        QVERIFY(Start(dir, program, {Page()}));
        QCOMPARE(WaitForWindows(QStringLiteral("^Page One - Webvane$")).size(), 1);
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished();
    }

    // Asked to end by the system, the program closes its windows as a person
    // would: the history of this run and the settings are saved.
    void endsLikeClosedWhenAskedByTheSystem_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    // An end signal waits for nobody: with the default settings it ends
    // with them saved, and a history file gone since the start is created
    // again without the question a close would ask.
    void anEndSignalAsksNothing() {
        for (const bool named : {false, true}) {
            QTemporaryDir dir;
            QProcess program;
            if (named) {
                QVERIFY(Write(dir.filePath("webvane2.ini"), "HistoryFile = history.txt\r\n"));
                QVERIFY(Write(dir.filePath("history.txt"), "[Webvane History]\r\na\r\n"));
            }
            QVERIFY(Start(dir, program));
            QCOMPARE(WaitForWindows(QStringLiteral("^about:blank - Webvane$")).size(), 1);
            if (named) QVERIFY(QFile::remove(dir.filePath("history.txt")));
            QElapsedTimer ended;
            ended.start();
            QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
            QVERIFY(program.waitForFinished(20000));
            qInfo("ended %lld ms after SIGTERM", qint64(ended.elapsed()));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QVERIFY(Read(dir.filePath("webvane2.ini")).startsWith("[Webvane2 Settings]\r\n"));
            if (named)
                QCOMPARE(Read(dir.filePath("history.txt")),
                         QByteArray("[Webvane History]\r\na\r\n"));
        }
    }

    // A FIFO under either file's name is refused at once, never waited on:
    // the history's with the box for a file that cannot be read, the
    // settings' with the defaults; at the close each is told as not saved,
    // and both FIFOs are still there.
    void aFifoIsRefusedAtOnce() {
        for (const bool settingsFifo : {false, true}) {
            QTemporaryDir dir;
            QProcess program;
            const QString fifo = dir.filePath(settingsFifo ? "webvane2.ini" : "hist.fifo");
            if (!settingsFifo)
                QVERIFY(Write(dir.filePath("webvane2.ini"), "HistoryFile = hist.fifo\r\n"));
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
            QVERIFY(Start(dir, program));
            if (!settingsFifo) {
                const QStringList box =
                    WaitForWindows(QStringLiteral("^Webvane: History File Error$"));
                QCOMPARE(box.size(), 1);
                Key(box[0], QStringLiteral("Return"));
            }
            const QStringList windows = WaitForWindows(QStringLiteral("^about:blank - Webvane$"));
            QCOMPARE(windows.size(), 1);
            Key(windows[0], QStringLiteral("alt+F4"));
            const QStringList told =
                WaitForWindows(settingsFifo ? QStringLiteral("^Webvane: Settings Not Saved$")
                                            : QStringLiteral("^Webvane: History Not Saved$"));
            QCOMPARE(told.size(), 1);
            Key(told[0], QStringLiteral("Return"));
            QVERIFY(program.waitForFinished(20000));
            QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
        }
    }

    // Past a file-size limit (ulimit -f) a screen capture is not saved and
    // says so; the program goes on, and its settings are saved at the end.
    void aFileSizeLimitFailsTheSaveNotTheProgram() {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("webvane"));
        QVERIFY(QFile::copy(QStringLiteral(WEBVANE_EXECUTABLE), copy));
        QVERIFY(Write(dir.filePath("shot.bmp"), QByteArray(30000, 'o')));
        QProcess program;
        program.setProgram(QStringLiteral("bash"));
        program.setArguments({"-c", "ulimit -f 2000 && exec \"$0\"", copy});
        program.setWorkingDirectory(QDir::tempPath());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start();
        QVERIFY(program.waitForStarted());
        const QStringList windows = WaitForWindows(QStringLiteral("^about:blank - Webvane$"));
        QCOMPARE(windows.size(), 1);
        Key(windows[0], QStringLiteral("ctrl+F8"));
        const QStringList dialog = WaitForWindows(QStringLiteral("^Save Picture As\\.\\.\\.$"));
        QCOMPARE(dialog.size(), 1);
        XDoTool({"type", "--delay", "2", dir.filePath("shot.bmp")});
        XDoTool({"key", "Return"});
        const QStringList told = WaitForWindows(QStringLiteral("^Webvane: Picture Not Saved$"));
        QCOMPARE(told.size(), 1);
        Key(told[0], QStringLiteral("Return"));
        QCOMPARE(Read(dir.filePath("shot.bmp")), QByteArray(30000, 'o'));
        QCOMPARE(program.state(), QProcess::Running);
        Key(windows[0], QStringLiteral("alt+F4"));
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(Read(dir.filePath("webvane2.ini")).startsWith("[Webvane2 Settings]\r\n"));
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
