#include "root/RunningCopy.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include "app/Log.h"
#include "root/CommandLine.h"

namespace {

const QString ObjectPath = QStringLiteral("/io/github/webvane/webvane");
const QString Interface = QStringLiteral("io.github.webvane.webvane.Instance");
// How long a second start waits for the running copy to take its addresses:
// that copy may still be starting its web engine.
constexpr int HandOverTimeoutMs = 30000;
// A copy that held the name may end just as it is called: the name is then
// free to claim again.
constexpr int Attempts = 3;

RunningCopy *instance = nullptr;

}  // namespace

QString RunningCopy::BusName(const QString &programDir) {
    const QByteArray digest =
        QCryptographicHash::hash(programDir.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("io.github.webvane.webvane.d") + QString::fromLatin1(digest.left(32));
}

RunningCopy *RunningCopy::Instance() { return instance; }

RunningCopy::Start RunningCopy::ClaimOrHandOver(const QString &programDir,
                                                const QStringList &addresses) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        qCWarning(WebvaneLog) << "no session bus: a second start cannot hand over to this copy";
        return Start::First;
    }
    const QString name = BusName(programDir);
    // The object is in place before the name is held, so a second start
    // that finds the name finds the object.
    auto *copy = new RunningCopy;
    copy->setParent(QCoreApplication::instance());
    bus.registerObject(ObjectPath, copy, QDBusConnection::ExportScriptableSlots);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claim =
            bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (claim.isValid() && claim.value() == QDBusConnectionInterface::ServiceRegistered) {
            instance = copy;
            return Start::First;
        }
        // A bus that lets no name be held leaves every start on its own.
        if (!claim.isValid()) {
            qCWarning(WebvaneLog) << "the session bus refused the name:" << claim.error().message();
            bus.unregisterObject(ObjectPath);
            delete copy;
            return Start::First;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(name, ObjectPath, Interface, QStringLiteral("Open"));
        call << addresses;
        const QDBusMessage reply = bus.call(call, QDBus::Block, HandOverTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            bus.unregisterObject(ObjectPath);
            delete copy;
            return Start::HandedOver;
        }
        qCWarning(WebvaneLog) << "the running copy did not take the addresses:"
                              << reply.errorMessage();
    }
    bus.unregisterObject(ObjectPath);
    delete copy;
    return Start::Failed;
}

void RunningCopy::Open(const QStringList &addresses, const QDBusMessage &message) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusReply<uint> caller = bus.interface()->serviceUid(message.service());
    if (!caller.isValid() || caller.value() != ::getuid()) {
        message.setDelayedReply(true);
        bus.send(message.createErrorReply(QDBusError::AccessDenied,
                                          QStringLiteral("Not a start of this user")));
        return;
    }
    QStringList pages = addresses;
    pages.removeIf(&RunsScript);
    emit HandedOver(pages);
}
