#include <QTemporaryDir>
#include <QTest>

#include "tests/support/Files.h"
#include "tests/support/TestMain.h"

// Where the settings and history files live, decided as an ordinary user
// (a directory's mode does not stop root).
class FileLocationTest : public QObject {
    Q_OBJECT

    static constexpr auto Open = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                 QFileDevice::WriteOther | QFileDevice::ExeOther;
    static constexpr auto Closed = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                   QFileDevice::ReadOther | QFileDevice::ExeOther;

    QTemporaryDir dir_;
    QString program_;  // the executable's directory, ending in "/"
    QString config_;   // what XDG_CONFIG_HOME names
    QByteArray savedConfigHome_;

    // A file of the test that the ordinary user may change.
    static bool PlaceOwned(const QString &path, const QByteArray &content) {
        return PlaceFile(path, content) && QFile::setPermissions(path, Open);
    }

    static QString FilesDirectory(const QString &executableDir) {
        QByteArray out;
        return AsOrdinaryUser({"files-directory", executableDir}, &out) == 0
                   ? QString::fromUtf8(out)
                   : QString();
    }

private slots:
    void initTestCase() { savedConfigHome_ = qgetenv("XDG_CONFIG_HOME"); }
    void cleanupTestCase() { qputenv("XDG_CONFIG_HOME", savedConfigHome_); }

    void init() {
        QFile::setPermissions(dir_.path(), Open);
        program_ = dir_.filePath(QStringLiteral("program")) + QLatin1Char('/');
        config_ = dir_.filePath(QStringLiteral("config"));
        QVERIFY(PlaceFile(program_ + "webvane2.ini", "HistoryFile = h.txt\r\n"));
        QVERIFY(PlaceFile(program_ + "sub/h.txt", "[Webvane History]\r\nx\r\n"));
        QVERIFY(QDir().mkpath(config_));
        for (const QString &path : {program_, program_ + "sub", config_})
            QFile::setPermissions(path, Open);
        qputenv("XDG_CONFIG_HOME", config_.toUtf8());
    }

    void cleanup() {
        QFile::setPermissions(program_, Open);
        QFile::setPermissions(config_, Open);
        QDir(program_).removeRecursively();
        QDir(config_).removeRecursively();
    }

    void aDirectoryThatTakesNewFilesKeepsThem() {
        // What a save killed before its new file took the file's place left
        // behind is removed; a file of the person's own is not.
        QVERIFY(PlaceOwned(program_ + ".webvane2.ini.webvane-save-1x2y3z", "[Webvane2"));
        QVERIFY(PlaceOwned(program_ + "webvane2.ini.backup", "kept"));
        QCOMPARE(FilesDirectory(program_), program_);
        QCOMPARE(AsOrdinaryUser({"prepare-file", program_, program_, "webvane2.ini"}), 0);
        // The probe leaves nothing behind, and nothing moves.
        QCOMPARE(QDir(program_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"sub", "webvane2.ini", "webvane2.ini.backup"}));
        QVERIFY(!QFileInfo::exists(config_ + "/Webvane"));
    }

    // A directory that takes no new files, whose files the user may write:
    // the files move to the configuration directory, copied there once.
    void aClosedDirectorySendsTheFilesToTheConfigurationDirectory() {
        QFile::setPermissions(program_, Closed);
        const QString files = config_ + "/Webvane/";
        QCOMPARE(FilesDirectory(program_), files);
        for (const char *name : {"webvane2.ini", "sub/h.txt", "none.txt", ""})
            QCOMPARE(AsOrdinaryUser({"prepare-file", program_, files, name}), 0);
        QCOMPARE(FileContent(files + "webvane2.ini"), QByteArray("HistoryFile = h.txt\r\n"));
        QCOMPARE(FileContent(files + "sub/h.txt"), QByteArray("[Webvane History]\r\nx\r\n"));
        QCOMPARE(FileContent(files + "none.txt"), NoFile);
        QCOMPARE(FileContent(program_ + "webvane2.ini"), QByteArray("HistoryFile = h.txt\r\n"));

        // A file the configuration directory holds already is never replaced.
        QVERIFY(PlaceFile(files + "webvane2.ini", "newer\r\n"));
        QCOMPARE(AsOrdinaryUser({"prepare-file", program_, files, "webvane2.ini"}), 0);
        QCOMPARE(FileContent(files + "webvane2.ini"), QByteArray("newer\r\n"));
        QCOMPARE(QDir(program_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"sub", "webvane2.ini"}));
    }

    // A FIFO beside the executable is passed over, never waited on.
    void aFifoIsNotCopied() {
        QVERIFY(PlaceFile(program_ + "fifo.txt", Fifo));
        QFile::setPermissions(program_, Closed);
        const QString files = config_ + "/Webvane/";
        QCOMPARE(FilesDirectory(program_), files);
        QCOMPARE(AsOrdinaryUser({"prepare-file", program_, files, "fifo.txt"}), 0);
        QCOMPARE(FileContent(files + "fifo.txt"), NoFile);
        QCOMPARE(FileContent(program_ + "fifo.txt"), Fifo);
    }

    // Where no configuration directory can be made, the files beside the
    // executable are still the ones read.
    void withoutAConfigurationDirectoryTheFilesStay() {
        QFile::setPermissions(program_, Closed);
        QFile::setPermissions(config_, Closed);
        QCOMPARE(FilesDirectory(program_), program_);
        QVERIFY(!QFileInfo::exists(config_ + "/Webvane"));
    }
};

WEBVANE_TEST_MAIN(FileLocationTest)
#include "tst_filelocation.moc"
