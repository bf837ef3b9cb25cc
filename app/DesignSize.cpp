/*
 * Sizes the window at once, then waits in an event filter for the frame to appear, corrects the
 * inner size by the frame's real thickness and removes the filter.
 */
#include "app/DesignSize.h"

#include <QEvent>
#include <QWidget>

#include "app/Twips.h"

namespace {

class OuterSizeKeeper : public QObject {
public:
    OuterSizeKeeper(QWidget *window, int widthTwips, int heightTwips)
        : QObject(window), window_(window), widthTwips_(widthTwips), heightTwips_(heightTwips) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != window_ ||
            (event->type() != QEvent::Move && event->type() != QEvent::Resize &&
             event->type() != QEvent::Show))
            return false;
        const QSize extra = window_->frameGeometry().size() - window_->geometry().size();
        if (extra.isEmpty()) return false;  // not framed yet
        // For an outer size of 400 by 300 and a frame that adds 2 by 30, the inner size is 398 by
        // 270.
        const QSize inner = FittedOuterPixels(window_, widthTwips_, heightTwips_) - extra;
        if (window_->size() != inner) window_->setFixedSize(inner);
        // Deferred, as this object's own method is still running.
        deleteLater();  // framed once; the size stays
        window_->removeEventFilter(this);
        return false;
    }

private:
    QWidget *window_;
    int widthTwips_;
    int heightTwips_;
};

}  // namespace

void FixOuterSizeTwips(QWidget *window, int widthTwips, int heightTwips) {
    CentreWithOuterSizeTwips(window, widthTwips, heightTwips);
    window->setFixedSize(window->size());
    window->installEventFilter(new OuterSizeKeeper(window, widthTwips, heightTwips));
}
