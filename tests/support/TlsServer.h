/*
 * Makes a throwaway key and certificate, gives them to Qt's TLS server and answers GET requests
 * with a fixed page. Listen() has to succeed before Address() is of use, since the port is chosen
 * only then. Each accepted socket carries its own handlers, and they share the request counter.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

// Serves one small page ("Secure") over HTTPS on 127.0.0.1, with a
// certificate of its own that nobody has signed, made by openssl when it
// starts listening. Counts the requests that reach it past the handshake.
class TlsServer : public QSslServer {
public:
    // False when no certificate could be made or the port not opened.
    bool Listen() {
        if (!keys_.isValid()) return false;
        const QString key = keys_.filePath(QStringLiteral("key.pem"));
        const QString certificate = keys_.filePath(QStringLiteral("certificate.pem"));
        QProcess openssl;
        // -nodes leaves the key without a passphrase, so it can be read back below. The
        // subjectAltName entry matters because browsers match the host against it, not against CN.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key,
                       "-out", certificate});
        // Also false when openssl could not be started.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) return false;
        QFile keyFile(key);
        QFile certificateFile(certificate);
        if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll()));
        // Clients are not asked for a certificate of their own.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        setSslConfiguration(configuration);
        connect(this, &QTcpServer::pendingConnectionAvailable, this, [this]() {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
                    // Later pieces of a request do not begin with GET, so they are neither counted
                    // nor answered again.
                    if (!socket->readAll().startsWith("GET ")) return;
                    ++requests;
                    const QByteArray body =
                        "<html><head><title>Secure</title></head><body>secure</body></html>";
                    // no-store makes a reload come back to the server and be counted.
                    // Content-Length, 66 here, marks the end of the page while the connection
                    // stays open.
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                        "Cache-Control: no-store\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Without a port argument the system picks a free one, so parallel tests do not collide.
        return listen(QHostAddress::LocalHost);
    }

    QString Address() const { return QStringLiteral("https://127.0.0.1:%1/").arg(serverPort()); }

    int requests = 0;

private:
    QTemporaryDir keys_;
};
