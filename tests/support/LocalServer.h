#pragma once

#include <QFile>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

// Serves pages on 127.0.0.1: "/web/NAME" is the fixture page NAME, "/slow"
// sends its head and then never ends, "/slow.png" sends the start of a
// picture and never the rest, "/download" is a file to be saved
// ("notes.txt"), "/private" asks for the user name "user" and the password
// "secret" (page "Private"; refused, page "Refused"), "/big" is a file to be
// saved ("big.bin", BigFile()) sent over about three seconds, anything else
// is a small complete page.
// "/file?name=NAME&size=BYTES" is a file to be saved, named NAME as the
// query holds it (percent-encoded bytes, sent as they are), of BYTES bytes
// (13 by default) sent over about four seconds when larger than 1 MiB.
// "/dying" is a file of DyingSize bytes (DyingFile()) that the server can
// send in part: while `dying` is set, every answer ends after 640 kB;
// otherwise the file, or the part a Range asks for, comes whole.
// "/redirect?to=PATH" sends the browser on to PATH.
// Every request's path is recorded, whatever its method (a WebSocket's
// handshake too), a GET's head too, and every connection is counted.
class LocalServer : public QTcpServer {
public:
    static constexpr qint64 BigSize = 20 * 1024 * 1024;
    // The bytes of "/big": a pattern that shows a lost or repeated piece.
    static QByteArray BigFile() {
        QByteArray bytes(BigSize, Qt::Uninitialized);
        for (qint64 i = 0; i < BigSize; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4093) % 251);
        return bytes;
    }

    LocalServer() {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket,
                        [this, socket]() { Answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    static constexpr qint64 DyingSize = 10 * 1000 * 1000;
    static constexpr qint64 DyingCut = 640 * 1000;
    static QByteArray DyingFile() {
        QByteArray bytes(DyingSize, Qt::Uninitialized);
        for (qint64 i = 0; i < DyingSize; ++i)
            bytes[i] = static_cast<char>((i * 13 + i / 997) % 241);
        return bytes;
    }

    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }
    QStringList paths;
    int connections = 0;
    QList<QByteArray> heads;
    bool dying = true;

private:
    void Answer(QTcpSocket *socket) {
        const QByteArray raw = socket->readAll();
        const QList<QByteArray> request = raw.split(' ');
        if (request.size() < 2) return;
        const QString path = QString::fromLatin1(request.at(1));
        paths << path;
        if (request.at(0) != "GET") return;
        heads << raw;
        const QUrl url(QStringLiteral("http://host") + path);
        const QUrlQuery query(url);
        QByteArray reply =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\n";
        if (path == QLatin1String("/slow")) {
            reply += "Connection: close\r\n\r\n<html><head><title>Slow</title></head><body>Sl";
        } else if (path == QLatin1String("/slow.png")) {
            reply.replace("text/html", "image/png");
            reply += "Content-Length: 1000\r\n\r\n\x89PNG";
        } else if (path == QLatin1String("/private")) {
            const QByteArray body = raw.contains("Authorization: Basic " +
                                                 QByteArray("user:secret").toBase64() + "\r\n")
                                        ? "<html><head><title>Private</title></head></html>"
                                        : "<html><head><title>Refused</title></head></html>";
            if (body.contains("Refused"))
                reply.replace("200 OK", "401 Unauthorized")
                    .append("WWW-Authenticate: Basic realm=\"Test realm\"\r\n");
            reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        } else if (path == QLatin1String("/big")) {
            reply.replace("text/html", "application/octet-stream");
            reply +=
                "Content-Disposition: attachment; filename=\"big.bin\"\r\n"
                "Content-Length: " +
                QByteArray::number(BigSize) + "\r\n\r\n";
            socket->write(reply);
            static const QByteArray big = BigFile();
            SendSlowly(socket, big, 256 * 1024);
            return;
        } else if (url.path() == QLatin1String("/file")) {
            const QByteArray name = QByteArray::fromPercentEncoding(
                query.queryItemValue("name", QUrl::FullyEncoded).toLatin1());
            const qint64 size =
                query.hasQueryItem("size") ? query.queryItemValue("size").toLongLong() : 13;
            reply.replace("text/html", "application/octet-stream");
            reply += "Content-Disposition: attachment; filename=\"" + name +
                     "\"\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n";
            socket->write(reply);
            if (size <= 1024 * 1024) {
                socket->write(QByteArray(size, 'x'));
                return;
            }
            SendSlowly(socket, QByteArray(size, 'x'), size / 100);
            return;
        } else if (url.path() == QLatin1String("/redirect")) {
            reply.replace("200 OK", "302 Found")
                .append("Location: " + query.queryItemValue("to", QUrl::FullyDecoded).toUtf8() +
                        "\r\nContent-Length: 0\r\n\r\n");
        } else if (path == QLatin1String("/dying")) {
            static const QByteArray file = DyingFile();
            qint64 from = 0;
            const qsizetype range = raw.indexOf("\r\nRange: bytes=");
            if (range >= 0) from = raw.mid(range + 17, 20).split('-').first().toLongLong();
            reply.replace("text/html", "application/octet-stream");
            if (from > 0)
                reply.replace("200 OK", "206 Partial Content")
                    .append("Content-Range: bytes " + QByteArray::number(from) + "-" +
                            QByteArray::number(DyingSize - 1) + "/" +
                            QByteArray::number(DyingSize) + "\r\n");
            reply +=
                "Content-Disposition: attachment; filename=\"dying.bin\"\r\n"
                "Accept-Ranges: bytes\r\nETag: \"dying-1\"\r\n"
                "Last-Modified: Sat, 26 Dec 2026 00:00:00 GMT\r\n"
                "Content-Length: " +
                QByteArray::number(DyingSize - from) + "\r\n\r\n";
            socket->write(reply);
            if (!dying) {
                socket->write(file.constData() + from, DyingSize - from);
                return;
            }
            socket->write(file.constData() + from, std::min(DyingCut, DyingSize - from));
            socket->disconnectFromHost();
            return;
        } else if (path == QLatin1String("/download")) {
            reply.replace("text/html", "text/plain");
            reply +=
                "Content-Disposition: attachment; filename=\"notes.txt\"\r\n"
                "Content-Length: 13\r\n\r\nsaved content";
        } else {
            QByteArray body = "<html><head><title>Local</title></head><body>ok</body></html>";
            if (path.startsWith(QLatin1String("/web/"))) {
                QFile file(QStringLiteral(WEBVANE_FIXTURES "/web/") + path.mid(5));
                if (file.open(QIODevice::ReadOnly)) body = file.readAll();
            }
            reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        }
        socket->write(reply);
    }

    // Sends `bytes` in pieces of `piece` bytes, one every 40 ms.
    void SendSlowly(QTcpSocket *socket, const QByteArray &bytes, qint64 piece) {
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qint64>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, bytes, piece]() {
            const qint64 now = std::min<qint64>(piece, bytes.size() - *sent);
            socket->write(bytes.constData() + *sent, now);
            *sent += now;
            if (*sent == bytes.size()) timer->stop();
        });
        timer->start(40);
    }
};
