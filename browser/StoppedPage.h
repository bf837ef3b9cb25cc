#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QWebEnginePage;
class QWebEngineView;

// In place of the dead white page a view shows once its page's renderer has
// ended abnormally (crashed or killed): a notice over the whole view saying
// so, and how to load the page again. The page keeps its address; the notice
// goes as soon as the page loads anew.
class StoppedNotice : public QWidget {
    Q_OBJECT
public:
    // `hint` says how to load the page again; with `reloadButton`, a Reload
    // button beside it does so.
    StoppedNotice(QWebEngineView *view, const QString &hint, bool reloadButton);

    // Watches `page`, the view's page.
    void Watch(QWebEnginePage *page);
    bool IsShown() const { return !isHidden(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnRendererGone(int status);
    void Cover();

    QWebEngineView *view_;
    QPointer<QWebEnginePage> page_;
    QString hint_;
    QLabel *label_;
    QPushButton *reload_ = nullptr;
};
