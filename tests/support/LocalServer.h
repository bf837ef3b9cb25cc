#pragma once

#include <QFile>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// Serves pages on 127.0.0.1: "/web/NAME" is the fixture page NAME, "/slow"
// sends its head and then never ends, "/slow.png" sends the start of a
// picture and never the rest, "/download" is a file to be saved
// ("notes.txt"), "/private" asks for the user name "user" and the password
// "secret" (page "Private"; refused, page "Refused"), anything else is a
// small complete page.
// Every request's path is recorded.
class LocalServer : public QTcpServer {
public:
    LocalServer() {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket,
                        [this, socket]() { Answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }
    QStringList paths;

private:
    void Answer(QTcpSocket *socket) {
        const QByteArray raw = socket->readAll();
        const QList<QByteArray> request = raw.split(' ');
        if (request.size() < 2 || request.at(0) != "GET") return;
        const QString path = QString::fromLatin1(request.at(1));
        paths << path;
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
};
