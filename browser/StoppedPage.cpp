/*
 * Covers a web view with a notice when its page's renderer ends abnormally, and hides it when a
 * load starts. Watch ties the notice to a page and has to be called before it can appear; the
 * event filter on the view keeps a shown notice at the view's size and above its children.
 */
#include "browser/StoppedPage.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/Log.h"

StoppedNotice::StoppedNotice(QWebEngineView *view, const QString &hint, bool reloadButton)
    : QWidget(view), view_(view), hint_(hint), label_(new QLabel(this)) {
    setObjectName(QStringLiteral("stoppedNotice"));
    setAutoFillBackground(true);
    QPalette blank = palette();
    blank.setColor(QPalette::Window, Qt::white);
    setPalette(blank);
    label_->setObjectName(QStringLiteral("lblStopped"));
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(label_);
    if (reloadButton) {
        reload_ = new QPushButton(QStringLiteral("Reload"), this);
        reload_->setObjectName(QStringLiteral("btnReload"));
        connect(reload_, &QPushButton::clicked, this, [this] {
            // The page is looked up at the click, so the button reloads the page watched last.
            if (page_) page_->triggerAction(QWebEnginePage::Reload);
        });
        layout->addWidget(reload_, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
    hide();
    // The view's own children (the engine's surface, made anew with a new
    // renderer) come and go: the notice stays on top of them, the view's size.
    view_->installEventFilter(this);
}

void StoppedNotice::Watch(QWebEnginePage *page) {
    // Drops the old page's connections to this notice; otherwise a load starting there would hide
    // the notice of the new page.
    if (page_) disconnect(page_, nullptr, this, nullptr);
    page_ = page;
    hide();
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &StoppedNotice::OnRendererGone);
    connect(page, &QWebEnginePage::loadStarted, this, &QWidget::hide);
}

bool StoppedNotice::eventFilter(QObject *watched, QEvent *event) {
    // A hidden notice is left alone here, since OnRendererGone fits it to the view before showing
    // it.
    if (watched == view_ && !isHidden() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        Cover();
    return QWidget::eventFilter(watched, event);
}

void StoppedNotice::Cover() {
    setGeometry(view_->rect());
    raise();
}

void StoppedNotice::OnRendererGone(int status) {
    // A normal end shows nothing. Of the other statuses only a killed process has its own wording;
    // the rest read as a crash.
    if (status == QWebEnginePage::NormalTerminationStatus) return;
    label_->setText((status == QWebEnginePage::KilledTerminationStatus
                         ? QStringLiteral("This page has stopped: its process was ended.")
                         : QStringLiteral("This page has stopped: its process crashed.")) +
                    QStringLiteral("\n\n") + hint_);
    Cover();
    show();
    if (reload_) reload_->setFocus();
    qCWarning(WebvaneLog) << "page's renderer ended, status" << status << page_->url();
}
