#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace testsupport {

// A raw HTTP/1.1 (or HTTPS) server on 127.0.0.1 that answers as a hostile one may: each request with what
// `respond` builds (redirect chains, header floods: any bytes at all), or stalls (no `respond`),
// or streams an endless body (`endless`), or leaves the answer open for the test to go on with
// byte by byte (`drip`), as slowly as the test's clock says.
class HostileHttp : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray& name) const
        {
            for (const auto& pair : headers) {
                if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                    return pair.second;
            }
            return {};
        }
        bool hasHeader(const QByteArray& name) const
        {
            for (const auto& pair : headers) {
                if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            }
            return false;
        }
    };

    // With `tls`, the server speaks HTTPS with that configuration's certificate.
    explicit HostileHttp(std::optional<QSslConfiguration> tls = std::nullopt)
    {
        if (tls) {
            auto secure = std::make_unique<QSslServer>();
            secure->setSslConfiguration(*tls);
            server = std::move(secure);
        } else {
            server = std::make_unique<QTcpServer>();
        }
        server->listen(QHostAddress::LocalHost, 0);
        connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                ++connections;
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] { onData(socket, *buffer); });
                connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    closedByPeer = true;
                    socket->deleteLater();
                });
            }
        });
    }

    quint16 port() const { return server->serverPort(); }
    QString url(const QString& path = QStringLiteral("/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server->serverPort()).arg(path);
    }

    static QByteArray response(int status, const QByteArray& reason, const QByteArray& body,
        const QList<QPair<QByteArray, QByteArray>>& headers = {})
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + (reason.isEmpty() ? "" : " " + reason) + "\r\n";
        for (const auto& header : headers)
            out += header.first + ": " + header.second + "\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        return out;
    }

    // Writes more of the answer left open by `drip`; false once the client has gone.
    bool send(const QByteArray& bytes)
    {
        if (!dripping || dripping->state() != QAbstractSocket::ConnectedState)
            return false;
        dripping->write(bytes);
        dripping->flush();
        return true;
    }

    std::function<QByteArray(const Request&)> respond;
    bool endless = false;
    // Answer with `respond`'s bytes, then keep the connection for `send`.
    bool drip = false;
    // Close the connection after each answer (what ends a body whose length the client lost).
    bool closeAfterAnswer = false;
    bool closedByPeer = false;
    qint64 written = 0;
    // The most an endless answer wrote on one connection (a client may try again on a new one).
    qint64 mostOnOneConnection = 0;
    int connections = 0;
    QList<Request> requests;
    std::unique_ptr<QTcpServer> server;

private:
    void onData(QTcpSocket* socket, QByteArray& buffer)
    {
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
            if (line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        requests.append(request);
        if (endless) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
            auto onThisConnection = std::make_shared<qint64>(0);
            auto pump = [this, socket, onThisConnection] {
                while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024) {
                    const qint64 sent = socket->write(QByteArray(64 * 1024, 'a'));
                    written += sent;
                    *onThisConnection += sent;
                    mostOnOneConnection = std::max(mostOnOneConnection, *onThisConnection);
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, pump);
            pump();
            return;
        }
        if (!respond)
            return; // stall
        // The connection stays open for the client's next request, as keep-alive has it.
        socket->write(respond(request));
        if (closeAfterAnswer) {
            socket->disconnectFromHost();
            return;
        }
        if (drip) {
            dripping = socket;
            return;
        }
        if (!buffer.isEmpty())
            onData(socket, buffer);
    }

    QPointer<QTcpSocket> dripping;
};

} // namespace testsupport
