/*
 * Drives one QWebSocket from connecting to its end and turns its signals into the virtual hooks of
 * the derived exchange. open arms a time-out and connects; onConnected replaces that time-out with
 * the watchdog, sends the request and offers the canceller. Later errors and disconnects are
 * sorted by m_opened into a connection that never opened and one that was lost. One failure can
 * raise several signals, so m_failed, m_socketFailed and m_ended keep it from being reported
 * twice; the derived class has to set m_ended.
 */
#include "data/net/ws/ws_exchange_base.h"

#include "kit/w_constants.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"

#include <QPointer>

#include <algorithm>
#include <limits>

WsExchangeBase::WsExchangeBase(Json request, qint64 timeoutMs, Canceller canceller)
    : m_request(std::move(request))
    , m_timeoutMs(timeoutMs)
    , m_canceller(std::move(canceller))
{
    connect(&m_socket, &QWebSocket::connected, this, &WsExchangeBase::onConnected);
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &WsExchangeBase::onMessage);
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, &WsExchangeBase::onBinaryMessage);
    connect(
        &m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &WsExchangeBase::onSocketError);
    connect(&m_socket, &QWebSocket::disconnected, this, &WsExchangeBase::onDisconnected);
    // The TLS errors are only remembered, not ignored, so the handshake still fails; the flag then
    // selects the message for the caller.
    connect(&m_socket, &QWebSocket::sslErrors, this, [this] { m_tlsFailed = true; });
}

WsExchangeBase::~WsExchangeBase()
{
    // The socket is a member: keep its last signals away from a half-destroyed exchange.
    QObject::disconnect(&m_socket, nullptr, this, nullptr);
    m_socket.abort();
}

const WLogger& WsExchangeBase::logger()
{
    static const WLogger value(QStringLiteral("WsChatApis"));
    return value;
}

void WsExchangeBase::open(const QUrl& url)
{
    // A time-out of 0 or less becomes 1 ms, so the opening always has a limit.
    m_opening = WUiClock::instance().singleShot(std::max<qint64>(m_timeoutMs, 1), this, [this] { openingTimedOut(); });
    m_socket.open(url);
}

void WsExchangeBase::closeSocket()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.close();
}

void WsExchangeBase::onBinaryMessage()
{
    logger().error(QStringLiteral("parse result error: a binary message"));
}

void WsExchangeBase::onConnected()
{
    m_opening.cancel();
    // From here on a failure counts as a lost connection, not as one that never opened.
    m_opened = true;
    // Grants the server the whole first watchdog period before silence counts.
    m_activity = true;
    // A failed send is only logged; the exchange then ends through a socket error or the watchdog.
    if (m_socket.sendTextMessage(WJson::dumpText(m_request)) <= 0)
        logger().error(QStringLiteral("sendMessage error: ") + m_socket.errorString());
    startWatchdog();
    if (m_canceller) {
        // The caller may keep the cancel function longer than the exchange lives; the guarded
        // pointer turns a late call into a no-op.
        QPointer<WsExchangeBase> self(this);
        std::function<void()> cancel = [self] {
            if (self)
                self->cancel();
        };
        guarded([&] { m_canceller(cancel); });
    }
    onOpened();
}

void WsExchangeBase::onSocketError(QAbstractSocket::SocketError error)
{
    if (m_ended)
        return;
    if (!m_opened) {
        const bool tls = m_tlsFailed || error == QAbstractSocket::SslHandshakeFailedError;
        connectionFailed(tls ? WConstants::mConnectionError() : WConstants::mTmpError());
        return;
    }
    socketFailed(m_socket.errorString());
}

void WsExchangeBase::onDisconnected()
{
    if (m_ended)
        return;
    if (!m_opened) {
        connectionFailed(m_tlsFailed ? WConstants::mConnectionError() : WConstants::mTmpError());
        return;
    }
    // Anything but a normal close or a going-away lost part of the answer (a message the socket
    // refused, a connection cut mid-answer): the caller hears of it as an error, not as an end.
    const QWebSocketProtocol::CloseCode code = m_socket.closeCode();
    // For example, code 1011 with the reason "overload" gives "the connection closed with code
    // 1011: overload". The error comes first, and onSocketClosed still follows.
    if (code != QWebSocketProtocol::CloseCodeNormal && code != QWebSocketProtocol::CloseCodeGoingAway) {
        QString message = QStringLiteral("the connection closed with code %1").arg(int(code));
        if (!m_socket.closeReason().isEmpty())
            message += QStringLiteral(": ") + m_socket.closeReason();
        socketFailed(message);
    }
    onSocketClosed();
}

void WsExchangeBase::socketFailed(const QString& message)
{
    // A broken connection can raise a socket error and then an abnormal close; only the first
    // message is passed on.
    if (m_socketFailed)
        return;
    m_socketFailed = true;
    onSocketFailure(message);
}

void WsExchangeBase::connectionFailed(const QString& message)
{
    if (m_failed)
        return;
    m_failed = true;
    m_opening.cancel();
    onConnectionFailed(message);
}

// The server took the connection but never completed the handshake.
void WsExchangeBase::openingTimedOut()
{
    if (m_opened || m_failed)
        return;
    // Reported before the abort, so that signals raised by the abort cannot replace the time-out
    // text with another message.
    connectionFailed(WConstants::mTimeout());
    m_socket.abort();
}

void WsExchangeBase::startWatchdog()
{
    m_watchdog = WUiClock::instance().singleShot(std::max<qint64>(m_timeoutMs, 1), this, [this] { watchdogTick(); });
}

// A whole period without a frame closes the socket; the socket's end runs the clean-up.
void WsExchangeBase::watchdogTick()
{
    // The flag is looked at once per period, so the close comes between one and two periods after
    // the last activity. With 30000 ms and a last frame at 31 s, the tick at 60 s clears the flag
    // and the tick at 90 s closes the socket.
    if (!m_activity) {
        m_socket.close();
        return;
    }
    m_activity = false;
    startWatchdog();
}
