#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/Files.h"
#include "tests/support/LocalServer.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestMain.h"
#include "tests/support/XTools.h"

namespace {

// The ordinary user that RunAsOrdinaryUser runs a program as under root.
constexpr uid_t Nobody = 65534;
const QString AppId = QStringLiteral("io.github.webvane.webvane");

struct Run {
    int exitCode = -1;
    QString output;
};

// Runs a program to its end and gives its exit code and what it printed.
Run RunTool(const QString &program, const QStringList &arguments,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return Run{-1, QString::fromLocal8Bit(process.readAll())};
    return Run{process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// The value of `key` in the [Desktop Entry] group of a desktop entry.
QString DesktopValue(const QByteArray &entry, const QString &key) {
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(entry)).captured(1).trimmed();
}

// Points `environment` (the test's own, with its display) at a home of its
// own in `home`, with the XDG directories there, owned by the ordinary user
// that RunAsOrdinaryUser runs programs as.
bool PrepareHome(const QTemporaryDir &home, QProcessEnvironment &environment) {
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    for (const char *sub : {"config", "data", "cache"}) {
        if (!QDir(home.path()).mkpath(sub)) return false;
        environment.insert(QStringLiteral("XDG_%1_HOME").arg(QString::fromLatin1(sub).toUpper()),
                           home.filePath(sub));
    }
    const QString runtime = home.filePath("runtime");
    if (!QDir().mkpath(runtime) ||
        !QFile::setPermissions(
            runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    environment.insert("XDG_RUNTIME_DIR", runtime);
    if (::geteuid() != 0) return true;
    QDirIterator it(home.path(), QDir::AllEntries | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    if (::chown(qPrintable(home.path()), Nobody, Nobody) != 0) return false;
    while (it.hasNext())
        if (::chown(qPrintable(it.next()), Nobody, Nobody) != 0) return false;
    return true;
}

// Runs `program` as the ordinary user to its end, letting this test's
// events run meanwhile (its page server answers); the exit code, -1 when it
// did not end within two minutes.
int RunAsUser(const QString &program, const QStringList &arguments,
              const QProcessEnvironment &environment) {
    QProcess process;
    RunAsOrdinaryUser(process, program, arguments);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted() ||
        !QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 120000) ||
        process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// The visible windows whose title matches `pattern`, waiting until there is
// one while this test's events run.
QStringList WaitForWindowsWithEvents(const QString &pattern) {
    QStringList windows;
    const bool found = QTest::qWaitFor(
        [&] {
            windows = WaitForWindows(pattern, 300);
            return !windows.isEmpty();
        },
        30000);
    return found ? windows : QStringList();
}

}  // namespace

// `cmake --install` into a staging directory, as a package build does: the
// files a desktop needs, valid for the desktop's own checkers, and the
// installed program run by an ordinary user.
class InstallTest : public QObject {
    Q_OBJECT

    QTemporaryDir staging_;
    QString prefix_;
    QFileDevice::Permissions binMode_;

    QString Installed(const QString &relative) const {
        return prefix_ + QLatin1Char('/') + relative;
    }

private slots:
    void initTestCase() {
        QVERIFY(staging_.isValid());
        prefix_ = staging_.filePath(QStringLiteral("usr"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), staging_.path());
        // Every file is in the default component; naming it keeps the
        // build's install_manifest.txt, which lists what a real install put
        // in place and so what uninstalling removes.
        const Run install = RunTool(
            QStringLiteral(WEBVANE_CMAKE),
            {"--install", WEBVANE_BUILD_DIR, "--prefix", "/usr", "--component", "Unspecified"},
            environment);
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
        // The user must reach the program, and no one may create a file
        // beside it, as where a package puts it.
        QVERIFY(QFile::setPermissions(staging_.path(), QFile::permissions(staging_.path()) |
                                                           QFileDevice::ReadOther |
                                                           QFileDevice::ExeOther));
        binMode_ = QFile::permissions(Installed("bin"));
        QVERIFY(QFile::setPermissions(
            Installed("bin"), binMode_ & ~(QFileDevice::WriteOwner | QFileDevice::WriteGroup |
                                           QFileDevice::WriteOther)));
    }

    void cleanupTestCase() { QFile::setPermissions(Installed("bin"), binMode_); }

    void installsTheProgramItsEntryIconsAndMetadata() {
        QVERIFY(QFileInfo(Installed("bin/webvane")).isExecutable());

        const QString entryPath = Installed("share/applications/" + AppId + ".desktop");
        const Run entryCheck = RunTool(QStringLiteral("desktop-file-validate"), {entryPath});
        QCOMPARE(entryCheck.exitCode, 0);
        QCOMPARE(entryCheck.output, QString());

        // The menu entry starts the installed program, on the addresses it
        // is given as a web browser, and shows the icon installed under the
        // name it gives.
        const QByteArray entry = FileContent(entryPath);
        QCOMPARE(DesktopValue(entry, "Exec"), QStringLiteral("webvane -- %U"));
        QCOMPARE(DesktopValue(entry, "MimeType"),
                 QStringLiteral("text/html;x-scheme-handler/http;x-scheme-handler/https;"));
        QCOMPARE(DesktopValue(entry, "Icon"), AppId);
        const QString scalable = Installed("share/icons/hicolor/scalable/apps/" + AppId + ".svg");
        QCOMPARE(FileContent(scalable),
                 FileContent(WEBVANE_SOURCE_DIR "/resources/icons/webvane.svg"));
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QString png = Installed(
                QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId));
            const QImage image(png);
            QVERIFY2(!image.isNull(), qPrintable(png));
            QCOMPARE(image.size(), QSize(size, size));
            // Drawn, not blank: the globe's blue at the centre, clear corners.
            QVERIFY(qAlpha(image.pixel(size / 2, size * 5 / 8)) > 200);
            QCOMPARE(qAlpha(image.pixel(size - 1, size - 1)), 0);
        }

        // The metadata passes both checks: alone, and with the installed
        // tree (its desktop entry found under the id it names).
        const QString metainfo = Installed("share/metainfo/" + AppId + ".metainfo.xml");
        const Run metaCheck =
            RunTool(QStringLiteral("appstreamcli"), {"validate", "--no-net", metainfo});
        QVERIFY2(metaCheck.exitCode == 0, qPrintable(metaCheck.output));
        const Run treeCheck =
            RunTool(QStringLiteral("appstreamcli"), {"validate-tree", "--no-net", staging_.path()});
        QVERIFY2(treeCheck.exitCode == 0, qPrintable(treeCheck.output));

        // Its screenshot is one of the pictures kept in docs/.
        const QRegularExpression image(QStringLiteral("<image>[^<]*/docs/([^/<]+\\.png)</image>"));
        const QRegularExpressionMatch shot = image.match(QString::fromUtf8(FileContent(metainfo)));
        QVERIFY(shot.hasMatch());
        QVERIFY(!QImage(WEBVANE_SOURCE_DIR "/docs/" + shot.captured(1)).isNull());
    }

    // Installed where an ordinary user cannot write, the program keeps its
    // settings and history in that user's configuration directory: it reads
    // them there and writes them back there when it closes.
    void installedCopyKeepsItsFilesInTheUsersConfigDirectory() {
        const QString bin = Installed("bin");
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString config = home.filePath("config/Webvane");
        QVERIFY(PlaceFile(config + "/webvane2.ini",
                          "HistoryFile = history.txt\r\nUpdateHistory = True\r\nHotKey = 113\r\n"
                          "HotKeyStatus = 0\r\nNewWindow = 2\r\n"));
        QVERIFY(
            PlaceFile(config + "/history.txt", "[Webvane History]\r\nhttp://kept.invalid/\r\n"));
        QProcessEnvironment environment;
        QVERIFY(PrepareHome(home, environment));

        QProcess program;
        RunAsOrdinaryUser(program, Installed("bin/webvane"), {});
        program.setWorkingDirectory(QStringLiteral("/"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start();
        QVERIFY(program.waitForStarted());
        const auto stop = qScopeGuard([&] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished();
            }
        });
        // Found once its first page has loaded: the window the engine's view
        // joins is made anew then, under another id.
        const QStringList windows = WaitForWindows(QStringLiteral("^about:blank - Webvane$"));
        QCOMPARE(windows.size(), 1);
        QVERIFY(ActivateWindow(windows[0]));
        XDoTool({"key", "--clearmodifiers", "alt+F4"});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        QCOMPARE(FileContent(config + "/webvane2.ini"),
                 QByteArray("[Webvane2 Settings]\r\n \r\nToolbar = True\r\nAddressBar = True\r\n"
                            "HistoryFile = history.txt\r\nUpdateHistory = True\r\nHotKey = 113\r\n"
                            "HotKeyStatus = 0\r\nNewWindow = 2\r\n"));
        QCOMPARE(FileContent(config + "/history.txt"),
                 QByteArray("[Webvane History]\r\nhttp://kept.invalid/\r\n"));
        QCOMPARE(QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"webvane"});
    }

    // Made the desktop's web browser with xdg-settings, the installed copy
    // is what xdg-open starts on a web address; a second xdg-open hands its
    // address to the running copy and ends.
    void installedCopyIsTheDesktopsBrowser() {
        LocalServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString config = home.filePath("config/Webvane");
        QVERIFY(
            PlaceFile(config + "/webvane2.ini",
                      "HistoryFile = history.txt\r\nUpdateHistory = True\r\nNewWindow = 2\r\n"));
        QVERIFY(PlaceFile(config + "/history.txt", "[Webvane History]\r\n"));
        QProcessEnvironment environment;
        QVERIFY(PrepareHome(home, environment));
        const SessionBus bus(SessionBus::User::Ordinary);
        QVERIFY(bus.IsRunning());
        environment = bus.Environment(environment);
        environment.insert("PATH", Installed("bin") + ":" + environment.value("PATH"));
        environment.insert("XDG_DATA_DIRS", Installed("share") + ":/usr/share");
        for (const char *desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                    "GNOME_DESKTOP_SESSION_ID", "BROWSER"})
            environment.remove(desktop);

        const QString entry = AppId + ".desktop";
        QCOMPARE(RunAsUser("xdg-settings", {"set", "default-web-browser", entry}, environment), 0);
        QCOMPARE(RunAsUser("xdg-mime", {"query", "default", "x-scheme-handler/https"}, environment),
                 0);
        QVERIFY(FileContent(home.filePath("config/mimeapps.list"))
                    .contains("x-scheme-handler/https=" + entry.toUtf8()));

        const QString site = "http://" + server.Address() + "/web/";
        QProcess first;
        RunAsOrdinaryUser(first, "xdg-open", {site + "page1.html"});
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start();
        const auto stop = qScopeGuard([&] {
            if (first.state() != QProcess::NotRunning) {
                first.kill();
                first.waitForFinished();
            }
        });
        const QStringList main = WaitForWindowsWithEvents("^Page One - Webvane$");
        QCOMPARE(main.size(), 1);
        QCOMPARE(RunAsUser("xdg-open", {site + "page2.html"}, environment), 0);
        QCOMPARE(WaitForWindowsWithEvents("^Page Two - Webvane$"), main);
        QCOMPARE(first.state(), QProcess::Running);

        const QString pid = XDoTool({"getwindowpid", main[0]});
        QVERIFY(!pid.isEmpty());
        QCOMPARE(::kill(pid.toInt(), SIGTERM), 0);
        QVERIFY(QTest::qWaitFor([&] { return first.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(FileContent(config + "/history.txt"),
                 ("[Webvane History]\r\n" + site + "page1.html\r\n" + site + "page2.html\r\n")
                     .toLatin1());
    }
};

WEBVANE_TEST_MAIN(InstallTest)
#include "tst_install.moc"
