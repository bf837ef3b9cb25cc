#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "app/AppState.h"
#include "app/Twips.h"
#include "app/WindowLifetime.h"
#include "browser/frmMain.h"
#include "capture/ScreenGrab.h"
#include "capture/ShotImage.h"
#include "capture/frmArea.h"
#include "capture/modShot.h"
#include "root/ProgramState.h"
#include "root/modMain.h"
#include "tests/gui/AreaMouse.h"
#include "tests/gui/PatternWindow.h"
#include "tests/support/RootPixels.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TestMain.h"
#include "tests/support/XTools.h"

namespace {

// Records every size a widget is given.
class SizeLog : public QObject {
public:
    explicit SizeLog(QWidget *widget) { widget->installEventFilter(this); }
    QList<QSize> sizes;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Resize) sizes << static_cast<QResizeEvent *>(event)->size();
        return false;
    }
};

// The smallest outer size the window may have, in whole pixels: none of
// them leaves it below 5490 x 5520 twips.
QSize MinimumOuterSize(const frmArea &area) {
    return QSize(int(std::ceil(5490 / TwipsPerPixelX(&area) - 1e-9)),
                 int(std::ceil(5520 / TwipsPerPixelY(&area) - 1e-9)));
}

// True once the root shows the pattern window's four quadrants where the
// window is: the window manager has placed it and it has drawn itself.
bool PatternShown(const PatternWindow &window) {
    const QPoint corner = WindowCorner(&window, true);
    const qreal scale = window.devicePixelRatioF();
    const int w = window.width(), h = window.height();
    for (const QPoint p :
         {QPoint(2, 2), QPoint(w - 3, 2), QPoint(2, h - 3), QPoint(w - 3, h - 3)}) {
        const QImage pixel =
            RootPixels(QRect(corner + (QPointF(p) * scale).toPoint(), QSize(1, 1)));
        if (pixel.isNull() || PixelColour(pixel, 0, 0) != window.ColourAt(p.x(), p.y()))
            return false;
    }
    return true;
}

// The inner corner of a window where the program has put it, in device
// pixels of the desktop: Qt keeps a screen's corner and scales what lies
// inside it.
QPoint PlacedCorner(const QWidget &window) {
    const QScreen *screen = window.screen();
    const QPoint origin = screen->geometry().topLeft();
    return origin +
           (QPointF(window.geometry().topLeft() - origin) * screen->devicePixelRatio()).toPoint();
}

// The view box's corner on the desktop in device pixels, once the window
// stands where the program put it (the window manager first frames it where
// it was asked for, and the window then centres itself with its frame) and
// the root shows the shot there one to one. A null point when it never does.
QPoint ShownViewCorner(const frmArea &area) {
    const QPointF inWindow =
        QPointF(area.ShotPicture->mapTo(&area, QPoint())) * area.devicePixelRatioF();
    const QPoint offset(int(std::ceil(inWindow.x())), int(std::ceil(inWindow.y())));
    const QPoint scroll(area.HorizontalBar->value(), area.VerticalBar->value());
    const QSize shown = area.ShotPicture->ViewSize() - QSize(1, 1);
    const QImage expected = area.ShotPicture->Picture().copy(QRect(scroll, shown));
    QPoint corner;
    const bool placed = QTest::qWaitFor([&] {
        const QPoint inner = WindowCorner(&area, true);
        const QPoint off = inner - PlacedCorner(area);
        corner = inner + offset;
        return std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1 &&
               RootPixels(QRect(corner, shown)) == expected;
    });
    return placed ? corner : QPoint();
}

QStringList ReadOuts(const frmArea &area) {
    return {area.LeftReadOut->text(), area.TopReadOut->text(), area.WidthReadOut->text(),
            area.HeightReadOut->text()};
}

}  // namespace

class AreaTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    ScriptedUiServices *ui_ = nullptr;

    // Opens the area window as the Area command does.
    frmArea &Open() {
        ShowAreaShot();
        frmArea *area = AreaShotWindow();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(area)); }();
        return *area;
    }

private slots:
    void init() {
        ProgramState::Reset();
        App().AppPath = dir_.path() + '/';
        ui_ = new ScriptedUiServices;
    }
    void cleanup() {
        if (AreaShotWindow()) {
            QPointer<frmArea> area = AreaShotWindow();
            area->close();
            QTRY_VERIFY(!area);
        }
        delete ui_;
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }

    void loadsWithItsDesignState() {
        frmArea &area = Open();
        const QSize screen = RootSize();
        QCOMPARE(area.windowTitle(), QString("Get Desktop Area Shot"));
        QCOMPARE(area.windowModality(), Qt::ApplicationModal);
        QCOMPARE(area.ShotPicture->PictureSize(), screen);
        QCOMPARE(ReadOuts(area),
                 QStringList({"Left: 0", "Top: 0", "Width:  " + QString::number(screen.width()),
                              "Height:  " + QString::number(screen.height())}));
        QVERIFY(!area.SaveButton->isEnabled());
        QVERIFY(area.CancelButton->isEnabled());
        QVERIFY(area.SelectionFrame->isHidden());
        QVERIFY(!area.mnuShotOpen->isEnabled());
        // Once framed, the window keeps its design inner size, or takes the
        // minimum outer size exactly where its frame leaves it smaller.
        const QSize design(qRound(5370 / TwipsPerPixelX(&area)),
                           qRound(5115 / TwipsPerPixelY(&area)));
        const auto settled = [&] {
            const int width = OuterWidthTwips(&area), height = OuterHeightTwips(&area);
            return HasFrame(&area) && ((area.size() == design && width >= 5490 && height >= 5520) ||
                                       area.frameGeometry().size() == MinimumOuterSize(area));
        };
        QTRY_VERIFY2(settled(), qPrintable(QString("inner %1x%2, outer %3x%4 twips")
                                               .arg(area.width())
                                               .arg(area.height())
                                               .arg(OuterWidthTwips(&area))
                                               .arg(OuterHeightTwips(&area))));
        QCOMPARE(area.PictureBox->size(), area.size() - QSize(37, 102));
        const QPoint offCentre =
            area.frameGeometry().center() - area.screen()->availableGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 2,
                 qPrintable(QString("off centre by %1,%2").arg(offCentre.x()).arg(offCentre.y())));
        QCOMPARE(area.VerticalBar->maximum(), screen.height() - area.PictureBox->height() + 4);
        QCOMPARE(area.HorizontalBar->maximum(), screen.width() - area.PictureBox->width() + 4);
        // Opening again while shown keeps the same window.
        ShowAreaShot();
        QCOMPARE(AreaShotWindow(), &area);
    }

    void dragsInEveryDirection_data() {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("drawn");
        QTest::addColumn<QStringList>("readOuts");
        QTest::addColumn<bool>("saveEnabled");
        QTest::newRow("click") << QPoint(120, 80) << QPoint(120, 80) << QRect(120, 80, 0, 0)
                               << QStringList{"Left:  120", "Top:  80", "Width: 0", "Height: 0"}
                               << false;
        QTest::newRow("right and down")
            << QPoint(100, 50) << QPoint(160, 90) << QRect(100, 50, 60, 40)
            << QStringList{"Left:  100", "Top:  50", "Width: 60", "Height: 40"} << true;
        QTest::newRow("left and up")
            << QPoint(200, 150) << QPoint(150, 100) << QRect(150, 100, 50, 50)
            << QStringList{"Left:  200", "Top:  150", "Width: -50", "Height: -50"} << true;
        QTest::newRow("right and up")
            << QPoint(200, 150) << QPoint(230, 120) << QRect(200, 120, 30, 30)
            << QStringList{"Left:  200", "Top:  150", "Width: 30", "Height: -30"} << true;
        QTest::newRow("left and down, one pixel high")
            << QPoint(200, 150) << QPoint(190, 151) << QRect(190, 150, 10, 1)
            << QStringList{"Left:  200", "Top:  150", "Width: -10", "Height: 1"} << false;
    }
    void dragsInEveryDirection() {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QRect, drawn);
        QFETCH(QStringList, readOuts);
        frmArea &area = Open();
        Drag(area, from, to);
        QVERIFY(!area.SelectionFrame->isHidden());
        QCOMPARE(area.SelectionFrame->geometry(), drawn);
        QCOMPARE(ReadOuts(area), readOuts);
        QCOMPARE(QPoint(area.ShotLeft, area.ShotTop), from);
        QCOMPARE(QPoint(area.ShotWidth, area.ShotHeight), to - from);
        QTEST(area.SaveButton->isEnabled(), "saveEnabled");
        QVERIFY(!area.Selecting);
    }

    // Black dots on white: the outline shows on a dark screen as on a light one.
    void selectionOutlineShowsOnAnyScreen() {
        frmArea &area = Open();
        Drag(area, QPoint(10, 10), QPoint(40, 30));
        const QImage outline = area.ShotPicture->grab(QRect(10, 10, 30, 20)).toImage();
        QSet<QRgb> top;
        for (int x = 0; x < outline.width(); ++x) top << (outline.pixel(x, 0) & 0xffffff);
        QCOMPARE(top, (QSet<QRgb>{0x000000, 0xffffff}));
    }

    void middleButtonDragDoesNotExtend() {
        frmArea &area = Open();
        Press(area, Qt::MiddleButton, QPoint(50, 60));
        QVERIFY(area.Selecting);
        Move(area, Qt::MiddleButton, QPoint(90, 100));
        QCOMPARE(area.SelectionFrame->geometry(), QRect(50, 60, 0, 0));
        Release(area, Qt::MiddleButton, QPoint(90, 100));
        QCOMPARE(QPoint(area.ShotWidth, area.ShotHeight), QPoint(40, 40));
        QCOMPARE(area.WidthReadOut->text(), QString("Width: 40"));
        QVERIFY(!area.SaveButton->isEnabled());
    }

    void pressWhileSelectingIsIgnored() {
        frmArea &area = Open();
        Press(area, Qt::LeftButton, QPoint(40, 40));
        Press(area, Qt::LeftButton, QPoint(100, 100));
        QCOMPARE(QPoint(area.ShotLeft, area.ShotTop), QPoint(40, 40));
        QCOMPARE(area.LeftReadOut->text(), QString("Left:  40"));
        Release(area, Qt::LeftButton, QPoint(70, 90));
        QVERIFY(!area.Selecting);
        QCOMPARE(QPoint(area.ShotWidth, area.ShotHeight), QPoint(30, 50));
    }

    // Qt delivers a quick second press as a double click, then its release.
    void quickSecondPressIsAPress() {
        frmArea &area = Open();
        Press(area, Qt::LeftButton, QPoint(10, 10));
        Release(area, Qt::LeftButton, QPoint(10, 10));
        Mouse(area, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, QPoint(60, 70));
        QVERIFY(area.Selecting);
        QCOMPARE(QPoint(area.ShotLeft, area.ShotTop), QPoint(60, 70));
        QCOMPARE(area.LeftReadOut->text(), QString("Left:  60"));
        Move(area, Qt::LeftButton, QPoint(90, 80));
        Release(area, Qt::LeftButton, QPoint(90, 80));
        QVERIFY(!area.Selecting);
        QCOMPARE(area.SelectionFrame->geometry(), QRect(60, 70, 30, 10));
        QCOMPARE(QPoint(area.ShotWidth, area.ShotHeight), QPoint(30, 10));
        QVERIFY(area.SaveButton->isEnabled());
        // A quick second right press opens the menu.
        Mouse(area, QEvent::MouseButtonDblClick, Qt::RightButton, Qt::RightButton, QPoint(60, 70));
        QTRY_VERIFY(area.mnuShot->isVisible());
        area.mnuShot->hide();
    }

    void rightPressOpensTheMenuAndKeepsTheDrag() {
        frmArea &area = Open();
        area.mnuShot->popup(area.mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(area.mnuShot->isVisible());
        QVERIFY(!area.mnuShotCopy->isEnabled());
        QVERIFY(!area.mnuShotSave->isEnabled());
        QVERIFY(!area.mnuShotProperties->isEnabled());
        QVERIFY(area.mnuShotRefresh->isEnabled());
        area.mnuShot->hide();

        Press(area, Qt::LeftButton, QPoint(20, 30));
        Move(area, Qt::LeftButton, QPoint(60, 50));
        Press(area, Qt::RightButton, QPoint(60, 50));
        QTRY_VERIFY(area.mnuShot->isVisible());
        QVERIFY(area.Selecting);
        QCOMPARE(QPoint(area.ShotWidth, area.ShotHeight), QPoint(40, 20));
        QVERIFY(area.mnuShotCopy->isEnabled());
        QVERIFY(area.mnuShotSave->isEnabled());
        QVERIFY(area.mnuShotProperties->isEnabled());
        area.mnuShot->hide();
    }

    void scrollingKeepsTheSelectionOverItsPixels() {
        frmArea &area = Open();
        Drag(area, QPoint(100, 80), QPoint(60, 120));
        area.HorizontalBar->setValue(30);
        area.VerticalBar->setValue(20);
        QCOMPARE(area.ShotPicture->PicturePos(), QPoint(-30, -20));
        QCOMPARE(area.SelectionFrame->geometry(), QRect(30, 60, 40, 40));
        // A selection made while scrolled stays over the same picture pixels.
        Drag(area, QPoint(200, 150), QPoint(240, 170));
        QCOMPARE(QPoint(area.ShotLeft, area.ShotTop), QPoint(200, 150));
        QCOMPARE(area.SelectionFrame->geometry(), QRect(170, 130, 40, 20));
        QCOMPARE(area.WidthReadOut->text(), QString("Width: 40"));
        area.HorizontalBar->setValue(50);
        area.VerticalBar->setValue(0);
        QCOMPARE(area.SelectionFrame->geometry(), QRect(150, 150, 40, 20));
    }

    // Scrolled while the button is held (by the wheel, or the keys of a
    // scroll bar), the selection still runs from the pixel pressed on to the
    // pixel under the pointer: what is drawn is what is saved.
    void scrollingDuringADragKeepsTheAnchor() {
        frmArea &area = Open();
        Press(area, Qt::LeftButton, QPoint(100, 80));
        area.HorizontalBar->setValue(30);
        area.VerticalBar->setValue(50);
        Move(area, Qt::LeftButton, QPoint(160, 200));
        QCOMPARE(area.SelectionFrame->geometry(), QRect(70, 30, 60, 120));
        QCOMPARE(QPoint(area.ShotWidth, area.ShotHeight), QPoint(60, 120));
        Release(area, Qt::LeftButton, QPoint(160, 200));
        QCOMPARE(QPoint(area.ShotLeft, area.ShotTop), QPoint(100, 80));
        QCOMPARE(QPoint(area.ShotWidth, area.ShotHeight), QPoint(60, 120));
        QCOMPARE(area.WidthReadOut->text(), QString("Width: 60"));
        QCOMPARE(area.HeightReadOut->text(), QString("Height: 120"));
        // Back to the corner, the rectangle lies over the same pixels.
        area.HorizontalBar->setValue(0);
        area.VerticalBar->setValue(0);
        QCOMPARE(area.SelectionFrame->geometry(), QRect(100, 80, 60, 120));
    }

    // The picture scrolls as any scroll view does: the wheel over it moves
    // it, and a click in a trough pages by the part that is shown.
    void wheelAndTroughScrollThePicture() {
        frmArea &area = Open();
        // Laid out for its final size: a later layout would scroll back.
        QTRY_VERIFY(HasFrame(&area) && OuterWidthTwips(&area) >= 5490 &&
                    OuterHeightTwips(&area) >= 5520 &&
                    area.PictureBox->size() == area.size() - QSize(37, 102));
        Drag(area, QPoint(100, 80), QPoint(140, 120));
        const auto wheel = [&](QPoint delta) {
            const QPointF at(50, 50);
            QWheelEvent event(at, area.ShotPicture->mapToGlobal(at), QPoint(), delta, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(area.ShotPicture, &event);
        };
        wheel(QPoint(0, -120));
        const int down = area.VerticalBar->value();
        QVERIFY2(down >= 20, qPrintable(QString::number(down)));
        QCOMPARE(area.ShotPicture->PicturePos(), QPoint(0, -down));
        QCOMPARE(area.SelectionFrame->geometry(), QRect(100, 80 - down, 40, 40));
        wheel(QPoint(-120, 0));
        QVERIFY(area.HorizontalBar->value() >= 20);
        QCOMPARE(area.ShotPicture->PicturePos().x(), -area.HorizontalBar->value());
        wheel(QPoint(0, 120));
        QCOMPARE(area.VerticalBar->value(), 0);

        // A click in the trough below the thumb pages by the view's height.
        const QWidget *view = area.ShotPicture->parentWidget();
        QTest::mouseClick(area.VerticalBar, Qt::LeftButton, {},
                          QPoint(area.VerticalBar->width() / 2, area.VerticalBar->height() - 25));
        QCOMPARE(area.VerticalBar->value(), view->height());
        area.HorizontalBar->setValue(0);
        QTest::mouseClick(
            area.HorizontalBar, Qt::LeftButton, {},
            QPoint(area.HorizontalBar->width() - 25, area.HorizontalBar->height() / 2));
        QCOMPARE(area.HorizontalBar->value(), view->width());
    }

    void resizeLaysOutAndHidesTheSelection() {
        frmArea &area = Open();
        Drag(area, QPoint(10, 10), QPoint(50, 50));
        area.HorizontalBar->setValue(40);
        QVERIFY(area.SaveButton->isEnabled());
        area.resize(700, 600);
        QTRY_COMPARE(area.size(), QSize(700, 600));
        QVERIFY(area.SelectionFrame->isHidden());
        QVERIFY(area.SaveButton->isEnabled());
        QCOMPARE(area.HorizontalBar->value(), 0);
        QCOMPARE(area.PictureBox->geometry(), QRect(8, 40, 663, 498));
        QCOMPARE(area.VerticalBarBox->geometry(), QRect(673, 40, 21, 498));
        QCOMPARE(area.HorizontalBarBox->geometry(), QRect(8, 540, 663, 21));
        QCOMPARE(area.CornerBox->geometry(), QRect(673, 540, 21, 21));
        QCOMPARE(area.VerticalBar->height(), 494);
        QCOMPARE(area.HorizontalBar->width(), 659);
        QCOMPARE(area.SaveButton->pos(), QPoint(526, 569));
        QCOMPARE(area.CancelButton->pos(), QPoint(614, 569));
        const QSize screen = RootSize();
        QCOMPARE(area.HorizontalBar->maximum(), screen.width() - 663 + 4);
        QCOMPARE(area.VerticalBar->maximum(), screen.height() - 498 + 4);
        // The Save button does nothing while no rectangle is shown.
        area.SaveButton->click();
        QVERIFY(area.isVisible());
        QVERIFY(ui_->fileCalls.isEmpty());

        // Narrower than the minimum while tall: both sizes snap back, to the
        // fewest whole pixels that reach the minimum, and the children are
        // laid out for the size snapped to, never the one refused.
        SizeLog picture(area.PictureBox);
        area.resize(200, 600);
        QTRY_COMPARE(area.frameGeometry().size(), MinimumOuterSize(area));
        QVERIFY(OuterWidthTwips(&area) >= 5490);
        QVERIFY(OuterHeightTwips(&area) >= 5520);
        QTRY_COMPARE(area.PictureBox->size(), area.size() - QSize(37, 102));
        QVERIFY(!picture.sizes.isEmpty());
        for (const QSize &size : picture.sizes) QCOMPARE(size, area.PictureBox->size());
        // At the smallest width the window can still be made taller.
        const QSize taller = area.size() + QSize(0, 60);
        area.resize(taller);
        QTRY_COMPARE(area.PictureBox->size(), taller - QSize(37, 102));
        QCOMPARE(area.size(), taller);
    }

    void refreshTakesANewShotModeless() {
        frmArea &area = Open();
        area.resize(700, 600);
        QTRY_COMPARE(area.size(), QSize(700, 600));
        Drag(area, QPoint(10, 10), QPoint(50, 50));
        area.mnuShotRefresh->trigger();
        QVERIFY(area.isVisible());
        QCOMPARE(area.windowModality(), Qt::NonModal);
        QVERIFY(area.SelectionFrame->isHidden());
        QCOMPARE(area.LeftReadOut->text(), QString("Left: 0"));
        const QSize screen = RootSize();
        QCOMPARE(area.VerticalBar->maximum(), screen.height() - 240);
        QCOMPARE(area.HorizontalBar->maximum(), screen.width() - 320);
        QCOMPARE(QPoint(area.ShotWidth, area.ShotHeight), QPoint(40, 40));
        QVERIFY(area.SaveButton->isEnabled());
    }

    void propertiesShowTheSignedSize() {
        frmArea &area = Open();
        Drag(area, QPoint(100, 100), QPoint(50, 130));
        area.mnuShotProperties->trigger();
        QCOMPARE(ui_->msgCalls.size(), 1);
        const auto &call = ui_->msgCalls[0];
        QCOMPARE(call.text, QString("Untitled Bitmap Image\n\rDimensions: -50 x 30 pixels\n\r"
                                    "Approximate Size: -5 KB"));
        QCOMPARE(call.title, QString("Webvane: Image Properties"));
        QCOMPARE(call.buttons, MsgButtons::Ok);
        QCOMPARE(call.icon, MsgIcon::None);
    }

    // A quick hand: the newer move and the release reach the program while
    // it still handles an older move, and run inside that move's event pump
    // (real X input, through xdotool). The older move, resuming, must not put
    // its size back: the saved picture is the root's pixels from the press
    // point to the release point.
    void quickDragSavesThePixelsBetweenPressAndRelease() {
        PatternWindow pattern(QRect(40, 60, 200, 160));
        pattern.show();
        QTRY_VERIFY(PatternShown(pattern));
        frmArea &area = Open();
        QPointer<frmArea> guard = &area;
        QTRY_VERIFY(HasFrame(&area) && area.PictureBox->size() == area.size() - QSize(37, 102));
        const QPoint from = pattern.mapToGlobal(QPoint(50, 40)), to = from + QPoint(100, 60);
        const QPoint view = ShownViewCorner(area);
        QVERIFY(!view.isNull());
        const QPoint screenFrom = view + from, screenTo = view + to;
        const QPoint middle = (screenFrom + screenTo) / 2;
        const auto arg = [](int n) { return QString::number(n); };
        QVERIFY(
            XDoToolWithEvents({"mousemove", "--sync", arg(screenFrom.x()), arg(screenFrom.y())}));
        bool rest = false;
        ui_->onDoEvents = [&] {
            // The first move has drawn the rectangle and lets events run.
            if (rest || !area.Selecting || area.SelectionFrame->width() == 0) return;
            rest = true;
            QVERIFY(XDoToolWithEvents(
                {"mousemove", arg(screenTo.x()), arg(screenTo.y()), "mouseup", "1"}));
            QTRY_VERIFY(!area.Selecting);
        };
        QVERIFY(
            XDoToolWithEvents({"mousedown", "1", "mousemove", arg(middle.x()), arg(middle.y())}));
        QTRY_VERIFY(rest && !area.Selecting);
        ui_->onDoEvents = nullptr;
        QCOMPARE(QPoint(area.ShotLeft, area.ShotTop), from);
        QCOMPARE(QPoint(area.ShotWidth, area.ShotHeight), QPoint(100, 60));
        QCOMPARE(area.WidthReadOut->text(), QString("Width: 100"));
        QCOMPARE(area.HeightReadOut->text(), QString("Height: 60"));
        QVERIFY(area.SaveButton->isEnabled());
        ui_->fileAnswers << dir_.filePath("quick.bmp");
        area.SaveButton->click();
        QTRY_VERIFY(!guard);
        const QImage saved =
            QImage(dir_.filePath("quick.bmp"), "BMP").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved, RootPixels(QRect(from, QSize(100, 60))));
    }

    // Run at every scale and on two monitors. The picture shows the shot of
    // the whole desktop at one pixel per device pixel; a drag through the X
    // server from one odd device pixel to another, over a window at the
    // desktop's far end (on the last monitor), reads out and saves exactly
    // the root's pixels between them.
    void dragFromAnyDevicePixelSavesThePixelsBetween() {
        const QRect last = QGuiApplication::screens().last()->availableGeometry();
        PatternWindow pattern(QRect(last.right() - 300, last.top() + 60, 200, 160));
        pattern.show();
        QTRY_VERIFY(PatternShown(pattern));
        frmArea &area = Open();
        QPointer<frmArea> guard = &area;
        QTRY_VERIFY(HasFrame(&area) && area.PictureBox->size() == area.size() - QSize(37, 102));
        const QSize desktop = RootSize();
        QCOMPARE(area.WidthReadOut->text(), "Width:  " + QString::number(desktop.width()));
        QCOMPARE(area.HeightReadOut->text(), "Height:  " + QString::number(desktop.height()));
        QCOMPARE(area.ShotPicture->PictureSize(), desktop);

        const QPoint from = WindowCorner(&pattern, true) + QPoint(13, 7);
        const QPoint size(71, 45);
        const QPoint to = from + size;
        // Scrolled to the window, a few pixels before the press point or as
        // far as the picture goes.
        area.HorizontalBar->setValue(std::max(from.x() - 20, 0));
        area.VerticalBar->setValue(std::max(from.y() - 20, 0));
        const QPoint scroll(area.HorizontalBar->value(), area.VerticalBar->value());
        QVERIFY(scroll.x() > 0 && from.x() >= scroll.x());
        const QPoint view = ShownViewCorner(area);
        QVERIFY2(!view.isNull(), "the picture shows the shot one to one");
        const QPoint start = view + from - scroll, end = view + to - scroll;
        const auto arg = [](int n) { return QString::number(n); };
        QVERIFY(
            XDoToolWithEvents({"mousemove", "--sync", arg(start.x()), arg(start.y()), "mousedown",
                               "1", "mousemove", arg(start.x() + 30), arg(start.y() + 20),
                               "mousemove", "--sync", arg(end.x()), arg(end.y()), "mouseup", "1"}));
        QTRY_VERIFY(!area.Selecting && area.SaveButton->isEnabled());
        QCOMPARE(QPoint(area.ShotLeft, area.ShotTop), from);
        QCOMPARE(QPoint(area.ShotWidth, area.ShotHeight), size);
        QCOMPARE(ReadOuts(area), QStringList({"Left:  " + arg(from.x()), "Top:  " + arg(from.y()),
                                              "Width: 71", "Height: 45"}));
        QCOMPARE(area.SelectionFrame->geometry(), QRect(from - scroll, QSize(71, 45)));
        ui_->fileAnswers << dir_.filePath("drag.bmp");
        area.SaveButton->click();
        QTRY_VERIFY(!guard);
        const QImage saved =
            QImage(dir_.filePath("drag.bmp"), "BMP").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved, RootPixels(QRect(from, QSize(71, 45))));
    }

    // Run on two monitors with a scale for each: moved to the other monitor,
    // the window lays out again, and its scroll range still ends at the
    // picture's last device pixel.
    void movedToAMonitorOfAnotherScaleItScrollsToTheEnd() {
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (screens.size() < 2) QSKIP("needs two monitors");
        frmArea &area = Open();
        QTRY_VERIFY(HasFrame(&area) && area.PictureBox->size() == area.size() - QSize(37, 102));
        const auto rangeEndsAtThePicture = [&] {
            const QSize end = area.ShotPicture->PictureSize() - area.ShotPicture->ViewSize();
            return QSize(area.HorizontalBar->maximum(), area.VerticalBar->maximum()) == end;
        };
        QVERIFY(rangeEndsAtThePicture());
        const qreal before = area.devicePixelRatioF();
        area.move(screens.last()->availableGeometry().topLeft() + QPoint(40, 40));
        QTRY_COMPARE(area.screen(), screens.last());
        QTRY_VERIFY(area.devicePixelRatioF() != before && rangeEndsAtThePicture());
    }

    void saveCapturesTheCoveredAreaAndUnloads() {
        PatternWindow pattern(QRect(500, 400, 200, 160));
        pattern.show();
        QTRY_VERIFY(PatternShown(pattern));
        frmArea &area = Open();
        QPointer<frmArea> guard = &area;
        const QPoint corner = pattern.mapToGlobal(QPoint(0, 0));
        // Dragged up and to the left over the pattern's lower right quadrant.
        Drag(area, corner + QPoint(190, 150), corner + QPoint(110, 90));
        ui_->fileAnswers << dir_.filePath("area.bmp");
        // The settings may live elsewhere; the dialog starts beside the program.
        QTemporaryDir files;
        App().ProgramDir = dir_.path() + '/';
        App().AppPath = files.path() + '/';
        area.SaveButton->click();
        QCOMPARE(ui_->fileCalls.size(), 1);
        QCOMPARE(ui_->fileCalls[0].title, QString("Save Picture As..."));
        QCOMPARE(ui_->fileCalls[0].initialDir, QDir::cleanPath(dir_.path()));
        QTRY_VERIFY(!guard);
        const QImage saved(dir_.filePath("area.bmp"), "BMP");
        QCOMPARE(saved.size(), QSize(80, 60));
        QCOMPARE(PixelColour(saved, 0, 0), PatternWindow::BottomRight);
        QCOMPARE(PixelColour(saved, 79, 59), PatternWindow::BottomRight);
    }

    void cancelledSaveKeepsTheWindowHiddenAndLoaded() {
        QPointer<frmMain> browser = NewBrowserWindow();
        browser->show();
        frmArea &area = Open();
        QPointer<frmArea> guard = &area;
        Drag(area, QPoint(300, 200), QPoint(250, 260));
        area.mnuShotSave->trigger();
        QCOMPARE(ui_->fileCalls.size(), 1);
        QVERIFY(guard);
        QVERIFY(area.isHidden());
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList());
        // Opening again shows the old shot and selection without a new load.
        ShowAreaShot();
        QCOMPARE(AreaShotWindow(), &area);
        QVERIFY(area.isVisible());
        QCOMPARE(area.WidthReadOut->text(), QString("Width: -50"));
        QVERIFY(!area.SelectionFrame->isHidden());
        browser->close();
        QTRY_VERIFY(!browser);
    }

    void cancelledSaveWithoutABrowserWindowUnloadsTheWindow() {
        QSignalSpy last(&WindowLifetime::instance(), &WindowLifetime::lastWindowUnloaded);
        QPointer<frmMain> browser = NewBrowserWindow();
        browser->show();
        frmArea &area = Open();
        QPointer<frmArea> guard = &area;
        area.setWindowModality(Qt::NonModal);
        browser->close();
        QTRY_VERIFY(!browser);
        QVERIFY(guard);
        Drag(area, QPoint(10, 10), QPoint(40, 40));
        area.SaveButton->click();
        QCOMPARE(ui_->fileCalls.size(), 1);
        QTRY_VERIFY(!guard);
        QCOMPARE(last.count(), 1);
    }

    void hiddenWindowIsUnloadedWithTheLastBrowserWindow() {
        QSignalSpy last(&WindowLifetime::instance(), &WindowLifetime::lastWindowUnloaded);
        QPointer<frmMain> browser = NewBrowserWindow();
        browser->show();
        frmArea &area = Open();
        QPointer<frmArea> guard = &area;
        Drag(area, QPoint(10, 10), QPoint(40, 40));
        area.SaveButton->click();
        QVERIFY(area.isHidden());
        browser->close();
        QTRY_VERIFY(!browser);
        QTRY_VERIFY(!guard);
        QCOMPARE(last.count(), 1);
        QCOMPARE(WindowLifetime::instance().LoadedCount(), 0);
    }

    void copyPutsTheCoveredAreaOnTheClipboard() {
        frmArea &area = Open();
        Drag(area, QPoint(90, 70), QPoint(30, 20));
        area.mnuShotCopy->trigger();
        const QImage copied = QGuiApplication::clipboard()->image();
        QCOMPARE(copied.size(), QSize(60, 50));
        QCOMPARE(copied, CaptureWindow(nullptr, false, 30, 20, 60, 50).pixels());
        QVERIFY(area.isVisible());
    }

    void startsTheFirstPaintProgramFound() {
        frmArea &area = Open();
        QTemporaryDir bin;
        ui_->environment["PATH"] = bin.path();
        area.mnuShotStart->trigger();
        QVERIFY(ui_->startedPrograms.isEmpty());
        QFile program(bin.filePath("mtpaint"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.close();
        QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        area.mnuShotStart->trigger();
        QCOMPARE(ui_->startedPrograms.size(), 1);
        QCOMPARE(ui_->startedPrograms[0].first, bin.filePath("mtpaint"));
        QCOMPARE(ui_->startedPrograms[0].second, QStringList());
    }

    void cancelDuringAHandlerWaitsForIt() {
        frmArea &area = Open();
        QPointer<frmArea> guard = &area;
        Drag(area, QPoint(10, 10), QPoint(40, 40));
        bool aliveInside = false;
        ui_->onMsgBox = [&](const ScriptedUiServices::MsgCall &) {
            area.CancelButton->click();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            aliveInside = !guard.isNull();
        };
        area.ShowProperties();
        QVERIFY(aliveInside);
        QTRY_VERIFY(!guard);
    }
};

WEBVANE_TEST_MAIN(AreaTest)
#include "tst_area.moc"
