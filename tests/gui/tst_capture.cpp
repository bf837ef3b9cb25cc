#include <QDir>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstring>
#include <memory>
#include <optional>

#include "app/AppState.h"
#include "app/TextFile.h"
#include "browser/WebBrowser.h"
#include "browser/frmMain.h"
#include "capture/CaptureCommands.h"
#include "capture/ScreenGrab.h"
#include "capture/modShot.h"
#include "root/ProgramState.h"
#include "root/modMain.h"
#include "tests/gui/PatternWindow.h"
#include "tests/support/RootPixels.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TestMain.h"
#include "tests/support/WebvaneLogOn.h"

namespace {

// True once the screen shows the pattern window's four quadrants.
bool PatternOnScreen(const PatternWindow &window) {
    const QSize size = DeviceSize(&window, window.size());
    const QImage shot = CaptureWindow(&window, true, 0, 0, size.width(), size.height()).pixels();
    if (shot.isNull()) return false;
    const int w = window.width(), h = window.height();
    for (const QPoint p :
         {QPoint(2, 2), QPoint(w - 3, 2), QPoint(2, h - 3), QPoint(w - 3, h - 3)}) {
        const QPoint device = p * window.devicePixelRatioF();
        if (PixelColour(shot, device.x(), device.y()) != window.ColourAt(p.x(), p.y()))
            return false;
    }
    return true;
}

// Every byte of every pixel alike, the unused top byte too.
bool SamePixels(const QImage &a, const QImage &b) {
    if (a.size() != b.size() || a.format() != b.format()) return false;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4))
            return false;
    }
    return true;
}

// Runs `step` between two reads of the root's `rect`, again while they
// differ (something else drew meanwhile: the window manager still drawing a
// frame, a change of focus). The read the screen held still at, none when it
// never did.
template <typename Step>
std::optional<QImage> StillAround(const QRect &rect, Step step) {
    for (int tries = 0; tries < 50; ++tries) {
        const QImage before = RootPixels(rect);
        step();
        if (RootPixels(rect) == before) return before;
        QCoreApplication::processEvents();
    }
    return std::nullopt;
}

// Whether `capture` gives the root's `rect` as the screen held still.
template <typename Capture>
bool CapturedAsTheRoot(const QRect &rect, Capture capture) {
    QImage captured;
    const std::optional<QImage> still = StillAround(rect, [&] { captured = capture(); });
    return still && captured == *still;
}

quint32 Little32(const QByteArray &bytes, int at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

}  // namespace

class CaptureTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString PathOf(const QString &name) const { return dir_.filePath(name); }

private slots:
    void init() {
        ProgramState::Reset();
        App().AppPath = dir_.path() + '/';
    }
    void cleanup() {
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }

    // The whole desktop, in device pixels at any scale, as the root holds it.
    void screenPictureIsTheRootWindow() {
        PatternWindow window(QRect(120, 140, 200, 160));
        window.show();
        QTRY_VERIFY(PatternOnScreen(window));
        QCOMPARE(CaptureScreen().size(), RootSize());
        QVERIFY(CapturedAsTheRoot(QRect(QPoint(), RootSize()),
                                  [] { return CaptureScreen().pixels(); }));
    }

    // Both X reads give the root's pixels, black where the rectangle leaves
    // the desktop.
    void sharedMemoryAndGetImageReadTheRoot() {
        PatternWindow window(QRect(150, 120, 200, 160));
        window.show();
        QTRY_VERIFY(PatternOnScreen(window));
        const QSize s = RootSize();
        const QPoint corner = WindowCorner(&window, true);
        for (const QRect &rect :
             {QRect(QPoint(0, 0), s), QRect(corner - QPoint(7, 9), QSize(91, 67)),
              QRect(-30, -20, 100, 80), QRect(s.width() - 40, s.height() - 30, 100, 90),
              QRect(s.width() + 5, 0, 20, 10), QRect(0, 0, 1, 1)}) {
            const QString name = QStringLiteral("rect %1,%2 %3x%4")
                                     .arg(rect.x())
                                     .arg(rect.y())
                                     .arg(rect.width())
                                     .arg(rect.height());
            const QRect onDesktop = rect & QRect(QPoint(), s);
            QImage shared, read;
            const std::optional<QImage> still = StillAround(onDesktop, [&] {
                shared = GrabThroughSharedMemory(rect);
                read = GrabThroughGetImage(rect);
            });
            QVERIFY2(still, qPrintable(name + ": the screen did not keep still"));
            QVERIFY2(!shared.isNull(), "the local test display offers shared memory");
            QCOMPARE(shared.format(), QImage::Format_RGB32);
            QCOMPARE(shared.size(), rect.size());
            QVERIFY2(SamePixels(shared, read), qPrintable(name));
            QImage expected(rect.size(), QImage::Format_RGB32);
            expected.fill(Qt::black);
            if (!onDesktop.isEmpty()) {
                const QImage &root = *still;
                for (int y = 0; y < root.height(); ++y) {
                    for (int x = 0; x < root.width(); ++x) {
                        expected.setPixel(onDesktop.topLeft() - rect.topLeft() + QPoint(x, y),
                                          root.pixel(x, y));
                    }
                }
            }
            QVERIFY2(shared == expected, qPrintable(name));
        }
    }

    // A 32-bit top-down bitmap that readers give back pixel for pixel: odd
    // sizes and distinct pixels show a flipped or shifted row or swapped
    // channels.
    void bitmapFileHoldsThePixels() {
        QImage pixels(5, 3, QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x)
                pixels.setPixel(x, y, qRgb(40 * x + 1, 80 * y + 2, 3 + x + y));
        }
        QVERIFY(Picture(pixels).SaveAsBitmap(PathOf("small.bmp")));
        QFile file(PathOf("small.bmp"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        QCOMPARE(Little32(bytes, 2), quint32(bytes.size()));
        QCOMPARE(bytes.size(), 14 + 40 + 5 * 3 * 4);
        QCOMPARE(Little32(bytes, 10), 54u);
        QCOMPARE(Little32(bytes, 18), 5u);
        QCOMPARE(qint32(Little32(bytes, 22)), -3);  // negative: rows top-down
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(32));
        QCOMPARE(Little32(bytes, 30), 0u);  // no compression
        // The first row in the file is the picture's first, as blue, green, red.
        QCOMPARE(bytes.mid(54, 4), QByteArray("\x03\x02\x01\xff", 4));
        QCOMPARE(bytes.mid(54 + 2 * 20, 4), QByteArray("\x05\xa2\x01\xff", 4));
        QImageReader reader(PathOf("small.bmp"));
        QCOMPARE(reader.format(), QByteArray("bmp"));
        const QImage read = reader.read().convertToFormat(QImage::Format_RGB32);
        QVERIFY(SamePixels(read, pixels));
    }

    void wholeWindowStartsAtTheFrameClientAreaInside() {
        PatternWindow window(QRect(200, 200, 120, 100));
        window.show();
        QTRY_VERIFY(PatternOnScreen(window));
        const QRect frame = FrameRect(window.winId());
        const QPoint inside = WindowCorner(&window, true) - frame.topLeft();
        QVERIFY2(inside.x() > 0 && inside.y() > 0, "the window manager gives the window a frame");
        QCOMPARE(WindowCorner(&window, false), frame.topLeft());
        const QImage client = CaptureWindow(&window, true, 0, 0, 10, 10).pixels();
        QCOMPARE(PixelColour(client, 0, 0), PatternWindow::TopLeft);
        QImage whole;
        QVERIFY(CapturedAsTheRoot(QRect(frame.topLeft(), QSize(150, 150)), [&] {
            whole = CaptureWindow(&window, false, 0, 0, 150, 150).pixels();
            return whole;
        }));
        QCOMPARE(PixelColour(whole, inside.x(), inside.y()), PatternWindow::TopLeft);
        // The desktop window gives the desktop from its corner, either flag.
        for (const bool clientArea : {true, false}) {
            QVERIFY2(
                CapturedAsTheRoot(
                    QRect(0, 0, 400, 400),
                    [&] { return CaptureWindow(nullptr, clientArea, 0, 0, 400, 400).pixels(); }),
                clientArea ? "client area" : "whole window");
        }
    }

    void offScreenAndEmptyRectangles() {
        const QImage onScreen = CaptureWindow(nullptr, false, 0, 0, 50, 50).pixels();
        const Picture partly = CaptureWindow(nullptr, false, -50, -50, 100, 100);
        QCOMPARE(partly.size(), QSize(100, 100));
        QCOMPARE(PixelColour(partly.pixels(), 10, 10), QColor(Qt::black));
        QCOMPARE(partly.pixels().pixel(75, 75), onScreen.pixel(25, 25));
        const QSize s = RootSize();
        const Picture wholly = CaptureWindow(nullptr, false, s.width() + 10, 0, 30, 20);
        QCOMPARE(wholly.size(), QSize(30, 20));
        QCOMPARE(PixelColour(wholly.pixels(), 29, 19), QColor(Qt::black));

        for (const QSize size : {QSize(0, 0), QSize(0, 10), QSize(-5, 10), QSize(10, -5)}) {
            const Picture empty =
                CaptureWindow(nullptr, false, 10, 10, size.width(), size.height());
            QVERIFY(empty.isNull());
            QVERIFY(!empty.SaveAsBitmap(PathOf("empty.bmp")));
            QVERIFY(!QFile::exists(PathOf("empty.bmp")));
            empty.PutOnClipboard();
        }
    }

    // Run at every scale and on two monitors: Form's picture of a window at
    // either end of the desktop, on the first monitor or the last, is the
    // root's pixels from the window's outer corner, at its inner size in
    // device pixels plus the fixed 8 x 46.
    void formEqualsTheRootAtTheOuterCorner() {
        ScriptedUiServices ui;
        const QList<QScreen *> screens = QGuiApplication::screens();
        const QRect first = screens.first()->availableGeometry();
        const QRect last = screens.last()->availableGeometry();
        for (const QPoint place :
             {first.topLeft() + QPoint(61, 43), QPoint(last.right() - 300, last.top() + 43)}) {
            PatternWindow window(QRect(place, QSize(201, 133)));
            window.show();
            QTRY_VERIFY(PatternOnScreen(window));
            QCOMPARE(window.screen(), QGuiApplication::screenAt(place));
            ui.useRealActiveWindow = false;
            ui.activeWindow = &window;
            const auto save = [&] {
                ui.fileAnswers << PathOf("form.bmp");
                CaptureActiveWindowAndSave();
                return QImage(PathOf("form.bmp"), "BMP").convertToFormat(QImage::Format_RGB32);
            };
            const qreal scale = window.devicePixelRatioF();
            const QSize size = (QSizeF(201, 133) * scale).toSize() + QSize(8, 46);
            QCOMPARE(save().size(), size);
            const QRect frame = FrameRect(window.winId());
            QVERIFY(CapturedAsTheRoot(QRect(frame.topLeft(), size), save));
        }
    }

    void formCapturesTheActiveWindowFromItsOuterCorner() {
        ScriptedUiServices ui;
        const std::unique_ptr<frmMain> owned(NewBrowserWindow());
        frmMain &window = *owned;
        window.Load();
        // The page's view joins the window before it shows: joining later
        // makes the window anew (a GL window), black until it is drawn.
        QVERIFY(window.wbBrowser()->view());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(600, 400 + window.menuBar()->height());
        QTRY_COMPARE(window.innerArea()->size(), QSize(600, 400));
        // The window manager draws the frame of the active window in other
        // colours: the frame is compared once it has taken them.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The menu bar, resized with the window, is compared once the screen
        // shows it as drawn.
        QMenuBar *bar = window.menuBar();
        const QImage drawn = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QTRY_COMPARE(RootPixels(QRect(bar->mapToGlobal(QPoint(20, 5)), QSize(1, 1))).pixel(0, 0),
                     drawn.pixel(20, 5));
        ui.useRealActiveWindow = false;
        ui.activeWindow = &window;
        ui.fileAnswers << PathOf("form");
        // The settings may live elsewhere; the dialog starts beside the program.
        QTemporaryDir files;
        App().ProgramDir = dir_.path() + '/';
        App().AppPath = files.path() + '/';
        window.Action("mnuActiveWindow")->trigger();

        QCOMPARE(ui.fileCalls.size(), 1);
        const FileDialogRequest &request = ui.fileCalls[0];
        QCOMPARE(request.kind, FileDialogRequest::Kind::Save);
        QCOMPARE(request.title, QString("Save Picture As..."));
        QCOMPARE(request.filter, QString("Bitmap Image (*.bmp)|*.bmp"));
        QCOMPARE(request.flags, 4);
        QCOMPARE(request.initialDir, QDir::cleanPath(dir_.path()));
        QVERIFY(request.fileName.isEmpty());
        QVERIFY(!request.confirmOverwrite);

        // Written under the name as chosen, without an extension added.
        QVERIFY(!QFile::exists(PathOf("form.bmp")));
        QImageReader reader(PathOf("form"));
        QCOMPARE(reader.format(), QByteArray("bmp"));
        const QImage saved = reader.read();
        QCOMPARE(saved.size(), QSize(608, 446));
        const QRect outer = FrameRect(window.winId());
        const QImage expected = RootPixels(QRect(outer.topLeft(), QSize(608, 446)));
        const QPoint frame = window.mapToGlobal(QPoint(0, 0)) - outer.topLeft();
        // The frame and the menu bar stay still between the two captures.
        for (const QPoint p : {QPoint(0, 0), frame, frame + QPoint(20, 5)}) {
            QVERIFY2(saved.pixel(p) == expected.pixel(p),
                     qPrintable(QStringLiteral("at %1,%2: %3 saved, %4 on the screen")
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(saved.pixel(p), 0, 16)
                                    .arg(expected.pixel(p), 0, 16)));
        }
    }

    void screenIsSavedAsABitmapOfTheScreensPixels() {
        ScriptedUiServices ui;
        const std::unique_ptr<frmMain> owned(NewBrowserWindow());
        frmMain &window = *owned;
        PatternWindow pattern(QRect(400, 300, 160, 120));
        pattern.show();
        QTRY_VERIFY(PatternOnScreen(pattern));
        // An existing file is replaced without a question.
        QFile old(PathOf("screen.bmp"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        ui.fileAnswers << PathOf("screen.bmp");
        window.Action("mnuDesktop")->trigger();

        const QImage saved(PathOf("screen.bmp"), "BMP");
        QCOMPARE(saved.size(), RootSize());
        const QPoint corner = pattern.mapToGlobal(QPoint(0, 0));
        for (const QPoint p : {QPoint(3, 3), QPoint(157, 3), QPoint(3, 117), QPoint(157, 117)}) {
            QCOMPARE(PixelColour(saved, corner.x() + p.x(), corner.y() + p.y()),
                     pattern.ColourAt(p.x(), p.y()));
        }
        QCOMPARE(ui.fileCalls.size(), 1);
        QCOMPARE(ui.fileCalls[0].title, QString("Save Picture As..."));
    }

    // The menu the command was chosen from has closed: the picture shows
    // what lies below it, not the menu the screen still held.
    void menuOfTheCommandIsNotInThePicture() {
        ScriptedUiServices ui;
        const std::unique_ptr<frmMain> owned(NewBrowserWindow());
        frmMain &window = *owned;
        PatternWindow pattern(QRect(400, 300, 300, 240));
        pattern.show();
        QTRY_VERIFY(PatternOnScreen(pattern));
        QMenu menu;
        menu.addAction(window.Action("mnuDesktop"));
        menu.popup(pattern.mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const QRect shown = menu.geometry();
        const QPoint inside = shown.topLeft() + QPoint(5, 5);
        QTRY_VERIFY(PixelColour(CaptureScreen().pixels(), inside.x(), inside.y()) !=
                    PatternWindow::TopLeft);
        ui.fileAnswers << PathOf("screen.bmp");
        menu.setActiveAction(window.Action("mnuDesktop"));
        QTest::keyClick(&menu, Qt::Key_Return);

        QCOMPARE(ui.fileCalls.size(), 1);
        const QImage saved(PathOf("screen.bmp"), "BMP");
        QVERIFY(!saved.isNull());
        const QPoint corner = pattern.mapToGlobal(QPoint(0, 0));
        for (const QPoint p : {inside, shown.center(), shown.bottomRight() - QPoint(3, 3)}) {
            QCOMPARE(PixelColour(saved, p.x(), p.y()),
                     pattern.ColourAt(p.x() - corner.x(), p.y() - corner.y()));
        }
    }

    // A picture not saved is told in one box, with the file and the
    // reason, and logged.
    void unwritableBitmapIsTold() {
        ScriptedUiServices ui;
        QImage pixels(4, 4, QImage::Format_RGB32);
        pixels.fill(Qt::red);
        const QString path = PathOf("no/such/dir/shot.bmp");
        const WebvaneLogOn log;
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^picture not saved to \".*/no/such/dir/shot.bmp\""));
        ui.fileAnswers.enqueue(path);
        QVERIFY(SavePictureAs(Picture(pixels), nullptr));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(ui.msgCalls.size(), 1);
        QCOMPARE(ui.msgCalls[0].title, QStringLiteral("Webvane: Picture Not Saved"));
        QCOMPARE(ui.msgCalls[0].text,
                 "The picture was not saved to\n" + path + "\n\n" + SystemReason(ENOENT) + ".");
        QCOMPARE(ui.msgCalls[0].icon, MsgIcon::Critical);
    }

    void cancelledDialogWritesNothing() {
        ScriptedUiServices ui;
        const std::unique_ptr<frmMain> owned(NewBrowserWindow());
        frmMain &window = *owned;
        ui.useRealActiveWindow = false;
        ui.activeWindow = &window;
        window.Action("mnuDesktop")->trigger();
        window.Action("mnuActiveWindow")->trigger();
        QCOMPARE(ui.fileCalls.size(), 2);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList());
        // The disabled items of the submenu stay disabled.
        QVERIFY(!window.Action("mnuBrowser")->isEnabled());
        QVERIFY(!window.Action("mnuCamera")->isEnabled());
    }
};

WEBVANE_TEST_MAIN(CaptureTest)
#include "tst_capture.moc"
