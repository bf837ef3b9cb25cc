#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include "tests/support/Files.h"
#include "tests/support/LocalServer.h"
#include "tests/support/TestMain.h"
#include "tests/support/XTools.h"

namespace {

// The user the program runs as when the tests run as root.
constexpr uid_t OrdinaryUser = 65534;

// Hands `path` to the user the program runs as.
bool OwnToProgramUser(const QString &path) {
    return ::geteuid() != 0 ||
           ::chown(QFile::encodeName(path).constData(), OrdinaryUser, OrdinaryUser) == 0;
}

bool PlaceOwned(const QString &path, const QByteArray &content) {
    return PlaceFile(path, content) && OwnToProgramUser(path);
}

QByteArray HistoryLines(const QByteArray &header, const QByteArray &lineEnd) {
    QByteArray bytes = header + lineEnd;
    for (int i = 0; i < 12000; ++i)
        bytes += "https://www.example.org/articles/" + QByteArray::number(i) +
                 "/index.html?q=" + QByteArray::number(i * 7919 % 100003) + lineEnd;
    return bytes;
}

// The files as the test writes them before a round, and as the program
// saves them: the same values, so either counts as whole.
const QByteArray OldSettings =
    "historyfile=history.txt\nupdatehistory=false\nhotkey=27\nhotkeystatus=2\nnewwindow=1\n";
const QByteArray NewSettings =
    "[Webvane2 Settings]\r\n \r\nToolbar = True\r\nAddressBar = True\r\n"
    "HistoryFile = history.txt\r\nUpdateHistory = False\r\nHotKey = 27\r\n"
    "HotKeyStatus = 2\r\nNewWindow = 1\r\n";
const QByteArray OldHistory = HistoryLines("[webvane history]", "\n");
// The bitmap a round's screen capture is saved over.
const QByteArray OldBitmap(30000, 'o');

// Whether `bytes` are a whole bitmap file: the size its header gives.
bool IsWholeBitmap(const QByteArray &bytes) {
    if (bytes.size() < 54 || !bytes.startsWith("BM")) return false;
    const auto *size = reinterpret_cast<const uchar *>(bytes.constData() + 2);
    return qFromLittleEndian<quint32>(size) == quint32(bytes.size());
}
const QByteArray NewHistory = HistoryLines("[Webvane History]", "\r\n");

// How the rounds in one directory ended.
struct Tally {
    int rounds = 0;
    int settingsNew = 0;
    int historyNew = 0;
    int bitmapNew = 0;
    int damaged = 0;   // a file neither old nor new, or the originals changed
    int cutSaves = 0;  // rounds killed between a save's new file and its rename
    int strays = 0;    // any other file beside them, or a cut save's file kept
};

// The files in `dir` besides its own.
QStringList Entries(const QString &dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

}  // namespace

// The built program, run as an ordinary user with a long history, saves a
// screen capture over a bitmap and is at once asked to end by a signal and
// killed a few milliseconds later, as at a logout: each time the three files
// are either as they were or as the program saves them. A kill between a save's new file and its
// rename leaves that hidden file; the next start removes it, and nothing else is ever left beside
// them. WEBVANE_KILL_ROUNDS sets the rounds in each directory (12 when unset).
class KillTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;

    static int Rounds() {
        bool ok = false;
        const int rounds = qEnvironmentVariableIntValue("WEBVANE_KILL_ROUNDS", &ok);
        return ok && rounds > 0 ? rounds : 12;
    }

    // A home of the program's user, with its XDG directories.
    QProcessEnvironment ProgramEnvironment(const QString &home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        const std::pair<const char *, const char *> dirs[] = {{"XDG_CONFIG_HOME", "config"},
                                                              {"XDG_DATA_HOME", "data"},
                                                              {"XDG_CACHE_HOME", "cache"},
                                                              {"XDG_RUNTIME_DIR", "runtime"}};
        for (const auto &[variable, sub] : dirs) {
            const QString path = home + "/" + sub;
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            OwnToProgramUser(path);
            env.insert(variable, path);
        }
        OwnToProgramUser(home);
        return env;
    }

    // Starts the program as its user; it ends with the test.
    static bool Start(QProcess &process, const QString &program, const QProcessEnvironment &env,
                      const QStringList &arguments = {}) {
        process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QDir::tempPath());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        RunAsOrdinaryUser(process, program, arguments);
        process.start();
        return process.waitForStarted();
    }

    // One round: start, wait for the main window to hold the keyboard, run
    // `whileShown` with its id, end by a signal, kill.
    template <typename Check>
    static bool RunRound(const QString &program, const QProcessEnvironment &env, Check whileShown) {
        QProcess process;
        if (!Start(process, program, env)) return false;
        const QString pid = QString::number(process.processId());
        // Found once its first page has loaded: the window the engine's view
        // joins is made anew as it loads, under another id, on the sanitizer
        // build often after it has loaded. A window gone before it took the
        // keyboard is looked up again.
        QString window;
        const QDeadlineTimer deadline(60000);
        while (window.isEmpty() && !deadline.hasExpired()) {
            const QStringList windows = WaitForWindowsWith(
                {"--pid", pid, "--name", "^about:blank - Webvane$"}, int(deadline.remainingTime()));
            if (windows.isEmpty()) break;
            if (!XDoTool({"getwindowname", windows.first()}).isEmpty() &&
                ActivateWindow(windows.first(), 3000))
                window = windows.first();
        }
        const bool shown = !window.isEmpty();
        if (shown)
            whileShown(window);
        else
            qWarning("windows of the program: %s",
                     qPrintable(XDoTool({"search", "--pid", pid, "getwindowname", "%@"})));
        ::kill(pid_t(process.processId()), SIGTERM);
        QThread::usleep(QRandomGenerator::global()->bounded(10001));
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(30000);
        return shown;
    }

    // Runs the rounds with the files in `filesDir`; `programDir` holds the
    // executable. In a closed program directory the files there are copied
    // to `filesDir` by the first round and never change.
    Tally RunRounds(const QString &programDir, const QString &filesDir, const QString &home,
                    bool closed) {
        Tally tally;
        const QProcessEnvironment env = ProgramEnvironment(home);
        const QStringList expected = closed ? QStringList{"history.txt", "webvane2.ini"}
                                            : QStringList{"history.txt", "webvane", "webvane2.ini"};
        // The pictures go to a directory of the user's own.
        const QString shots = home + "shots/";
        const QString shot = shots + "shot.bmp";
        QDir().mkpath(shots);
        OwnToProgramUser(shots);
        for (int round = 0; round < Rounds(); ++round) {
            if (!PlaceOwned(shot, OldBitmap)) {
                qWarning("round %d: the bitmap could not be placed", round);
                ++tally.damaged;
                break;
            }
            if (!closed || round > 0) {
                if (!PlaceOwned(filesDir + "webvane2.ini", OldSettings) ||
                    !PlaceOwned(filesDir + "history.txt", OldHistory)) {
                    qWarning("round %d: the files could not be placed", round);
                    ++tally.damaged;
                    break;
                }
            }
            // Started, the program has removed what a cut save left. The
            // screen is then saved over the bitmap, and the end comes as
            // that save runs.
            const auto saveAShot = [&](const QString &window) {
                if (Entries(filesDir) != expected) {
                    qWarning("round %d, running: %s", round,
                             qPrintable(Entries(filesDir).join(", ")));
                    ++tally.strays;
                }
                if (!ActivateWindow(window)) return;
                XDoTool({"key", "--clearmodifiers", "ctrl+F8"});
                const QString dialog = QStringLiteral("^Save Picture As\\.\\.\\.$");
                if (WaitForWindows(dialog).isEmpty()) return;
                XDoTool({"type", "--delay", "2", shot});
                XDoTool({"key", "Return"});
                // The dialog goes just before the picture is written.
                (void)QTest::qWaitFor(
                    [&] {
                        return XDoTool({"search", "--name", dialog}).isEmpty();
                    },
                    10000);
            };
            if (!RunRound(programDir + "webvane", env, saveAShot)) {
                qWarning("round %d: the main window did not show", round);
                ++tally.damaged;
                break;
            }
            ++tally.rounds;
            const QByteArray settings = FileContent(filesDir + "webvane2.ini");
            const QByteArray history = FileContent(filesDir + "history.txt");
            const QByteArray bitmap = FileContent(shot);
            const bool settingsWhole = settings == OldSettings || settings == NewSettings;
            const bool historyWhole = history == OldHistory || history == NewHistory;
            const bool bitmapWhole = bitmap == OldBitmap || IsWholeBitmap(bitmap);
            if (!settingsWhole || !historyWhole || !bitmapWhole) {
                qWarning("round %d: settings %lld bytes, history %lld bytes, bitmap %lld bytes",
                         round, qint64(settings.size()), qint64(history.size()),
                         qint64(bitmap.size()));
                ++tally.damaged;
            }
            tally.settingsNew += settings == NewSettings;
            tally.historyNew += history == NewHistory;
            tally.bitmapNew += bitmap != OldBitmap;
            QStringList left = Entries(filesDir);
            static const QRegularExpression cutSave(
                QStringLiteral("^\\.(webvane2\\.ini|history\\.txt)\\.webvane-save-[0-9a-z]+$"));
            const qsizetype cut =
                left.removeIf([](const QString &name) { return cutSave.match(name).hasMatch(); });
            tally.cutSaves += cut > 0;
            // A bitmap's new file is made unnamed here: a kill leaves none.
            if (left != expected || Entries(shots) != QStringList{"shot.bmp"}) {
                qWarning("round %d: %s; pictures: %s", round, qPrintable(left.join(", ")),
                         qPrintable(Entries(shots).join(", ")));
                ++tally.strays;
            }
            if (closed && (FileContent(programDir + "webvane2.ini") != OldSettings ||
                           FileContent(programDir + "history.txt") != OldHistory ||
                           QDir(programDir)
                                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                              QDir::NoDotAndDotDot) !=
                               QStringList{"history.txt", "webvane", "webvane2.ini"})) {
                qWarning("round %d: the files beside the program changed", round);
                ++tally.damaged;
            }
        }
        return tally;
    }

    static void Report(const char *where, const Tally &tally) {
        qInfo(
            "%s: %d rounds; settings new %d, old %d; history new %d, old %d; bitmap new %d, "
            "old %d; damaged %d; cut saves %d, all removed at the next start: %s; other files %d",
            where, tally.rounds, tally.settingsNew, tally.rounds - tally.settingsNew,
            tally.historyNew, tally.rounds - tally.historyNew, tally.bitmapNew,
            tally.rounds - tally.bitmapNew, tally.damaged, tally.cutSaves,
            tally.strays == 0 ? "yes" : "no", tally.strays);
    }

    // A directory of the test that the program's user may enter.
    QString MakeDir(const QString &name) {
        const QString path = root_.filePath(name) + "/";
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadOther | QFile::ExeOther);
        OwnToProgramUser(path);
        return path;
    }

    QString CopyProgram(const QString &dir) {
        const QString copy = dir + "webvane";
        QFile::copy(QStringLiteral(WEBVANE_EXECUTABLE), copy);
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadOther | QFile::ExeOther);
        return copy;
    }

private slots:
    void initTestCase() {
        QFile::setPermissions(root_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther);
    }

    void aNormalDirectory() {
        const QString program = MakeDir("normal");
        QVERIFY(QFileInfo::exists(CopyProgram(program)));
        const Tally tally = RunRounds(program, program, MakeDir("normal-home"), false);
        Report("normal directory", tally);
        QCOMPARE(tally.rounds, Rounds());
        QCOMPARE(tally.damaged, 0);
        QCOMPARE(tally.strays, 0);
    }

    // Mode 555, its files writable: the files live in the configuration
    // directory.
    void aDirectoryThatTakesNoNewFiles() {
        const QString program = MakeDir("closed");
        QVERIFY(QFileInfo::exists(CopyProgram(program)));
        QVERIFY(PlaceOwned(program + "webvane2.ini", OldSettings));
        QVERIFY(PlaceOwned(program + "history.txt", OldHistory));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        const QString home = MakeDir("closed-home");
        const Tally tally = RunRounds(program, home + "config/Webvane/", home, true);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Report("directory that takes no new files", tally);
        QCOMPARE(tally.rounds, Rounds());
        QCOMPARE(tally.damaged, 0);
        QCOMPARE(tally.strays, 0);
    }

    // Killed while a download runs, the program leaves its hidden file
    // behind; the next start removes it and nothing else of that name.
    void aKilledDownloadIsClearedAtTheNextStart() {
        LocalServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString program = MakeDir("download");
        QVERIFY(QFileInfo::exists(CopyProgram(program)));
        const QString home = MakeDir("download-home");
        const QProcessEnvironment env = ProgramEnvironment(home);
        // Of the program's naming, but no run of it wrote this one.
        const QString stranger = home + ".webvane-download-0badf00d-other.bin.download";
        QVERIFY(PlaceOwned(stranger, "not the program's"));
        const auto hidden = [&] {
            QStringList names =
                QDir(home).entryList({".webvane-download-*"}, QDir::Files | QDir::Hidden);
            names.removeAll(QFileInfo(stranger).fileName());
            return names;
        };
        {
            QProcess process;
            QVERIFY(
                Start(process, program + "webvane", env, {"http://" + server.Address() + "/big"}));
            // Part of it in, and its save box open.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const QStringList names = hidden();
                    return names.size() == 1 && QFileInfo(home + names.first()).size() > 0;
                },
                60000));
            ::kill(pid_t(process.processId()), SIGKILL);
            QVERIFY(process.waitForFinished(30000));
        }
        QCOMPARE(hidden().size(), 1);
        QVERIFY(QFileInfo(home + hidden().first()).size() < LocalServer::BigSize);
        QProcess process;
        QVERIFY(Start(process, program + "webvane", env));
        const QStringList windows = WaitForWindowsWith(
            {"--pid", QString::number(process.processId()), "--name", "^about:blank - Webvane$"},
            60000);
        const QStringList left = hidden();
        const bool strangerKept = QFileInfo::exists(stranger);
        const QStringList records =
            QDir(home + "config/Webvane/downloads").entryList(QDir::Files | QDir::Hidden);
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(30000);
        QVERIFY(!windows.isEmpty());
        QCOMPARE(left, QStringList());
        QVERIFY(strangerKept);
        QCOMPARE(records, QStringList());
    }
};

WEBVANE_TEST_MAIN(KillTest)
#include "tst_kill.moc"
