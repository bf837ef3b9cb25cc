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

    Text1 = MakeReadOut(this, "Text1", 8, QStringLiteral("Left: 0"));
    Text2 = MakeReadOut(this, "Text2", 95, QStringLiteral("Top: 0"));
    Text3 = MakeReadOut(this, "Text3", 182, QStringLiteral("Width: 0"));
    Text4 = MakeReadOut(this, "Text4", 269, QStringLiteral("Height: 0"));

    Picture1 = MakeBox(this, "Picture1", QRect(8, 40, 321, 241));
    view_ = new QWidget(Picture1);
    view_->setObjectName(QStringLiteral("Picture1View"));
    view_->setGeometry(Picture1->contentsRect());
    Image1 = new ShotImage(view_);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(view_->rect());
    Image1->installEventFilter(this);
    KeepPointerPositions();
    Shape1 = new SelectionShape(Image1);
    Shape1->setObjectName(QStringLiteral("Shape1"));

    Picture2 = MakeBox(this, "Picture2", QRect(330, 40, 21, 241));
    VScroll1 = new QScrollBar(Qt::Vertical, Picture2);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    VScroll1->setGeometry(BoxBorder, BoxBorder, 17, 237);
    Picture3 = MakeBox(this, "Picture3", QRect(8, 282, 321, 21));
    HScroll1 = new QScrollBar(Qt::Horizontal, Picture3);
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    HScroll1->setGeometry(BoxBorder, BoxBorder, 317, 17);
    Picture4 = MakeBox(this, "Picture4", QRect(330, 282, 21, 21));
    connect(VScroll1, &QScrollBar::valueChanged, this, &frmArea::OnVScroll);
    connect(HScroll1, &QScrollBar::valueChanged, this, &frmArea::OnHScroll);

    Command1 = new QPushButton(QStringLiteral("Save"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(184, 312, 81, 23);
    Command1->setEnabled(false);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(272, 312, 81, 23);
    connect(Command1, &QPushButton::clicked, this, &frmArea::SaveRectangle);
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);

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
    const bool present = !Shape1->isHidden();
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
    Image1->SetPicture(shot.pixels());
    Text1->setText(QStringLiteral("Left: 0"));
    Text2->setText(QStringLiteral("Top: 0"));
    Text3->setText(QStringLiteral("Width: ") + SignedField(shot.size().width()));
    Text4->setText(QStringLiteral("Height: ") + SignedField(shot.size().height()));
    VScroll1->setMinimum(0);
    HScroll1->setMinimum(0);
}

// The largest scroll values put the picture's last row and column on the
// inner edge of the view box. Scroll values count picture (device) pixels,
// so that every one of them can be scrolled to.
void frmArea::SetViewScrollMaxima() {
    const QSize picture = Image1->PictureSize(), view = Image1->ViewSize();
    VScroll1->setMaximum(ScrollLimit(qint64(picture.height()) - view.height()));
    HScroll1->setMaximum(ScrollLimit(qint64(picture.width()) - view.width()));
}

void frmArea::Load() {
    HandlerScope scope(handlers_);
    TakeShot();
    SetViewScrollMaxima();
    VScroll1->setValue(0);
    HScroll1->setValue(0);
}

void frmArea::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void frmArea::LayOut() {
    Shape1->hide();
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
    Picture1->resize(sw - 37, sh - 102);
    view_->setGeometry(Picture1->contentsRect());
    Image1->setGeometry(view_->rect());
    Picture2->setGeometry(sw - 27, Picture2->y(), Picture2->width(), sh - 102);
    Picture3->setGeometry(Picture3->x(), sh - 60, sw - 37, Picture3->height());
    Picture4->move(sw - 27, sh - 60);
    VScroll1->resize(VScroll1->width(), Picture2->height() - 2 * BoxBorder);
    HScroll1->resize(Picture3->width() - 2 * BoxBorder, HScroll1->height());
    Command1->move(sw - 174, sh - 31);
    Command2->move(sw - 86, sh - 31);

    VScroll1->setMinimum(0);
    HScroll1->setMinimum(0);
    VScroll1->setValue(0);
    HScroll1->setValue(0);
    SetViewScrollMaxima();
    // A click in a trough pages by the part of the picture that is shown.
    const QSize view = Image1->ViewSize();
    VScroll1->setPageStep(std::max(view.height(), 1));
    HScroll1->setPageStep(std::max(view.width(), 1));
    const int line = qRound(ScrollLineStep * devicePixelRatioF());
    VScroll1->setSingleStep(line);
    HScroll1->setSingleStep(line);
}

void frmArea::OnVScroll(int value) {
    Image1->SetPicturePos(QPoint(Image1->PicturePos().x(), -value));
    if (!Shape1->isHidden()) Shape1->move(Shape1->x(), selection_.top() - value);
}

void frmArea::OnHScroll(int value) {
    Image1->SetPicturePos(QPoint(-value, Image1->PicturePos().y()));
    if (!Shape1->isHidden()) Shape1->move(selection_.left() - value, Shape1->y());
}

qint32 frmArea::GetViewX(qint32 x) const {
    return ViewCoordinate(x, TwipsPerScreenPixelX(), HScroll1->value());
}

qint32 frmArea::GetViewY(qint32 y) const {
    return ViewCoordinate(y, TwipsPerScreenPixelY(), VScroll1->value());
}

void frmArea::PlaceSelection(qint32 left, qint32 top, qint32 x, qint32 y) {
    HandlerScope scope(handlers_);
    const QRect drawn = SelectionRect(left, top, x, y);
    Shape1->setGeometry(drawn);
    selection_ = drawn.translated(HScroll1->value(), VScroll1->value());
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
    Shape1->show();
    ViewLeft = GetViewX(CutToTwips(x));
    ViewTop = GetViewY(CutToTwips(y));
    ShotLeft = PictureCoordinate(x, TwipsPerScreenPixelX());
    ShotTop = PictureCoordinate(y, TwipsPerScreenPixelY());
    PlaceSelection(ViewLeft, ViewTop, ViewLeft, ViewTop);
    Text1->setText(QStringLiteral("Left: ") +
                   SignedField(PictureCoordinate(x, TwipsPerScreenPixelX())));
    Text2->setText(QStringLiteral("Top: ") +
                   SignedField(PictureCoordinate(y, TwipsPerScreenPixelY())));
}

// The anchor in view-box pixels: where the press was, unless the view has
// scrolled since, so that the selection stays on the pixel pressed on.
qint32 frmArea::AnchorViewX() const { return ShotLeft - HScroll1->value(); }
qint32 frmArea::AnchorViewY() const { return ShotTop - VScroll1->value(); }

// The signed distance from the anchor to the pointer, shown and stored.
void frmArea::StoreDragSize(double x, double y) {
    ShotWidth = DragDistance(PictureCoordinate(x, TwipsPerScreenPixelX()), AnchorViewX(),
                             HScroll1->value());
    ShotHeight = DragDistance(PictureCoordinate(y, TwipsPerScreenPixelY()), AnchorViewY(),
                              VScroll1->value());
    Text3->setText(QStringLiteral("Width: ") + Plain(ShotWidth));
    Text4->setText(QStringLiteral("Height: ") + Plain(ShotHeight));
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
    Command1->setEnabled(SaveAllowed(Shape1->width(), Shape1->height()));
}

bool frmArea::eventFilter(QObject *watched, QEvent *event) {
    if (watched != Image1) return QWidget::eventFilter(watched, event);
    const auto type = event->type();
    // The wheel over the picture scrolls it: up and down, or sideways for a
    // wheel that turns that way.
    if (type == QEvent::Wheel) {
        const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
        QScrollBar *bar = std::abs(delta.x()) > std::abs(delta.y()) ? HScroll1 : VScroll1;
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
    const QPoint pixel = Image1->DevicePixelOf(mouse) - Image1->PicturePos();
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

void frmArea::RefreshAreaShot() {
    HandlerScope scope(handlers_);
    hide();
    Ui().DoEvents();
    TakeShot();
    VScroll1->setMaximum(ScrollLimit(qint64(Image1->PictureSize().height()) - 240));
    HScroll1->setMaximum(ScrollLimit(qint64(Image1->PictureSize().width()) - 320));
    VScroll1->setValue(0);
    HScroll1->setValue(0);
    Shape1->hide();
    Ui().DoEvents();
    if (handlers_.DeletePending()) return;
    setWindowModality(Qt::NonModal);
    show();
}

void frmArea::SaveRectangle() {
    HandlerScope scope(handlers_);
    if (Shape1->isHidden()) return;
    hide();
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
