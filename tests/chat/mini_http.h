/*
 * Listens on a free local port and speaks just enough HTTP/1.1 for a test to inspect raw requests
 * and choose the exact bytes of the reply. Each connection has a buffer of its own; onData
 * collects input there until a whole request is present, records it and then answers, streams or
 * stays silent. A test sets respond or endless before its client sends and reads the recorded
 * requests and counters afterwards. Everything is driven by socket signals, so an event loop has
 * to run meanwhile.
 */
#pragma once

#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace chattest {

// A raw HTTP/1.1 server on 127.0.0.1: answers each request with what `respond` builds, or
// stalls (no `respond`), or streams an endless body (`endless`).
class MiniHttp : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Ignores case, as HTTP header names do, and returns the first match. An absent header and
        // one with an empty value both give an empty result.
        QByteArray header(const QByteArray& name) const
        {
            for (const auto& pair : headers) {
                if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                    return pair.second;
            }
            return {};
        }
    };

    MiniHttp()
    {
        // Port 0 lets the system pick a free port, so several servers can run side by side; url()
        // reads the chosen port back.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                // A request may arrive in several pieces. The buffer is shared with the readyRead
                // handler, which keeps it alive between them.
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] { onData(socket, *buffer); });
                connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    if (endless)
                        closedByPeer = true;
                    // The socket is still emitting its own signal here, so it is deleted later,
                    // from the event loop.
                    socket->deleteLater();
                });
            }
        });
    }

    QString url(const QString& path = QStringLiteral("/")) const
    {
        // The path is filled in last, so percent escapes in it are not taken for placeholders.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

    // Content-Length is added here from the body and should not be passed in headers as well; it
    // tells a client on an open connection where the reply ends. response(404, "", "no") gives the
    // status line "HTTP/1.1 404", then "Content-Length: 2", a blank line and "no".
    static QByteArray response(int status, const QByteArray& reason, const QByteArray& body,
        const QList<QPair<QByteArray, QByteArray>>& headers = {})
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + (reason.isEmpty() ? "" : " " + reason) + "\r\n";
        for (const auto& header : headers)
            out += header.first + ": " + header.second + "\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        return out;
    }

    std::function<QByteArray(const Request&)> respond;
    bool endless = false;
    bool closedByPeer = false;
    // Bytes the socket has accepted for sending, which may be more than the client has read.
    qint64 written = 0;
    int connections = 0;
    QList<Request> requests;
    QTcpServer server;

private:
    void onData(QTcpSocket* socket, QByteArray& buffer)
    {
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes. value() gives an empty text where a malformed request line has too few parts.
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
        // The 4 is the blank line's "\r\n\r\n". Nothing has been removed yet, so the next piece of
        // data simply leads to the head being parsed again.
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        // Recorded before any reply, so stalled and endless requests are listed too.
        requests.append(request);
        if (endless) {
            // There is no Content-Length, so the body lasts as long as the connection.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
            // Tops the send queue up to 256 KiB in chunks of 64 KiB, four from an empty queue, and
            // resumes when bytesWritten reports progress. The limit keeps memory bounded when the
            // client reads slowly.
            auto pump = [this, socket] {
                while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024)
                    written += socket->write(QByteArray(64 * 1024, 'a'));
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, pump);
            pump();
            return;
        }
        if (!respond)
            return; // stall
        // The connection stays open for the client's next request, as keep-alive has it.
        socket->write(respond(request));
        // Bytes of a following request have already been read from the socket and may cause no
        // further readyRead, so they are handled now.
        if (!buffer.isEmpty())
            onData(socket, buffer);
    }
};

} // namespace chattest
