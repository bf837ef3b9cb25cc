#pragma once

#include <QRect>
#include <QWidget>

#include "app/HandlerGuard.h"

class QAction;
class QFrame;
class SelectionShape;
class ShotImage;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;

// The area shot window: a picture of the whole desktop at one picture pixel
// per screen (device) pixel, on which the user marks a rectangle with the
// mouse. The rectangle, kept in screen pixels, is what Save, Copy Rectangle
// and Properties act on. There is one such window at a time (ShowAreaShot).
class frmArea : public QWidget {
    Q_OBJECT
public:
    frmArea();

    // Takes the screen shot; runs once, before the window is first shown.
    void Load();
    // Hides the window, takes a new shot and shows the window again, no
    // longer modal.
    void RefreshAreaShot();

    // The view-box column and row of a pointer position in whole twips.
    // Positions on the picture count in screen pixels: device pixels, of
    // which a twip is the share of the window's logical inch.
    qint32 GetViewX(qint32 x) const;
    qint32 GetViewY(qint32 y) const;
    // Draws the selection from the press point (left, top) to (x, y), in
    // view-box pixels, then lets pending events run.
    void PlaceSelection(qint32 left, qint32 top, qint32 x, qint32 y);

    // The mouse on the picture: the button (1 left, 2 right, 4 middle; for a
    // move the buttons held) and the position in twips from its corner.
    void Image1MouseDown(int button, double x, double y);
    void Image1MouseMove(int buttons, double x, double y);
    void Image1MouseUp(int button, double x, double y);

    // The commands of the buttons and the picture's menu.
    void SaveRectangle();
    void CopyRectangle();
    void ShowProperties();
    void StartPaintProgram();

    // Named for their roles; each objectName is the design name (Text1 for
    // the left read-out, Picture1, Image1, Command1 for Save, ...).
    QLineEdit *LeftReadOut = nullptr, *TopReadOut = nullptr, *WidthReadOut = nullptr,
              *HeightReadOut = nullptr;
    QFrame *PictureBox = nullptr, *VerticalBarBox = nullptr, *HorizontalBarBox = nullptr,
           *CornerBox = nullptr;
    ShotImage *ShotPicture = nullptr;
    SelectionShape *SelectionFrame = nullptr;
    QScrollBar *VerticalBar = nullptr, *HorizontalBar = nullptr;
    QPushButton *SaveButton = nullptr, *CancelButton = nullptr;
    QMenu *mnuShot = nullptr;
    QAction *mnuShotRefresh = nullptr, *mnuShotCopy = nullptr, *mnuShotSave = nullptr,
            *mnuShotStart = nullptr, *mnuShotOpen = nullptr, *mnuShotProperties = nullptr;

    // The selection: whether a press has not been released yet, the press
    // point in view-box pixels, the anchor in picture (screen) pixels and the
    // signed distance from the anchor to the pointer.
    bool Selecting = false;
    qint32 ViewLeft = 0, ViewTop = 0;
    qint32 ShotLeft = 0, ShotTop = 0;
    qint32 ShotWidth = 0, ShotHeight = 0;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildMenu();
    void LayOut();
    void UpdateShotMenu();
    void TakeShot();
    qint32 AnchorViewX() const;
    qint32 AnchorViewY() const;
    void StoreDragSize(double x, double y);
    void SetViewScrollMaxima();
    void OnVScroll(int value);
    void OnHScroll(int value);
    double TwipsPerPixelX() const;
    double TwipsPerPixelY() const;
    double TwipsPerScreenPixelX() const;
    double TwipsPerScreenPixelY() const;

    QWidget *view_ = nullptr;    // the inner area of PictureBox: clips the picture
    QRect selection_;            // the drawn selection in picture pixels
    bool framedLayout_ = false;  // a layout ran since the window was framed
    // Counts the pointer events handled on the picture: a move whose
    // handling resumes after a newer one has been handled is out of date.
    quint64 pointerEvents_ = 0;
    HandlerGuard handlers_{this};
};

// The Area command: loads the area window when there is none and shows it
// modal; a loaded but hidden window is shown again as it was.
void ShowAreaShot();
// The area window, or null when none is loaded.
frmArea *AreaShotWindow();
// Unloads the area window when it is loaded but hidden.
void UnloadHiddenAreaShot();
