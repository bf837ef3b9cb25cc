#include "capture/PortalCapture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <memory>

#include "capture/ScreenGrab.h"

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Long enough for a person to answer a compositor that asks before it
// lets a program take the screen.
constexpr int PortalTimeoutMs = 30000;

// Takes the Response signal of one portal request.
class PortalRequest : public QObject {
    Q_OBJECT

public:
    bool answered = false;
    uint response = 2;
    QString uri;

signals:
    void done();

public slots:
    void Response(uint code, const QVariantMap &results) {
        answered = true;
        response = code;
        uri = results.value(QStringLiteral("uri")).toString();
        emit done();
    }
};

// Asks the portal on `bus` for a picture of the screen and waits for its
// answer: the picture's URI, or empty.
QString AskPortal(QDBusConnection &bus, int number, int timeoutMs) {
    // The portal names the request object after our connection and the
    // token, so the answer can be listened for before asking.
    const QString token = QStringLiteral("webvane%1").arg(number);
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    PortalRequest request;
    QEventLoop loop;
    QObject::connect(&request, &PortalRequest::done, &loop, &QEventLoop::quit);
    const char *slot = SLOT(Response(uint, QVariantMap));
    bus.connect(PortalService, path, RequestInterface, QStringLiteral("Response"), &request, slot);
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.portal.Screenshot"),
        QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), false}};
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return QString();
    // A portal older than the token names the request itself.
    const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (!handle.isEmpty() && handle != path) {
        bus.connect(PortalService, handle, RequestInterface, QStringLiteral("Response"), &request,
                    slot);
    }
    if (!request.answered) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return request.answered && request.response == 0 ? request.uri : QString();
}

// The URI of the portal's picture, or empty. The request runs on a
// connection and thread of its own and the caller waits for it: the
// program's own events do not run during a capture, as they do not on
// X11.
QString RequestScreenshotUri(int timeoutMs) {
    static std::atomic<int> requests = 0;
    const int number = ++requests;
    QString uri;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        const QString name = QStringLiteral("webvane-portal-%1").arg(number);
        {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            if (bus.isConnected()) uri = AskPortal(bus, number, timeoutMs);
        }
        QDBusConnection::disconnectFromBus(name);
    }));
    thread->start();
    thread->wait();
    return uri;
}

// Copies `rect` out of `source` onto black.
QImage CropOnBlack(const QImage &source, const QRect &rect) {
    QImage pixels(rect.size(), QImage::Format_RGB32);
    if (pixels.isNull()) return pixels;
    pixels.fill(Qt::black);
    QPainter painter(&pixels);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(), source, rect);
    return pixels;
}

QRect Scaled(const QRect &rect, qreal ratio) {
    return QRect(qRound(rect.x() * ratio), qRound(rect.y() * ratio), qRound(rect.width() * ratio),
                 qRound(rect.height() * ratio));
}

// The rectangle `rect` of the desktop (device pixels from its corner) out
// of the portal's picture, which covers every screen. Where screens of
// different scales make the portal's pixels differ from the desktop's
// count, the part is scaled to the size asked for.
Picture CaptureDesktop(const QRect &rect) {
    const QRect desktop = CaptureDesktopRect();
    const QImage shot = PortalScreenshot(PortalTimeoutMs);
    if (shot.isNull() || desktop.isEmpty()) return Picture();
    const qreal ratio = qreal(shot.width()) / desktop.width();
    QImage part = CropOnBlack(shot, Scaled(rect.translated(-desktop.topLeft()), ratio));
    if (part.size() != rect.size())
        part = part.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return Picture(part);
}

// The window drawn by itself, at `rect` (device pixels) from its outer
// corner, or its inner one with `clientArea`. Qt knows no frame of a
// Wayland window but the decoration it may draw itself, which the window's
// own drawing leaves out.
Picture CaptureOwnWindow(const QWidget *window, bool clientArea, const QRect &rect) {
    const QPoint frameOffset =
        clientArea ? QPoint() : window->geometry().topLeft() - window->frameGeometry().topLeft();
    // Drawn at the window's own scale, one picture pixel per device pixel.
    const qreal ratio = window->devicePixelRatioF();
    QImage own(DeviceSize(window, window->size()), QImage::Format_RGB32);
    if (own.isNull()) return Picture();
    own.setDevicePixelRatio(ratio);
    own.fill(Qt::black);
    // Drawing a widget into a picture leaves it as it is.
    const_cast<QWidget *>(window)->render(&own);
    own.setDevicePixelRatio(1);
    const QPoint deviceOffset = (QPointF(frameOffset) * ratio).toPoint();
    return Picture(CropOnBlack(own, rect.translated(-deviceOffset)));
}

}  // namespace

bool CapturesOnWayland(const QWidget *window) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return true;
    return !window && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QImage PortalScreenshot(int timeoutMs) {
    const QString uri = RequestScreenshotUri(timeoutMs);
    const QUrl url(uri);
    if (uri.isEmpty() || !url.isLocalFile()) return QImage();
    // The picture is ours: read it, then take it away.
    const QString file = url.toLocalFile();
    QImage shot(file);
    QFile::remove(file);
    return shot.convertToFormat(QImage::Format_RGB32);
}

QRect CaptureDesktopRect() {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return DesktopRect();
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary) return QRect();
    qreal scale = 1;
    for (const QScreen *screen : primary->virtualSiblings())
        scale = std::max(scale, screen->devicePixelRatio());
    return QRect(QPoint(), (QSizeF(primary->virtualSize()) * scale).toSize());
}

Picture CaptureOnWayland(const QWidget *window, bool clientArea, const QRect &rect) {
    if (rect.width() <= 0 || rect.height() <= 0) return Picture();
    if (window) return CaptureOwnWindow(window, clientArea, rect);
    return CaptureDesktop(rect);
}

#include "PortalCapture.moc"
