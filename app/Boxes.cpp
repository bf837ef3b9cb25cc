/*
 * Runs dialogs in nested event loops while the rest of the program goes on. RunBox ties a box to
 * its window through a BoxWatch, lists that watch in the shared BoxState and waits until the box
 * finishes or is deleted. The other functions reach the open boxes through that list to raise,
 * hide or cancel them. Cancelling only ends a box's own wait: its RunBox returns once the loops
 * nested inside it have returned.
 */
#include "app/Boxes.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>

#include "app/Installed.h"

namespace {

BoxState &Boxes() { return Installed<BoxState>::Get(); }

// Keeps an open box with its window: hidden and shown again with it, and
// cancelled when the window closes or, for a box over a box, when that box
// is answered.
class BoxWatch : public QObject {
public:
    BoxWatch(QDialog *box, QWidget *window) : QObject(box), box_(box), window_(window) {
        if (window_) window_->installEventFilter(this);
        if (auto *outer = qobject_cast<QDialog *>(window_))
            connect(outer, &QDialog::finished, this, [this] { box_->reject(); });
    }

    QDialog *Box() const { return box_; }
    bool Loose() const { return !window_; }

    void Hide() {
        if (!box_->isVisible()) return;
        // Remembered so that Show brings back only a box hidden here, not one hidden for another
        // reason.
        hiddenWithWindow_ = true;
        box_->hide();
    }
    void Show() {
        if (!hiddenWithWindow_) return;
        hiddenWithWindow_ = false;
        box_->show();
        box_->raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Only events sent from within the program count: a window minimised by the desktop gets a
        // Hide too, but a spontaneous one.
        if (watched != window_ || event->spontaneous()) return false;
        switch (event->type()) {
            case QEvent::Close:
                box_->reject();
                break;
            case QEvent::Hide:
                Hide();
                break;
            case QEvent::Show:
                Show();
                break;
            default:
                break;
        }
        return false;
    }

private:
    QDialog *box_;
    QPointer<QWidget> window_;
    bool hiddenWithWindow_ = false;
};

QList<BoxWatch *> OpenWatches() {
    // A separate list, because reject() takes entries out of the shared one while callers loop.
    QList<BoxWatch *> watches;
    for (const QPointer<QObject> &watch : std::as_const(Boxes().open))
        if (watch) watches << static_cast<BoxWatch *>(watch.data());
    return watches;
}

}  // namespace

bool RunBox(QDialog *box, bool blocking) {
    const QPointer<QDialog> alive = box;
    if (Boxes().ending) {
        box->reject();
        return false;
    }
    // The flags are passed along because setParent() alone would clear them and make the box a
    // plain child widget.
    if (!box->parentWidget()) {
        QWidget *active = QApplication::activeWindow();
        if (active && active != box && active->isVisible())
            box->setParent(active, box->windowFlags());
    }
    QWidget *window = box->parentWidget() ? box->parentWidget()->window() : nullptr;
    box->setWindowModality(blocking ? Qt::WindowModal : Qt::NonModal);
    auto *watch = new BoxWatch(box, window);
    Boxes().open << watch;
    bool answered = true;
    // A loop of its own, not QDialog::exec(), whose wait would end as soon as the box is hidden
    // with its window.
    QEventLoop loop;
    QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(box, &QDialog::finished, watch, [watch, &answered] {
        Boxes().open.removeAll(watch);
        if (watch->Box()->result() == QDialog::Rejected) answered = false;
    });
    box->show();
    box->raise();
    box->activateWindow();
    loop.exec();
    Boxes().open.removeAll(nullptr);
    // A deleted box took its watch, a child, with it, so watch must not be touched here.
    if (!alive) return false;
    Boxes().open.removeAll(watch);
    delete watch;
    return answered;
}

QList<QDialog *> OpenBoxes() {
    QList<QDialog *> boxes;
    for (BoxWatch *watch : OpenWatches()) boxes << watch->Box();
    return boxes;
}

bool RaiseOpenBox(const QMetaObject &kind) {
    for (BoxWatch *watch : OpenWatches()) {
        QDialog *box = watch->Box();
        if (!box->metaObject()->inherits(&kind)) continue;
        box->raise();
        box->activateWindow();
        return true;
    }
    return false;
}

void EndBoxes() {
    // Set first, so a box asked for while the others are being cancelled is refused too.
    Boxes().ending = true;
    for (BoxWatch *watch : OpenWatches()) watch->Box()->reject();
}

void HideLooseBoxes() {
    for (BoxWatch *watch : OpenWatches())
        if (watch->Loose()) watch->Hide();
}

void ShowLooseBoxes() {
    for (BoxWatch *watch : OpenWatches())
        if (watch->Loose()) watch->Show();
}
