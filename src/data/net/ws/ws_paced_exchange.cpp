#include "data/net/ws/ws_paced_exchange.h"

#include "data/net/ws/ws_frames.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

constexpr int kCloseGraceMs = 5000;
// Messages from this length on are read off the GUI thread: reading a megabyte takes tens of
// milliseconds, longer than a frame.
constexpr qsizetype kReadOffThreadChars = 128 * 1024;

} // namespace

void WsPacedExchange::start(Options options)
{
    auto* exchange = new WsPacedExchange(std::move(options));
    exchange->open(exchange->m_options.url);
}

// The base keeps what the connection needs; the options keep the rest.
WsPacedExchange::WsPacedExchange(Options options)
    : WsExchangeBase(std::move(options.request), options.timeoutMs, std::move(options.callbacks.canceller))
    , m_options(std::move(options))
    , m_delayUs(m_options.firstDelayUs)
{
    m_pace.setSingleShot(true);
    m_pace.setTimerType(Qt::PreciseTimer);
    connect(&m_pace, &QTimer::timeout, this, &WsPacedExchange::onPace);
}

void WsPacedExchange::onMessage(const QString& message)
{
    m_activity = true;
    if (!m_queueOpen)
        return;
    if (message.size() < kReadOffThreadChars) {
        ReadMessage done = read(message);
        logReadError(done);
        if (done.entry)
            enqueue(std::move(*done.entry));
        return;
    }
    const quint64 ticket = ++m_lastTicket;
    enqueue(Entry { .frame = {}, .text = {}, .next = -1, .reading = ticket });
    readOffThread(message, ticket);
}

WsPacedExchange::ReadMessage WsPacedExchange::read(const QString& message)
{
    ReadMessage out;
    try {
        std::optional<WsFrames::Frame> frame = WsFrames::read(message);
        if (!frame)
            return out;
        if (!WsFrames::isSplit(*frame))
            out.entry = Entry { std::move(frame->json), std::move(frame->text), -1 };
        else if (!frame->text.isEmpty())
            out.entry = Entry { Json(), std::move(frame->text), 0 };
    } catch (const std::exception& error) {
        out.error = QString::fromUtf8(error.what());
    }
    return out;
}

void WsPacedExchange::readOffThread(const QString& message, quint64 ticket)
{
    // A child of the exchange: when the exchange goes first, the reading's result goes unheard.
    auto* watcher = new QFutureWatcher<ReadMessage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
        watcher->deleteLater();
        settleRead(ticket, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([message] { return read(message); }));
}

// The read message takes its place in the queue, or the place goes when it has nothing to hand on.
void WsPacedExchange::settleRead(quint64 ticket, ReadMessage done)
{
    const auto at
        = std::find_if(m_queue.begin(), m_queue.end(), [ticket](const Entry& entry) { return entry.reading == ticket; });
    // Cancelled and emptied meanwhile: nothing waits for it.
    if (at == m_queue.end())
        return;
    logReadError(done);
    if (done.entry)
        *at = std::move(*done.entry);
    else
        m_queue.erase(at);
    if (!m_pace.isActive())
        m_pace.start(0);
}

void WsPacedExchange::logReadError(const ReadMessage& done)
{
    if (!done.error.isEmpty())
        logger().error(QStringLiteral("parse result error: ") + done.error);
}

void WsPacedExchange::onBinaryMessage()
{
    m_activity = true;
    WsExchangeBase::onBinaryMessage();
}

void WsPacedExchange::onSocketFailure(const QString& message)
{
    enqueue(WsFrames::errorFrame(message));
    cleanUp();
}

void WsPacedExchange::onSocketClosed()
{
    m_activity = true;
    cleanUp();
}

// The caller hears of a failed connection through onError alone: no end, no close.
void WsPacedExchange::onConnectionFailed(const QString& message)
{
    enqueue(WsFrames::errorFrame(message));
}

void WsPacedExchange::cleanUp()
{
    closeSocket();
    if (m_queueOpen) {
        enqueue(WsFrames::endFrame(m_options.stamp));
        m_queueOpen = false;
    }
    m_watchdog.cancel();
}

void WsPacedExchange::cancel()
{
    m_active = false;
    closeOnce();
    cleanUp();
}

void WsPacedExchange::enqueue(Json frame)
{
    enqueue(Entry { std::move(frame), {}, -1 });
}

void WsPacedExchange::enqueue(Entry entry)
{
    if (!m_queueOpen)
        return;
    m_queue.push_back(std::move(entry));
    if (!m_pace.isActive())
        m_pace.start(0);
}

// One step of the pacing loop: deliver the next frame, then wait D before the next one.
void WsPacedExchange::onPace()
{
    if (!m_active)
        m_queue.clear();
    if (m_queue.empty()) {
        if (!m_queueOpen || m_failed || !m_active)
            finish();
        return;
    }
    Entry& front = m_queue.front();
    // The message there is still being read: its reading starts the pace again.
    if (front.reading)
        return;
    Entry step;
    if (front.next < 0) {
        step = std::move(front);
        m_queue.pop_front();
    } else {
        // The next piece only: the rest of the text stays queued as it is.
        const qsizetype length = WsFrames::pieceLength(front.text, front.next);
        step.text = front.text.mid(front.next, length);
        step.next = front.next;
        front.next += length;
        if (front.next >= front.text.size())
            m_queue.pop_front();
    }
    deliver(step);
    m_delayUs = std::max(m_delayUs - 6, m_options.floorDelayUs);
    const std::chrono::microseconds wait(m_delayUs);
    const int interval = m_options.paceInterval ? m_options.paceInterval(wait) : int((m_delayUs + 500) / 1000);
    m_pace.start(std::max(0, interval));
}

void WsPacedExchange::deliver(const Entry& entry)
{
    const WsStreamCallbacks& callbacks = m_options.callbacks;
    if (entry.next >= 0) {
        if (callbacks.onData)
            guarded([&] { callbacks.onData(entry.text); });
        return;
    }
    const Json& frame = entry.frame;
    const Json& status = frame.at("status");
    if (status.get<double>() < 0) {
        if (status.is_number_integer() && status.get<qint64>() == m_options.stamp) {
            if (callbacks.onEnd)
                guarded(callbacks.onEnd);
            closeOnce();
        } else if (callbacks.onError) {
            const WException error = WException::fromApi(frame);
            guarded([&] { callbacks.onError(error); });
        }
        return;
    }
    const Json* data = WJson::find(frame, "data");
    if (!data || !data->is_object())
        return;
    const Json* type = WJson::find(*data, "type");
    if (!type || !type->is_string())
        return;
    if (*type == "data") {
        if (callbacks.onData)
            guarded([&] { callbacks.onData(entry.text); });
    } else if (*type == "tools") {
        if (m_options.deliverTools && callbacks.onTools)
            guarded([&] { callbacks.onTools(entry.text); });
    } else if (*type == "done") {
        if (callbacks.onDone) {
            const Json* result = WJson::find(*data, "data");
            const Json value = result ? *result : Json();
            guarded([&] { callbacks.onDone(value); });
        }
    } else if (*type == "close") {
        closeOnce();
    }
}

void WsPacedExchange::closeOnce()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_options.callbacks.onClose)
        guarded(m_options.callbacks.onClose);
}

void WsPacedExchange::finish()
{
    if (m_ended)
        return;
    m_ended = true;
    m_pace.stop();
    m_watchdog.cancel();
    // Let a closing socket finish its close handshake first; a peer that never answers it
    // does not keep the exchange alive for long.
    if (m_socket.state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    connect(&m_socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
    QTimer::singleShot(kCloseGraceMs, this, &QObject::deleteLater);
}
