#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <functional>

class QWebSocket;
class QWebSocketServer;

namespace testserver {

// A self-signed certificate for 127.0.0.1 and localhost, made once per process with OpenSSL, for
// the stand-in's secure websockets. `trustInThisProcess` adds it to the default TLS configuration
// of this process, so clients verify it like any other certificate and ignore no error.
struct StandInTls {
    QSslCertificate certificate;
    QSslKey key;

    static const StandInTls& instance();
    // The server side configuration: this certificate and key.
    QSslConfiguration serverConfiguration() const;
    void trustInThisProcess() const;
};

// A secure websocket server on 127.0.0.1 with that certificate: the base of the stand-in
// recognisers. Open connections are aborted when the peer goes.
class StandInSecurePeer : public QObject {
public:
    StandInSecurePeer(const QString& name, QObject* parent);
    ~StandInSecurePeer() override;

    quint16 port() const;
    // Cuts the connection without a close frame once what was written has gone out.
    static void dropSoon(QWebSocket* socket);

protected:
    // Trusts the certificate in this process and listens on a free port.
    bool listenSecurely();
    // Each new connection, owned by the peer; `index` counts the connections from 0. `closed`
    // receives the client's close code when it ends.
    virtual void accept(qsizetype index, QWebSocket* socket) = 0;
    void whenClosed(QWebSocket* socket, std::function<void(int closeCode)> closed);

private:
    void onPending();

    QWebSocketServer* m_server;
    QList<QPointer<QWebSocket>> m_sockets;
};

} // namespace testserver
