/*
 * Checks the rules behind an area shot: the arithmetic from pointer positions to rectangles, the
 * texts shown, the choice of a paint program, and the way a picture file is replaced. The rule
 * tests are mostly tables, where a slot ending in _data fills the rows that the slot of the same
 * name then runs on one by one. The file tests each work in a temporary directory of their own,
 * and one of them does its writing through a helper process with an ordinary user's rights.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "app/TextFile.h"
#include "capture/AreaShot.h"
#include "capture/modShot.h"
#include "tests/support/Files.h"
#include "tests/support/TestMain.h"

class AreaShotRulesTest : public QObject {
    Q_OBJECT

private slots:
    // The signed form keeps a place for the sign: a blank for zero and positive numbers, the minus
    // for negative ones. The plain form has no such place.
    void numberForms_data() {
        QTest::addColumn<qint32>("value");
        QTest::addColumn<QString>("signedField");
        QTest::addColumn<QString>("plain");
        QTest::newRow("zero") << 0 << " 0"
                              << "0";
        QTest::newRow("positive") << 1024 << " 1024"
                                  << "1024";
        QTest::newRow("negative") << -50 << "-50"
                                  << "-50";
        // This value has no positive counterpart in 32 bits, so a conversion that first negates
        // the number would overflow here.
        QTest::newRow("smallest") << std::numeric_limits<qint32>::min() << "-2147483648"
                                  << "-2147483648";
    }
    void numberForms() {
        QFETCH(qint32, value);
        QTEST(SignedField(value), "signedField");
        QTEST(Plain(value), "plain");
    }

    // The picture coordinate is twips divided by twips per pixel, rounded down, and the view
    // coordinate is that less the scroll. 3014.9 / 15 is 200.99 and gives 200; with a scroll of
    // 30, column 200 is seen at 170.
    void pointerConversion_data() {
        QTest::addColumn<double>("twips");
        QTest::addColumn<double>("perPixel");
        QTest::addColumn<qint32>("scroll");
        QTest::addColumn<qint32>("picture");
        QTest::addColumn<qint32>("view");
        QTest::newRow("on a pixel") << 3000.0 << 15.0 << 0 << 200 << 200;
        QTest::newRow("inside a pixel") << 3014.9 << 15.0 << 0 << 200 << 200;
        QTest::newRow("scrolled") << 3000.0 << 15.0 << 30 << 200 << 170;
        // -1 / 15 has to round down to -1. Cutting off the fraction would give 0 and put a pointer
        // outside the picture on its first column.
        QTest::newRow("left of the picture") << -1.0 << 15.0 << 0 << -1 << -1;
        QTest::newRow("120 dpi") << 2400.0 << 12.0 << 5 << 200 << 195;
    }
    void pointerConversion() {
        QFETCH(double, twips);
        QFETCH(double, perPixel);
        QFETCH(qint32, scroll);
        QTEST(PictureCoordinate(twips, perPixel), "picture");
        QTEST(ViewCoordinate(static_cast<qint32>(std::floor(twips)), perPixel, scroll), "view");
    }

    // The result is the first argument less the scroll less the view column of the press, negative
    // when the drag goes left: 260 - 30 - 200 = 30.
    void dragDistanceFollowsScroll() {
        // Press at picture column 200 with the view at 0: view column 200.
        QCOMPARE(DragDistance(150, 200, 0), -50);
        QCOMPARE(DragDistance(260, 200, 0), 60);
        // Scrolled by 30 after the press: the picture column counts less the scroll.
        QCOMPARE(DragDistance(260, 200, 30), 30);
    }

    // Whichever way the drag goes, the rectangle starts at the smaller x and y and has sizes that
    // are not negative. From (200, 150) to (150, 100) it starts at (150, 100) and measures 50 by
    // 50.
    void selectionCoversTheDrag_data() {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("drawn");
        QTest::newRow("right and down")
            << QPoint(200, 150) << QPoint(260, 190) << QRect(200, 150, 60, 40);
        QTest::newRow("left and up")
            << QPoint(200, 150) << QPoint(150, 100) << QRect(150, 100, 50, 50);
        QTest::newRow("right and up")
            << QPoint(200, 150) << QPoint(230, 120) << QRect(200, 120, 30, 30);
        QTest::newRow("left and down")
            << QPoint(200, 150) << QPoint(190, 170) << QRect(190, 150, 10, 20);
        // A press without movement selects nothing, not a single pixel.
        QTest::newRow("click") << QPoint(200, 150) << QPoint(200, 150) << QRect(200, 150, 0, 0);
    }
    void selectionCoversTheDrag() {
        QFETCH(QPoint, press);
        QFETCH(QPoint, pointer);
        QFETCH(QRect, drawn);
        QCOMPARE(SelectionRect(press.x(), press.y(), pointer.x(), pointer.y()), drawn);
        // The capture rectangle from the anchor and the signed distances is the same area.
        QCOMPARE(
            CoveredRect(press.x(), press.y(), pointer.x() - press.x(), pointer.y() - press.y()),
            drawn);
    }

    // Each side is tested alone at 1 with the other at 50, so a rule that looked at only one side,
    // or at the area, would fail.
    void saveNeedsMoreThanOnePixel() {
        QVERIFY(SaveAllowed(2, 2));
        QVERIFY(!SaveAllowed(1, 50));
        QVERIFY(!SaveAllowed(50, 1));
        QVERIFY(!SaveAllowed(0, 0));
    }

    // The window's smallest size in whole pixels never falls short of the
    // minimum in twips, also where a pixel is not a whole number of twips.
    void minimumPixels_data() {
        // The expected values are twips over twips per pixel, rounded up: 5490 / 16 is 343.125 and
        // gives 344, while 5520 / 16 is exactly 345 and must not grow to 346.
        QTest::addColumn<int>("twips");
        QTest::addColumn<double>("perPixel");
        QTest::addColumn<int>("pixels");
        QTest::newRow("96 dpi, whole") << 5490 << 15.0 << 366;
        QTest::newRow("90 dpi, rounds up") << 5490 << 16.0 << 344;
        QTest::newRow("90 dpi, whole") << 5520 << 16.0 << 345;
        QTest::newRow("86 dpi") << 5490 << 1440.0 / 86 << 328;
        QTest::newRow("110 dpi") << 5490 << 1440.0 / 110 << 420;
        QTest::newRow("144 dpi") << 5520 << 1440.0 / 144 << 552;
    }
    void minimumPixels() {
        QFETCH(int, twips);
        QFETCH(double, perPixel);
        QTEST(MinimumPixels(twips, perPixel), "pixels");
        QFETCH(int, pixels);
        // The small allowance is for sizes such as 1440 / 86, which a double cannot hold exactly.
        // The next check shows the result is also the smallest that will do: 343 pixels of 16
        // twips are 5488, short of 5490.
        QVERIFY(pixels * perPixel >= twips - 1e-6);
        QVERIFY((pixels - 1) * perPixel < twips);
    }

    // Values out of range stop at the nearest limit. A bare cast to 16 bits would turn 40000 into
    // -25536.
    void scrollLimitsAre16Bit() {
        QCOMPARE(ScrollLimit(784), qint16(784));
        QCOMPARE(ScrollLimit(-300), qint16(-300));
        QCOMPARE(ScrollLimit(40000), qint16(32767));
        QCOMPARE(ScrollLimit(-40000), qint16(-32768));
    }

    // The expected sizes are width x height x 3 bytes, divided by 1024 and rounded down: 20 x 20
    // gives 1200 bytes, so 1 KB. The second blank before a size that is not negative is the sign's
    // place.
    void propertiesText_data() {
        QTest::addColumn<qint32>("width");
        QTest::addColumn<qint32>("height");
        QTest::addColumn<QString>("text");
        const QString head = QStringLiteral("Untitled Bitmap Image\n\rDimensions: ");
        QTest::newRow("20x20") << 20 << 20 << head + "20 x 20 pixels\n\rApproximate Size:  1 KB";
        QTest::newRow("1024x768") << 1024 << 768
                                  << head + "1024 x 768 pixels\n\rApproximate Size:  2304 KB";
        QTest::newRow("1x1") << 1 << 1 << head + "1 x 1 pixels\n\rApproximate Size:  0 KB";
        // -4500 / 1024 is -4.39 and rounds down to -5, not towards zero to -4.
        QTest::newRow("-50x30") << -50 << 30 << head + "-50 x 30 pixels\n\rApproximate Size: -5 KB";
        QTest::newRow("both negative")
            << -50 << -30 << head + "-50 x -30 pixels\n\rApproximate Size:  4 KB";
        // Three bytes for each pixel would be 4,800,000,000, more than a qint32 holds, and the
        // text then shows 0.
        QTest::newRow("past 32 bits")
            << 40000 << 40000 << head + "40000 x 40000 pixels\n\rApproximate Size:  0 KB";
    }
    void propertiesText() {
        QFETCH(qint32, width);
        QFETCH(qint32, height);
        QTEST(ImagePropertiesText(width, height), "text");
    }

    // A backslash is added only where the directory does not already end in one.
    void windowsPaintProgram() {
        QCOMPARE(WindowsPaintProgram("C:\\WINDOWS"), QString("C:\\WINDOWS\\pbrush.exe"));
        QCOMPARE(WindowsPaintProgram("C:\\WINDOWS\\"), QString("C:\\WINDOWS\\pbrush.exe"));
        QCOMPARE(WindowsPaintProgram(""), QString("\\pbrush.exe"));
    }

    void desktopPaintProgramIsTheFirstFound() {
        QTemporaryDir first, second;
        // QVERIFY returns from the lambda only, so a failed set-up is reported but the test still
        // goes on.
        const auto makeProgram = [](const QString &path) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        };
        const QString path = first.path() + ':' + second.path();
        QCOMPARE(DesktopPaintProgram(path), QString());
        makeProgram(second.path() + "/gimp");
        QCOMPARE(DesktopPaintProgram(path), second.path() + "/gimp");
        makeProgram(first.path() + "/mtpaint");
        // Either an earlier name or an earlier directory could explain this result; the
        // kolourpaint step below settles that the name counts first.
        QCOMPARE(DesktopPaintProgram(path), first.path() + "/mtpaint");
        // A name earlier in the order wins over an earlier directory.
        makeProgram(second.path() + "/kolourpaint");
        QCOMPARE(DesktopPaintProgram(path), second.path() + "/kolourpaint");
        // An empty search path finds nothing, not the process's own path.
        QCOMPARE(DesktopPaintProgram(QString()), QString());
    }

    // Saved pictures replace their file whole, keep its mode, write through a
    // link, and leave no temporary file behind.
    void replacingAFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("shot.bmp");
        const auto replace = [](const QString &name, const QByteArray &bytes) {
            return WriteFileKeepingOld(name, {bytes}) == FileError::None;
        };
        QVERIFY(replace(path, "first"));
        QCOMPARE(FileContent(path), QByteArray("first"));
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(replace(path, "second"));
        QCOMPARE(FileContent(path), QByteArray("second"));
        // Owner, group and others as set (the user bits mirror the owner's).
        QCOMPARE(int(QFile::permissions(path) & 0x7077),
                 int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(QFile::link(path, dir.filePath("link.bmp")));
        QVERIFY(replace(dir.filePath("link.bmp"), "third"));
        QCOMPARE(FileContent(path), QByteArray("third"));
        QVERIFY(QFileInfo(dir.filePath("link.bmp")).isSymLink());
        // A directory, a path through missing directories and an empty name must each be reported
        // as a failure; the listing at the end shows that they left nothing behind.
        QVERIFY(!replace(dir.path(), "x"));
        QVERIFY(!replace(dir.filePath("no/such/dir/shot.bmp"), "x"));
        QVERIFY(!replace(QString(), "x"));
        // A file marked read-only stays as it is, whoever runs.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        // Renaming a new file over an old one needs write permission on the directory only, so the
        // file's own mode has to be respected separately.
        QVERIFY(!replace(path, "x"));
        QCOMPARE(FileContent(path), QByteArray("third"));
        // Any name the directory takes, the longest too.
        const QString longName = dir.filePath(QString(250, QLatin1Char('n')) + ".bmp");
        // The name is 254 characters long, close to the usual Linux limit of 255, so a temporary
        // name built by adding a longer suffix to it would not fit.
        QVERIFY(replace(longName, "long"));
        QCOMPARE(FileContent(longName), QByteArray("long"));
        QVERIFY(QFile::remove(longName));
        // Hidden is needed for the check to see temporary files whose names start with a dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 (QStringList{"link.bmp", "shot.bmp"}));
    }

    // A picture that cannot be written whole (here past a file-size limit,
    // as on a full disk) leaves the old bitmap as it was, says why, and the
    // program goes on; so does one with no pixels.
    void aFailedSaveKeepsTheOldBitmap() {
        QTemporaryDir dir;
        const QString path = dir.filePath("shot.bmp");
        const QByteArray old(30000, 'o');
        QVERIFY(PlaceFile(path, old));
        QImage pixels(1000, 1000, QImage::Format_RGB32);
        pixels.fill(Qt::red);
        WriteFailure failure;
        // Starts as true, so the check below fails if the save never ran.
        bool saved = true;
        // A million pixels cannot fit into 100000 bytes as a plain bitmap, so the write breaks off
        // part-way.
        QVERIFY(WithFileSizeLimit(100000,
                                  [&] { saved = Picture(pixels).SaveAsBitmap(path, &failure); }));
        QVERIFY(!saved);
        QCOMPARE(failure.reason, SystemReason(EFBIG));
        QCOMPARE(FileContent(path), old);
        // The same failure object is used again, so the new reason must replace the one from the
        // save before.
        QVERIFY(!Picture().SaveAsBitmap(path, &failure));
        QCOMPARE(failure.reason, QStringLiteral("No picture could be taken of the screen"));
        QCOMPARE(FileContent(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"shot.bmp"});
    }

    // In a directory that takes no new files, a file the user may write is
    // written in place, larger or smaller than before; a write that fails
    // there gives the old bytes back; a new file cannot be made.
    void replacingAFileInAClosedDirectory() {
        QTemporaryDir dir;
        const QString closed = dir.filePath("closed");
        const QByteArray old(30000, 'o');
        QVERIFY(PlaceFile(closed + "/shot.bmp", old));
        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                         QFile::WriteOther | QFile::ExeOther;
        // Others keep the right to enter the temporary directory; without it the ordinary user
        // could not reach the closed one inside.
        QFile::setPermissions(dir.path(), all & ~QFile::WriteOther);
        QFile::setPermissions(closed + "/shot.bmp", all & ~(QFile::ExeOwner | QFile::ExeOther));
        // Without write permission here no temporary file can be made or renamed, which leaves
        // writing into the existing file as the only way.
        QFile::setPermissions(closed, all & ~(QFile::WriteOwner | QFile::WriteOther));
        const QString larger(100000, QLatin1Char('n'));
        int pastLimit = -2;
        // The limit lies between the old 30000 bytes and the new 100000: the write in place fails
        // after it has begun, yet the old content still fits when it is put back.
        QVERIFY(WithFileSizeLimit(50000, [&] {
            pastLimit = AsOrdinaryUser({"replace-file", closed + "/shot.bmp", larger});
        }));
        const QByteArray afterFailure = FileContent(closed + "/shot.bmp");
        const int grown = AsOrdinaryUser({"replace-file", closed + "/shot.bmp", larger});
        const QByteArray afterGrowing = FileContent(closed + "/shot.bmp");
        const int shrunk = AsOrdinaryUser({"replace-file", closed + "/shot.bmp", "new"});
        const int created = AsOrdinaryUser({"replace-file", closed + "/other.bmp", "new"});
        // Permissions come back before the first comparison, because a failed QCOMPARE leaves the
        // method at once and the closed directory could then not be emptied by its owner.
        QFile::setPermissions(closed, all);
        // The helper exits with 1 when the routine fails and 2 for an unknown command, so exactly
        // 1 shows that the write was tried.
        QCOMPARE(pastLimit, 1);
        QCOMPARE(afterFailure, old);
        QCOMPARE(grown, 0);
        QCOMPARE(afterGrowing, larger.toLatin1());
        QCOMPARE(shrunk, 0);
        QCOMPARE(created, 1);
        QCOMPARE(FileContent(closed + "/shot.bmp"), QByteArray("new"));
        QCOMPARE(QDir(closed).entryList(QDir::Files | QDir::Hidden), QStringList{"shot.bmp"});
    }
};

// Supplies main(), which sets up a fresh home directory and the application before the slots run.
WEBVANE_TEST_MAIN(AreaShotRulesTest)
#include "tst_areashot.moc"
