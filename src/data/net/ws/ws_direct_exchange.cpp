#include "data/net/ws/ws_direct_exchange.h"

#include "data/net/ws/ws_frames.h"
#include "kit/async/spawn.h"
#include "kit/w_constants.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

const WLogger& logger()
{
    static const WLogger value(QStringLiteral("WsChatApis"));
    return value;
}

template <typename Fn> void guarded(Fn&& fn)
{
    try {
        fn();
    } catch (...) {
        reportUncaughtError(std::current_exception(), QStringLiteral("WsChatApis"));
    }
}

} // namespace

QCoro::Task<void> WsDirectExchange::start(Options options)
{
    auto* exchange = new WsDirectExchange(std::move(options));
    // The exchange may be gone when the wait ends: keep only the completer.
    const Completer<void> ready = exchange->m_ready;
    exchange->m_socket.open(exchange->m_options.url);
    co_await ready.future();
}

WsDirectExchange::WsDirectExchange(Options options)
    : m_options(std::move(options))
{
    connect(&m_watchdog, &QTimer::timeout, this, &WsDirectExchange::watchdogTick);
    connect(&m_socket, &QWebSocket::connected, this, &WsDirectExchange::onConnected);
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &WsDirectExchange::onMessage);
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this,
        [] { logger().error(QStringLiteral("parse result error: a binary message")); });
    connect(
        &m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &WsDirectExchange::onSocketError);
    connect(&m_socket, &QWebSocket::disconnected, this, &WsDirectExchange::onDisconnected);
    connect(&m_socket, &QWebSocket::sslErrors, this, [this] { m_tlsFailed = true; });
}

WsDirectExchange::~WsDirectExchange()
{
    QObject::disconnect(&m_socket, nullptr, this, nullptr);
    m_socket.abort();
    m_ready.complete();
}

void WsDirectExchange::onConnected()
{
    m_opened = true;
    const Json request = m_options.request;
    m_activity = true;
    if (m_socket.sendTextMessage(WJson::dumpText(request)) <= 0)
        logger().error(QStringLiteral("sendMessage error: ") + m_socket.errorString());
    m_watchdog.start(int(std::clamp<qint64>(m_options.timeoutMs, 1, std::numeric_limits<int>::max())));
    if (m_options.callbacks.canceller) {
        QPointer<WsDirectExchange> self(this);
        std::function<void()> cancel = [self] {
            if (self)
                self->cleanUp();
        };
        guarded([&] { m_options.callbacks.canceller(cancel); });
    }
    m_ready.complete();
}

void WsDirectExchange::onMessage(const QString& message)
{
    const WsStreamCallbacks& callbacks = m_options.callbacks;
    Json frame;
    try {
        frame = WJson::parse(message);
        if (!frame.is_object())
            return;
        const auto status = frame.find("status");
        if (status == frame.end() || !status->is_number())
            throw WException(QStringLiteral("error"), QStringLiteral("the frame's status is not a number"));
        if (status->get<double>() < 0) {
            reportError(WException::fromApi(frame));
            if (m_socket.state() != QAbstractSocket::UnconnectedState)
                m_socket.close();
            return;
        }
        const auto data = frame.find("data");
        if (data == frame.end() || !data->is_object())
            throw WException(QStringLiteral("error"), QStringLiteral("the frame has no data"));
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("parse result error: ") + QString::fromUtf8(error.what()));
        return;
    }
    const Json& data = frame["data"];
    const Json* type = WJson::find(data, "type");
    if (!type || !type->is_string())
        return;
    if (*type == "data") {
        if (callbacks.onData)
            guarded([&] { callbacks.onData(WsFrames::textOf(data)); });
        m_activity = true;
    } else if (*type == "done") {
        if (callbacks.onDone) {
            const Json* result = WJson::find(data, "data");
            const Json value = result ? *result : Json();
            guarded([&] { callbacks.onDone(value); });
        }
        cleanUp();
    } else if (*type == "close") {
        if (callbacks.onClose)
            guarded(callbacks.onClose);
        cleanUp();
    }
}

void WsDirectExchange::onSocketError(QAbstractSocket::SocketError error)
{
    if (m_ended)
        return;
    if (!m_opened) {
        connectionFailed(m_tlsFailed || error == QAbstractSocket::SslHandshakeFailedError);
        return;
    }
    reportError(WException(QStringLiteral("error"), m_socket.errorString()));
    cleanUp();
}

void WsDirectExchange::onDisconnected()
{
    if (m_ended)
        return;
    if (!m_opened) {
        connectionFailed(m_tlsFailed);
        return;
    }
    m_ended = true;
    const QAbstractSocket::SocketState state = m_socket.state();
    WLogger::dev(QStringLiteral("onDone: readyState=") + QString::number(int(state)));
    if (state == QAbstractSocket::UnconnectedState) {
        cleanUp();
        if (m_options.callbacks.onClose)
            guarded(m_options.callbacks.onClose);
    }
    deleteLater();
}

void WsDirectExchange::connectionFailed(bool tls)
{
    if (m_failed)
        return;
    m_failed = true;
    m_ended = true;
    reportError(WException(QStringLiteral("error"), tls ? WConstants::mConnectionError() : WConstants::mTmpError()));
    m_ready.complete();
    deleteLater();
}

void WsDirectExchange::cleanUp()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.close();
    m_watchdog.stop();
}

void WsDirectExchange::watchdogTick()
{
    if (!m_activity) {
        m_socket.close();
        m_watchdog.stop();
    }
    m_activity = false;
}

void WsDirectExchange::reportError(const WException& error)
{
    if (m_options.callbacks.onError)
        guarded([&] { m_options.callbacks.onError(error); });
}
