/*
 * Feeds TakeAddresses a writable argc and argv, as main would receive them, and checks both
 * results: the addresses it returns and the arguments it leaves in place. Each row runs in a fresh
 * directory with one known file, so that a typed name can be told from an existing file.
 */
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "root/CommandLine.h"
#include "tests/support/Files.h"
#include "tests/support/TestMain.h"

// The addresses of the command line, and what is left for the toolkit and
// the web engine.
class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void takesTheAddresses_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("none") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("addresses")
            << QStringList{"https://a.example/", "b.example"}
            << QStringList{"https://a.example/", "b.example"} << QStringList{};
        QTest::newRow("options stay for the engine")
            << QStringList{"--disable-gpu", "a.example"} << QStringList{"a.example"}
            << QStringList{"--disable-gpu"};
        // Only the first "--" is a marker and disappears; a later one is taken as an address.
        QTest::newRow("after -- every argument is an address")
            << QStringList{"--", "--renderer-cmd-prefix=evil", "-x", "--"}
            << QStringList{"--renderer-cmd-prefix=evil", "-x", "--"} << QStringList{};
        // Neither a leading blank nor capitals hide the scheme, and the entry is not left for the
        // engine either.
        QTest::newRow("script addresses are left out")
            << QStringList{"javascript:alert(1)", " JavaScript:x", "b.example"}
            << QStringList{"b.example"} << QStringList{};
        QTest::newRow("missing file stays as typed")
            << QStringList{"no-such-file.html"} << QStringList{"no-such-file.html"}
            << QStringList{};
        // WORKDIR stands for the temporary directory, whose path is known only when the row runs.
        QTest::newRow("existing file becomes its address")
            << QStringList{"page one.html"} << QStringList{"file://WORKDIR/page%20one.html"}
            << QStringList{};
    }
    void takesTheAddresses() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, left);
        QTemporaryDir work;
        QVERIFY(PlaceFile(work.filePath("page one.html"), "<html></html>"));
        std::vector<QByteArray> bytes{"webvane"};
        for (const QString &argument : arguments) bytes.push_back(argument.toLocal8Bit());
        std::vector<char *> argv;
        // Pointers are taken once all strings are in place, since a growing vector may move its
        // elements.
        for (QByteArray &argument : bytes) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int argc = int(bytes.size());
        const QStringList taken = TakeAddresses(argc, argv.data(), work.path());
        addresses.replaceInStrings("WORKDIR", work.path());
        QCOMPARE(taken, addresses);
        QStringList rest;
        // Starts at 1 because argv[0] is the program's name, which must stay.
        for (int i = 1; i < argc; ++i) rest << QString::fromLocal8Bit(argv[size_t(i)]);
        QCOMPARE(rest, left);
        // The shortened list must again end in a null pointer at argv[argc], as C and C++ promise
        // to main.
        QCOMPARE(argv[size_t(argc)], nullptr);
        QCOMPARE(QString::fromLatin1(argv[0]), QStringLiteral("webvane"));
    }
};

WEBVANE_TEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"
