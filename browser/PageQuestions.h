#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <optional>

#include "app/HandlerGuard.h"

// What a page asks of the person at the program: to leave it, and to use a
// feature of the computer. Every question is a message box of the
// user-interface services, so tests can answer it.

// Asks whether to leave the page at `address`, which has asked to be kept
// (it has a beforeunload handler and may hold what was typed into it).
// True for Leave.
bool AskToLeavePage(const QUrl &address);

// While one of these lives, closing a browser window asks no page: the hot
// key's unload action and the end of the session close at once.
class NoLeaveQuestions {
public:
    NoLeaveQuestions();
    ~NoLeaveQuestions();
    NoLeaveQuestions(const NoLeaveQuestions &) = delete;
    NoLeaveQuestions &operator=(const NoLeaveQuestions &) = delete;
    static bool Active();
};

// Answers the feature requests of `page` (notifications, location, camera,
// microphone, screen sharing, pointer lock): each is asked in a Yes/No box
// naming the site and the feature, one box at a time, and the answer holds
// for that site and feature until the program ends. Nothing is granted
// without a question.
void AnswerFeatureRequests(QWebEnginePage *page);

// Answers the certificate errors of `page`. One the engine lets be passed
// (an unknown issuer, a name or date that does not match) is asked in a
// Yes/No box naming the site and the engine's reason, No the default: No
// leaves the engine's error page, Yes goes on, and then for that site and
// that certificate until the program ends. Nothing is passed without the
// question; the other errors keep the error page.
void AnswerCertificateErrors(QWebEnginePage *page);

// The guard of the window that shows `page`, a browser window or a popup
// view; nullptr for a page shown nowhere.
HandlerGuard *WindowGuardOf(QWebEnginePage *page);

// Runs `step`, a modal question about a page (a log-in box, a save dialog,
// a script's dialog), with the window that shows the page as its owner. The
// window, and with it the page, is kept until the step has returned, even
// if it is closed meanwhile: the engine may still be inside its own work
// and go on with the page once the step returns.
template <typename Step>
auto AskForPage(QWebEnginePage *page, Step step) {
    QWidget *owner = nullptr;
    if (QWebEngineView *view = page ? QWebEngineView::forPage(page) : nullptr)
        owner = view->window();
    std::optional<HandlerScope> scope;
    if (HandlerGuard *guard = WindowGuardOf(page)) scope.emplace(*guard);
    return step(owner);
}

// What the questions keep for the run; the composition root owns it.
struct PageQuestionState {
    struct FeatureRequest {
        QPointer<QWebEnginePage> page;
        QUrl origin;
        QWebEnginePage::Feature feature;
    };
    // The answers given in this run, by site and feature.
    QHash<QPair<QString, int>, bool> answers;
    QList<FeatureRequest> waiting;
    bool asking = false;

    struct CertificateQuestion {
        QPointer<QWebEnginePage> page;
        QWebEngineCertificateError error;
    };
    // A site and the digest of its certificate, passed by the person.
    using PassedCertificate = QPair<QString, QByteArray>;
    QSet<PassedCertificate> passedCertificates;
    QList<CertificateQuestion> waitingCertificates;
    bool askingCertificates = false;
    int noLeaveQuestions = 0;
};
