/*
 * Puts a page's questions to the person as message boxes and hands the answers back to the engine.
 * For features and certificates, the page's signal only queues the request and posts a zero timer;
 * AskWaiting or AskCertificates then empties its queue from the event loop, one box at a time. The
 * queues, the remembered answers and the flags that keep each loop from running inside itself live
 * in the one installed PageQuestionState, so pages in different windows share them. The leave
 * question uses no queue: it asks at once and returns the answer to its caller.
 */
#include "browser/PageQuestions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSet>
#include <QSslCertificate>
#include <QTimer>
#include <QWebEngineCertificateError>

#include "app/Installed.h"
#include "app/UiServices.h"

namespace {

PageQuestionState &State() { return Installed<PageQuestionState>::Get(); }

QString FeatureWords(QWebEnginePage::Feature feature) {
    switch (feature) {
        case QWebEnginePage::Notifications:
            return QStringLiteral("show notifications");
        case QWebEnginePage::Geolocation:
            return QStringLiteral("know your location");
        case QWebEnginePage::MediaAudioCapture:
            return QStringLiteral("use your microphone");
        case QWebEnginePage::MediaVideoCapture:
            return QStringLiteral("use your camera");
        case QWebEnginePage::MediaAudioVideoCapture:
            return QStringLiteral("use your camera and microphone");
        case QWebEnginePage::MouseLock:
            return QStringLiteral("hide and hold the mouse pointer");
        case QWebEnginePage::DesktopVideoCapture:
            return QStringLiteral("share your screen");
        case QWebEnginePage::DesktopAudioVideoCapture:
            return QStringLiteral("share your screen and its sound");
    }
    // A feature the switch does not name is still asked about, worded with its number.
    return QStringLiteral("use a feature (%1)").arg(static_cast<int>(feature));
}

QHash<QPair<QString, int>, bool> &Answers() { return State().answers; }

QList<PageQuestionState::FeatureRequest> &Waiting() { return State().waiting; }

// Asks about the waiting requests in turn. A question's box runs a nested
// event loop, in which further requests arrive: they wait their turn, and a
// request for a site and feature answered meanwhile takes that answer.
void AskWaiting() {
    bool &asking = State().asking;
    // A call that arrives from the event loop of an open box ends here. Its request is not lost:
    // the outer loop looks at the queue again after each answer.
    if (asking) return;
    asking = true;
    while (!Waiting().isEmpty()) {
        // Taken off the list before the box opens, because requests that arrive meanwhile are
        // appended to the same list.
        const PageQuestionState::FeatureRequest request = Waiting().takeFirst();
        // The page may have been deleted while its request waited; the request is then dropped
        // without a box.
        if (!request.page) continue;
        const QString site = request.origin.toDisplayString();
        // The site is the whole origin, scheme included, so the same host under http and under
        // https is asked about separately.
        const QPair<QString, int> key(site, request.feature);
        if (!Answers().contains(key)) {
            const MsgAnswer answer =
                Ui().MsgBox(QStringLiteral("%1 asks to %2.\nDo you allow it?")
                                .arg(site, FeatureWords(request.feature)),
                            QStringLiteral("Webvane: Permission"), MsgButtons::YesNo);
            // An answer other than Yes is kept as a denial. It is stored before the page is tested
            // again, so it holds for the site even if this page went while the box was open.
            Answers().insert(key, answer == MsgAnswer::Yes);
        }
        // The box's nested event loop can delete the page, so the earlier test no longer counts.
        if (!request.page) continue;
        request.page->setFeaturePermission(request.origin, request.feature,
                                           Answers().value(key)
                                               ? QWebEnginePage::PermissionGrantedByUser
                                               : QWebEnginePage::PermissionDeniedByUser);
    }
    asking = false;
}

using CertificateQuestion = PageQuestionState::CertificateQuestion;
using PassedCertificate = PageQuestionState::PassedCertificate;

QSet<PassedCertificate> &PassedCertificates() { return State().passedCertificates; }

QList<CertificateQuestion> &WaitingCertificates() { return State().waitingCertificates; }

// Without path, query and fragment, the pages of one scheme, host and port share a pass; without
// the user info, no password shows in the box.
QString CertificateSite(const QWebEngineCertificateError &error) {
    return error.url()
        .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                  QUrl::RemoveFragment)
        .toDisplayString();
}

// The site and the server's own certificate; the digest is empty when the
// server sent none, and such a pass is never kept.
PassedCertificate CertificateKey(const QWebEngineCertificateError &error) {
    const QList<QSslCertificate> chain = error.certificateChain();
    return {CertificateSite(error),
            chain.isEmpty() ? QByteArray() : chain.first().digest(QCryptographicHash::Sha256)};
}

// Asks about the waiting certificate errors in turn, as AskWaiting does for
// feature requests.
void AskCertificates() {
    bool &asking = State().askingCertificates;
    if (asking) return;
    asking = true;
    while (!WaitingCertificates().isEmpty()) {
        CertificateQuestion question = WaitingCertificates().takeFirst();
        if (!question.page) continue;
        const PassedCertificate key = CertificateKey(question.error);
        // A site that later presents another certificate has another digest, so the earlier pass
        // does not match and the person is asked again.
        bool pass = !key.second.isEmpty() && PassedCertificates().contains(key);
        if (!pass) {
            pass = Ui().MsgBox(QStringLiteral("The connection to %1 is not trusted:\n%2\n\nGo "
                                              "on to the site anyway?")
                                   .arg(key.first, question.error.description()),
                               QStringLiteral("Webvane: Certificate"),
                               MsgButtons::YesNoDefaultNo) == MsgAnswer::Yes;
            if (pass && !key.second.isEmpty()) PassedCertificates().insert(key);
        }
        if (!question.page) continue;
        // The error was deferred when it was reported, so the engine holds the request until one
        // of these two calls.
        if (pass)
            question.error.acceptCertificate();
        else
            question.error.rejectCertificate();
    }
    asking = false;
}

}  // namespace

// Only Leave gives true; the box's other outcomes keep the page. A user name or password in the
// address is not shown.
bool AskToLeavePage(const QUrl &address) {
    const QString site = address.adjusted(QUrl::RemoveUserInfo).toDisplayString();
    return Ui().MsgBox(QStringLiteral("Leave the page %1?\nThe page says that what you typed or "
                                      "changed in it may not be saved.")
                           .arg(site),
                       QStringLiteral("Webvane: Leave Page"),
                       MsgButtons::LeaveStay) == MsgAnswer::Leave;
}

// A count and not a flag, so that lifetimes may overlap: with two objects alive it is 2, the end
// of one leaves 1 and Active() stays true until the other goes too.
NoLeaveQuestions::NoLeaveQuestions() { ++State().noLeaveQuestions; }

NoLeaveQuestions::~NoLeaveQuestions() { --State().noLeaveQuestions; }

bool NoLeaveQuestions::Active() { return State().noLeaveQuestions > 0; }

// The request arrives inside the engine's own work, where a box's nested
// event loop would hold the engine up: it is asked from the event loop.
void AnswerFeatureRequests(QWebEnginePage *page) {
    // With the page as context object the connection ends with the page, so the captured pointer
    // is not used after it.
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page](const QUrl &origin, QWebEnginePage::Feature feature) {
                         Waiting().append({page, origin, feature});
                         // Each request posts a call of its own. If two arrive before the first
                         // call runs, that call handles both and the second finds the queue empty.
                         // The application is the context, so the call does not depend on this
                         // page living on.
                         QTimer::singleShot(0, QCoreApplication::instance(), &AskWaiting);
                     });
}

// Asked from the event loop as the feature requests are; the engine waits
// for the deferred answer.
void AnswerCertificateErrors(QWebEnginePage *page) {
    QObject::connect(page, &QWebEnginePage::certificateError, page,
                     [page](const QWebEngineCertificateError &reported) {
                         // The signal passes a const reference, while deferring and rejecting need
                         // an object that can be changed, hence the copy.
                         QWebEngineCertificateError error = reported;
                         // An error the engine does not let anyone pass is rejected at once,
                         // without a box or a place in the queue.
                         if (!error.isOverridable()) {
                             error.rejectCertificate();
                             return;
                         }
                         // Has to happen before this handler returns: it is what keeps the request
                         // open until AskCertificates gets to it.
                         error.defer();
                         WaitingCertificates().append({page, error});
                         QTimer::singleShot(0, QCoreApplication::instance(), &AskCertificates);
                     });
}
