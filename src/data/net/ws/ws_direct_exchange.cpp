/*
 * Hands each text frame straight to the caller's callbacks, in an object that manages its own
 * lifetime on the heap. start creates it, opens the socket and waits on m_ready, which is
 * completed by opening, by a failed connection or by the destructor. Error, done and close frames
 * close the socket but do not free the object; that happens when the socket's end reaches
 * onSocketClosed, or in onConnectionFailed.
 */
#include "data/net/ws/ws_direct_exchange.h"

#include "data/net/ws/ws_frames.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"

QCoro::Task<void> WsDirectExchange::start(Options options)
{
    // No owner keeps this pointer: the exchange frees itself through deleteLater.
    auto* exchange = new WsDirectExchange(std::move(options));
    // The exchange may be gone when the wait ends: keep only the completer.
    const Completer<void> ready = exchange->m_ready;
    exchange->open(exchange->m_options.url);
    co_await ready.future();
}

// The base keeps what the connection needs; the options keep the rest.
WsDirectExchange::WsDirectExchange(Options options)
    : WsExchangeBase(std::move(options.request), options.timeoutMs, std::move(options.callbacks.canceller))
    , m_options(std::move(options))
{ }

// Releases a caller still waiting in start. The completer may have been completed before, so a
// repeated complete must stay harmless.
WsDirectExchange::~WsDirectExchange()
{
    m_ready.complete();
}

void WsDirectExchange::onOpened()
{
    m_ready.complete();
}

void WsDirectExchange::cancel()
{
    cleanUp();
}

void WsDirectExchange::onMessage(const QString& message)
{
    const WsStreamCallbacks& callbacks = m_options.callbacks;
    std::optional<WsFrames::Frame> read;
    try {
        read = WsFrames::read(message);
    } catch (const std::exception& error) {
        // An unreadable frame is logged and dropped; the exchange goes on with the next one.
        logger().error(QStringLiteral("parse result error: ") + QString::fromUtf8(error.what()));
        return;
    }
    if (!read)
        return;
    const Json& frame = read->json;
    // read has already checked that the status is a number and that a frame with a status of 0 or
    // more has a data object, so neither lookup below can fail.
    if (frame.at("status").get<double>() < 0) {
        reportError(WException::fromApi(frame));
        closeSocket();
        return;
    }
    const Json& data = frame.at("data");
    const Json* type = WJson::find(data, "type");
    if (!type || !type->is_string())
        return;
    if (*type == "data") {
        if (callbacks.onData)
            guarded([&] { callbacks.onData(read->text); });
        // Here only data frames count as activity; a frame of an unknown type does not hold off
        // the watchdog.
        m_activity = true;
    } else if (*type == "done") {
        if (callbacks.onDone) {
            const Json* result = WJson::find(data, "data");
            // A done frame without a result still reaches the caller, with a JSON null.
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

void WsDirectExchange::onSocketFailure(const QString& message)
{
    reportError(WException(QStringLiteral("error"), message));
    cleanUp();
}

void WsDirectExchange::onSocketClosed()
{
    // Set first, so that the base ignores further errors and disconnects from this socket.
    m_ended = true;
    const QAbstractSocket::SocketState state = m_socket.state();
    WLogger::dev(QStringLiteral("onDone: readyState=") + QString::number(int(state)));
    if (state == QAbstractSocket::UnconnectedState) {
        cleanUp();
        if (m_options.callbacks.onClose)
            guarded(m_options.callbacks.onClose);
    }
    // Deferred because this runs inside a signal of m_socket, which is a member and would be
    // destroyed along with the exchange.
    deleteLater();
}

void WsDirectExchange::onConnectionFailed(const QString& message)
{
    m_ended = true;
    // The error is reported before m_ready completes, so whoever awaits start resumes with the
    // failure already delivered.
    reportError(WException(QStringLiteral("error"), message));
    m_ready.complete();
    deleteLater();
}

void WsDirectExchange::cleanUp()
{
    closeSocket();
    m_watchdog.cancel();
}

void WsDirectExchange::reportError(const WException& error)
{
    if (m_options.callbacks.onError)
        guarded([&] { m_options.callbacks.onError(error); });
}
