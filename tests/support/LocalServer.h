#pragma once

#include <QFile>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

// Serves pages on 127.0.0.1: "/web/NAME" is the fixture page NAME, "/slow"
// sends its head and then never ends, "/slow.png" sends the start of a
// picture and never the rest, "/download" is a file to be saved
// ("notes.txt"), "/private" asks for the user name "user" and the password
// "secret" (page "Private"; refused, page "Refused"), "/big" is a file to be
// saved ("big.bin", BigFile()) sent over about three seconds, anything else
// is a small complete page.
// Every request's path is recorded, whatever its method (a WebSocket's
// handshake too), and every connection is counted.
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
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }
    QStringList paths;
    int connections = 0;

private:
    void Answer(QTcpSocket *socket) {
        const QByteArray raw = socket->readAll();
        const QList<QByteArray> request = raw.split(' ');
        if (request.size() < 2) return;
        const QString path = QString::fromLatin1(request.at(1));
        paths << path;
        if (request.at(0) != "GET") return;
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
            SendSlowly(socket);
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

    // Sends BigFile() in pieces, 256 KiB every 40 ms.
    void SendSlowly(QTcpSocket *socket) {
        static const QByteArray big = BigFile();
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qint64>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent]() {
            const qint64 piece = std::min<qint64>(256 * 1024, BigSize - *sent);
            socket->write(big.constData() + *sent, piece);
            *sent += piece;
            if (*sent == BigSize) timer->stop();
        });
        timer->start(40);
    }
};
