#include "capture/frmArea.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/AppState.h"
#include "app/Forms.h"
#include "app/Twips.h"
#include "app/UiServices.h"
#include "app/WindowLifetime.h"
#include "capture/AreaShot.h"
#include "capture/CaptureCommands.h"
#include "capture/CaptureState.h"
#include "capture/PointerPixels.h"
#include "capture/ScreenGrab.h"
#include "capture/ShotImage.h"
#include "capture/modShot.h"

namespace {

constexpr int MinOuterWidthTwips = 5490;
constexpr int MinOuterHeightTwips = 5520;
// Border of the boxes around the picture and the scroll bars, in pixels.
constexpr int BoxBorder = 2;
// What an arrow of a scroll bar, or a notch of the wheel per line it
// scrolls, moves the picture by, in the window's pixels: as in Qt's scroll
// areas.
constexpr int ScrollLineStep = 20;

QFrame *MakeBox(QWidget *parent, const char *name, const QRect &geometry) {
    auto *box = new QFrame(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    box->setLineWidth(BoxBorder);
    box->setGeometry(geometry);
    return box;
}

// A locked read-out drawn in the button colours, so that it reads like a
// label.
QLineEdit *MakeReadOut(QWidget *parent, const char *name, int left, const QString &text) {
    auto *box = new QLineEdit(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    QPalette colours = box->palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::Button));
    colours.setColor(QPalette::Text, colours.color(QPalette::ButtonText));
    box->setPalette(colours);
    box->setGeometry(left, 10, 80, 19);
    return box;
}

QAction *AddItem(QMenu *menu, const char *name, const char *caption) {
    QAction *action =
        caption ? menu->addAction(QString::fromLatin1(caption)) : menu->addSeparator();
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

int CutToTwips(double twips) { return static_cast<int>(std::floor(twips)); }

}  // namespace

frmArea::frmArea() {
    setObjectName(QStringLiteral("frmArea"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Get Desktop Area Shot"));
    setFont(DesignFont());

    LeftReadOut = MakeReadOut(this, "Text1", 8, QStringLiteral("Left: 0"));
    TopReadOut = MakeReadOut(this, "Text2", 95, QStringLiteral("Top: 0"));
    WidthReadOut = MakeReadOut(this, "Text3", 182, QStringLiteral("Width: 0"));
    HeightReadOut = MakeReadOut(this, "Text4", 269, QStringLiteral("Height: 0"));

    PictureBox = MakeBox(this, "Picture1", QRect(8, 40, 321, 241));
    view_ = new QWidget(PictureBox);
    view_->setObjectName(QStringLiteral("Picture1View"));
    view_->setGeometry(PictureBox->contentsRect());
    ShotPicture = new ShotImage(view_);
    ShotPicture->setObjectName(QStringLiteral("Image1"));
    ShotPicture->setGeometry(view_->rect());
    ShotPicture->installEventFilter(this);
    KeepPointerPositions();
    SelectionFrame = new SelectionShape(ShotPicture);
    SelectionFrame->setObjectName(QStringLiteral("Shape1"));

    VerticalBarBox = MakeBox(this, "Picture2", QRect(330, 40, 21, 241));
    VerticalBar = new QScrollBar(Qt::Vertical, VerticalBarBox);
    VerticalBar->setObjectName(QStringLiteral("VScroll1"));
    VerticalBar->setGeometry(BoxBorder, BoxBorder, 17, 237);
    HorizontalBarBox = MakeBox(this, "Picture3", QRect(8, 282, 321, 21));
    HorizontalBar = new QScrollBar(Qt::Horizontal, HorizontalBarBox);
    HorizontalBar->setObjectName(QStringLiteral("HScroll1"));
    HorizontalBar->setGeometry(BoxBorder, BoxBorder, 317, 17);
    CornerBox = MakeBox(this, "Picture4", QRect(330, 282, 21, 21));
    connect(VerticalBar, &QScrollBar::valueChanged, this, &frmArea::OnVScroll);
    connect(HorizontalBar, &QScrollBar::valueChanged, this, &frmArea::OnHScroll);

    SaveButton = new QPushButton(QStringLiteral("Save"), this);
    SaveButton->setObjectName(QStringLiteral("Command1"));
    SaveButton->setGeometry(184, 312, 81, 23);
    SaveButton->setEnabled(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("Command2"));
    CancelButton->setGeometry(272, 312, 81, 23);
    connect(SaveButton, &QPushButton::clicked, this, &frmArea::SaveRectangle);
    connect(CancelButton, &QPushButton::clicked, this, &QWidget::close);

    BuildMenu();
    // Not framed yet, so this is the inner size.
    CentreWithOuterSizeTwips(this, 5370, 5115);
    WindowLifetime::instance().Track(this);
}

void frmArea::BuildMenu() {
    mnuShot = new QMenu(QStringLiteral("<shot>"), this);
    mnuShot->setObjectName(QStringLiteral("mnuShot"));
    mnuShotRefresh = AddItem(mnuShot, "mnuShotRefresh", "Refresh   ");
    AddItem(mnuShot, "mnuShotS1", nullptr);
    mnuShotCopy = AddItem(mnuShot, "mnuShotCopy", "Copy Rectangle   ");
    mnuShotSave = AddItem(mnuShot, "mnuShotSave", "Save Rectangle   ");
    AddItem(mnuShot, "mnuShotS2", nullptr);
    mnuShotStart = AddItem(mnuShot, "mnuShotStart", "Start MS Paint   ");
    mnuShotOpen = AddItem(mnuShot, "mnuShotOpen", "Open Image In MS Paint   ");
    mnuShotOpen->setEnabled(false);
    AddItem(mnuShot, "mnuShotS3", nullptr);
    mnuShotProperties = AddItem(mnuShot, "mnuShotProperties", "Properties   ");

    connect(mnuShot, &QMenu::aboutToShow, this, &frmArea::UpdateShotMenu);
    connect(mnuShotRefresh, &QAction::triggered, this, &frmArea::RefreshAreaShot);
    connect(mnuShotCopy, &QAction::triggered, this, &frmArea::CopyRectangle);
    connect(mnuShotSave, &QAction::triggered, this, &frmArea::SaveRectangle);
    connect(mnuShotStart, &QAction::triggered, this, &frmArea::StartPaintProgram);
    connect(mnuShotProperties, &QAction::triggered, this, &frmArea::ShowProperties);
}

void frmArea::UpdateShotMenu() {
    const bool present = !SelectionFrame->isHidden();
    mnuShotCopy->setEnabled(present);
    mnuShotSave->setEnabled(present);
    mnuShotProperties->setEnabled(present);
}

double frmArea::TwipsPerPixelX() const { return ::TwipsPerPixelX(this); }
double frmArea::TwipsPerPixelY() const { return ::TwipsPerPixelY(this); }
double frmArea::TwipsPerScreenPixelX() const { return TwipsPerPixelX() / devicePixelRatioF(); }
double frmArea::TwipsPerScreenPixelY() const { return TwipsPerPixelY() / devicePixelRatioF(); }

void frmArea::TakeShot() {
    const Picture shot = CaptureScreen();
    ShotPicture->SetPicture(shot.pixels());
    LeftReadOut->setText(QStringLiteral("Left: 0"));
    TopReadOut->setText(QStringLiteral("Top: 0"));
    WidthReadOut->setText(QStringLiteral("Width: ") + SignedField(shot.size().width()));
    HeightReadOut->setText(QStringLiteral("Height: ") + SignedField(shot.size().height()));
    VerticalBar->setMinimum(0);
    HorizontalBar->setMinimum(0);
}

// The largest scroll values put the picture's last row and column on the
// inner edge of the view box. Scroll values count picture (device) pixels,
// so that every one of them can be scrolled to.
void frmArea::SetViewScrollMaxima() {
    const QSize picture = ShotPicture->PictureSize(), view = ShotPicture->ViewSize();
    VerticalBar->setMaximum(ScrollLimit(qint64(picture.height()) - view.height()));
    HorizontalBar->setMaximum(ScrollLimit(qint64(picture.width()) - view.width()));
}

void frmArea::Load() {
    HandlerScope scope(handlers_);
    TakeShot();
    SetViewScrollMaxima();
    VerticalBar->setValue(0);
    HorizontalBar->setValue(0);
}

void frmArea::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void frmArea::LayOut() {
    SelectionFrame->hide();
    // A minimized window has no inner area to lay out; its layout stays as
    // it was until it is restored.
    if (isMinimized()) return;
    QSize inner = size();
    // The outer size is known only once the window manager has framed the
    // window: until then the minimum would be checked against the inner
    // size and grow the window beyond its design size.
    if (HasFrame(this)) {
        const bool first = !framedLayout_;
        framedLayout_ = true;
        // The minimum in whole pixels, rounded up: where a pixel is not a
        // whole number of twips, the nearest pixel could fall short of it,
        // and every later layout would snap the window back again.
        const QSize minimum(MinimumPixels(MinOuterWidthTwips, TwipsPerPixelX()),
                            MinimumPixels(MinOuterHeightTwips, TwipsPerPixelY()));
        const QSize frame = frameGeometry().size() - size();
        QSize outer = frameGeometry().size();
        if (outer.width() < minimum.width() || outer.height() < minimum.height()) {
            outer = minimum;
            // Laid out for the size asked for, whether or not the window
            // has taken it yet: the window manager may grant it later.
            inner = outer - frame;
            resize(inner);
        }
        // The window was centred before its frame was known.
        if (const QScreen *onScreen = screen(); first && onScreen) {
            const QRect available = onScreen->availableGeometry();
            move(available.x() + (available.width() - outer.width()) / 2,
                 available.y() + (available.height() - outer.height()) / 2);
        }
    }
    const int sw = inner.width(), sh = inner.height();
    PictureBox->resize(sw - 37, sh - 102);
    view_->setGeometry(PictureBox->contentsRect());
    ShotPicture->setGeometry(view_->rect());
    VerticalBarBox->setGeometry(sw - 27, VerticalBarBox->y(), VerticalBarBox->width(), sh - 102);
    HorizontalBarBox->setGeometry(HorizontalBarBox->x(), sh - 60, sw - 37,
                                  HorizontalBarBox->height());
    CornerBox->move(sw - 27, sh - 60);
    VerticalBar->resize(VerticalBar->width(), VerticalBarBox->height() - 2 * BoxBorder);
    HorizontalBar->resize(HorizontalBarBox->width() - 2 * BoxBorder, HorizontalBar->height());
    SaveButton->move(sw - 174, sh - 31);
    CancelButton->move(sw - 86, sh - 31);

    VerticalBar->setMinimum(0);
    HorizontalBar->setMinimum(0);
    VerticalBar->setValue(0);
    HorizontalBar->setValue(0);
    SetViewScrollMaxima();
    // A click in a trough pages by the part of the picture that is shown.
    const QSize view = ShotPicture->ViewSize();
    VerticalBar->setPageStep(std::max(view.height(), 1));
    HorizontalBar->setPageStep(std::max(view.width(), 1));
    const int line = qRound(ScrollLineStep * devicePixelRatioF());
    VerticalBar->setSingleStep(line);
    HorizontalBar->setSingleStep(line);
}

void frmArea::OnVScroll(int value) {
    ShotPicture->SetPicturePos(QPoint(ShotPicture->PicturePos().x(), -value));
    if (!SelectionFrame->isHidden())
        SelectionFrame->move(SelectionFrame->x(), selection_.top() - value);
}

void frmArea::OnHScroll(int value) {
    ShotPicture->SetPicturePos(QPoint(-value, ShotPicture->PicturePos().y()));
    if (!SelectionFrame->isHidden())
        SelectionFrame->move(selection_.left() - value, SelectionFrame->y());
}

qint32 frmArea::GetViewX(qint32 x) const {
    return ViewCoordinate(x, TwipsPerScreenPixelX(), HorizontalBar->value());
}

qint32 frmArea::GetViewY(qint32 y) const {
    return ViewCoordinate(y, TwipsPerScreenPixelY(), VerticalBar->value());
}

void frmArea::PlaceSelection(qint32 left, qint32 top, qint32 x, qint32 y) {
    HandlerScope scope(handlers_);
    const QRect drawn = SelectionRect(left, top, x, y);
    SelectionFrame->setGeometry(drawn);
    selection_ = drawn.translated(HorizontalBar->value(), VerticalBar->value());
    Ui().DoEvents();
}

void frmArea::Image1MouseDown(int button, double x, double y) {
    HandlerScope scope(handlers_);
    ++pointerEvents_;
    if (button == Qt::RightButton) {
        mnuShot->popup(QCursor::pos());
        return;
    }
    if (Selecting) return;
    Selecting = true;
    SelectionFrame->show();
    ViewLeft = GetViewX(CutToTwips(x));
    ViewTop = GetViewY(CutToTwips(y));
    ShotLeft = PictureCoordinate(x, TwipsPerScreenPixelX());
    ShotTop = PictureCoordinate(y, TwipsPerScreenPixelY());
    PlaceSelection(ViewLeft, ViewTop, ViewLeft, ViewTop);
    LeftReadOut->setText(QStringLiteral("Left: ") +
                         SignedField(PictureCoordinate(x, TwipsPerScreenPixelX())));
    TopReadOut->setText(QStringLiteral("Top: ") +
                        SignedField(PictureCoordinate(y, TwipsPerScreenPixelY())));
}

// The anchor in view-box pixels: where the press was, unless the view has
// scrolled since, so that the selection stays on the pixel pressed on.
qint32 frmArea::AnchorViewX() const { return ShotLeft - HorizontalBar->value(); }
qint32 frmArea::AnchorViewY() const { return ShotTop - VerticalBar->value(); }

// The signed distance from the anchor to the pointer, shown and stored.
void frmArea::StoreDragSize(double x, double y) {
    ShotWidth = DragDistance(PictureCoordinate(x, TwipsPerScreenPixelX()), AnchorViewX(),
                             HorizontalBar->value());
    ShotHeight = DragDistance(PictureCoordinate(y, TwipsPerScreenPixelY()), AnchorViewY(),
                              VerticalBar->value());
    WidthReadOut->setText(QStringLiteral("Width: ") + Plain(ShotWidth));
    HeightReadOut->setText(QStringLiteral("Height: ") + Plain(ShotHeight));
}

void frmArea::Image1MouseMove(int buttons, double x, double y) {
    HandlerScope scope(handlers_);
    const quint64 serial = ++pointerEvents_;
    if (buttons != Qt::LeftButton) return;
    PlaceSelection(AnchorViewX(), AnchorViewY(), GetViewX(CutToTwips(x)), GetViewY(CutToTwips(y)));
    // Events that ran inside the placing (a newer move, the release) have
    // stored a newer size: this older one must not replace it.
    if (serial != pointerEvents_) return;
    StoreDragSize(x, y);
    Ui().DoEvents();
}

void frmArea::Image1MouseUp(int, double x, double y) {
    HandlerScope scope(handlers_);
    ++pointerEvents_;
    if (Selecting) {
        Selecting = false;
        StoreDragSize(x, y);
    }
    SaveButton->setEnabled(SaveAllowed(SelectionFrame->width(), SelectionFrame->height()));
}

bool frmArea::eventFilter(QObject *watched, QEvent *event) {
    if (watched != ShotPicture) return QWidget::eventFilter(watched, event);
    const auto type = event->type();
    // The wheel over the picture scrolls it: up and down, or sideways for a
    // wheel that turns that way.
    if (type == QEvent::Wheel) {
        const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
        QScrollBar *bar = std::abs(delta.x()) > std::abs(delta.y()) ? HorizontalBar : VerticalBar;
        QCoreApplication::sendEvent(bar, event);
        return true;
    }
    // A quick second press arrives as a double click: it is a press like any.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (!press && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return QWidget::eventFilter(watched, event);
    }
    // The position on the picture in whole twips from the start of the
    // pointer's device pixel, so that the handlers' division gives that pixel
    // back also where a pixel is not a whole number of twips.
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint pixel = ShotPicture->DevicePixelOf(mouse) - ShotPicture->PicturePos();
    const double x = std::ceil(pixel.x() * TwipsPerScreenPixelX());
    const double y = std::ceil(pixel.y() * TwipsPerScreenPixelY());
    if (press) {
        Image1MouseDown(mouse->button(), x, y);
    } else if (type == QEvent::MouseMove) {
        Image1MouseMove(mouse->buttons().toInt(), x, y);
    } else {
        Image1MouseUp(mouse->button(), x, y);
    }
    return true;
}

bool frmArea::event(QEvent *event) {
    if (handlers_.HoldBack(event)) return true;
    // The window is gone once its deletion has been handled.
    if (event->type() == QEvent::DeferredDelete) return QWidget::event(event);
    const bool handled = QWidget::event(event);
    // The window manager frames the window after its first layout and
    // reports the frame with a move: lay out again for the real outer size.
    const auto type = event->type();
    if (!framedLayout_ && (type == QEvent::Move || type == QEvent::Show) && isVisible() &&
        HasFrame(this))
        LayOut();
    // On a monitor of another scale the view box spans another number of
    // device pixels, which the scroll range counts: lay out as for a resize.
    if (type == QEvent::ScreenChangeInternal && framedLayout_) LayOut();
    return handled;
}

// How long a hidden window's frame may take to leave the screen before a
// picture of what lay below it is taken.
constexpr int FrameGoneMs = 1000;

void frmArea::RefreshAreaShot() {
    HandlerScope scope(handlers_);
    hide();
    WaitUntilOffScreen(this, FrameGoneMs);
    Ui().DoEvents();
    TakeShot();
    VerticalBar->setMaximum(ScrollLimit(qint64(ShotPicture->PictureSize().height()) - 240));
    HorizontalBar->setMaximum(ScrollLimit(qint64(ShotPicture->PictureSize().width()) - 320));
    VerticalBar->setValue(0);
    HorizontalBar->setValue(0);
    SelectionFrame->hide();
    Ui().DoEvents();
    if (handlers_.DeletePending()) return;
    setWindowModality(Qt::NonModal);
    show();
}

void frmArea::SaveRectangle() {
    HandlerScope scope(handlers_);
    if (SelectionFrame->isHidden()) return;
    hide();
    WaitUntilOffScreen(this, FrameGoneMs);
    Ui().DoEvents();
    const QRect area = CoveredRect(ShotLeft, ShotTop, ShotWidth, ShotHeight);
    const Picture picture =
        CaptureWindow(nullptr, false, area.x(), area.y(), area.width(), area.height());
    // A cancelled save keeps the window hidden for the next opening, which
    // only a browser window can ask for: without one it would linger unseen.
    if (!SavePictureAs(picture, Ui().ActiveWindow()) && BrowserWindowLoaded()) return;
    close();
}

void frmArea::CopyRectangle() {
    HandlerScope scope(handlers_);
    const QRect area = CoveredRect(ShotLeft, ShotTop, ShotWidth, ShotHeight);
    CaptureWindow(nullptr, false, area.x(), area.y(), area.width(), area.height()).PutOnClipboard();
}

void frmArea::ShowProperties() {
    HandlerScope scope(handlers_);
    Ui().MsgBox(ImagePropertiesText(ShotWidth, ShotHeight),
                QStringLiteral("Webvane: Image Properties"), MsgButtons::Ok, MsgIcon::None);
}

void frmArea::StartPaintProgram() {
#ifdef Q_OS_WIN
    const QString program = WindowsPaintProgram(Ui().Environ(QStringLiteral("Windir")));
#else
    const QString program = DesktopPaintProgram(Ui().Environ(QStringLiteral("PATH")));
    if (program.isEmpty()) return;
#endif
    Ui().StartProgram(program, QStringList());
}

void ShowAreaShot() {
    QPointer<frmArea> &areaWindow = Capture().AreaWindow;
    if (areaWindow && !areaWindow->isHidden()) {
        areaWindow->raise();
        areaWindow->activateWindow();
        return;
    }
    if (!areaWindow) {
        areaWindow = new frmArea;
        areaWindow->Load();
    }
    areaWindow->setWindowModality(Qt::ApplicationModal);
    areaWindow->show();
    areaWindow->raise();
    areaWindow->activateWindow();
}

frmArea *AreaShotWindow() { return Capture().AreaWindow; }

void UnloadHiddenAreaShot() {
    frmArea *areaWindow = Capture().AreaWindow;
    if (areaWindow && areaWindow->isHidden()) areaWindow->close();
}
