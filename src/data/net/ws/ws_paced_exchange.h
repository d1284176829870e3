#pragma once

#include "data/net/ws/ws_exchange_base.h"
#include "data/net/ws/ws_stream_callbacks.h"

#include <QTimer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

// One paced streaming exchange: one websocket, one JSON request, the frames cut into pieces and
// handed to the caller one by one with a shrinking wait, a watchdog that closes a silent
// connection, and the exchange's own end frame. It deletes itself once over.
class WsPacedExchange : public WsExchangeBase {
public:
    // The timer interval (ms) that realises a pacing wait.
    using PaceInterval = std::function<int(std::chrono::microseconds wait)>;

    struct Options {
        QUrl url;
        Json request;
        qint64 timeoutMs = 0;
        qint64 firstDelayUs = 0;
        qint64 floorDelayUs = 0;
        // Note streams hand "tools" frames on; chat streams ignore them.
        bool deliverTools = false;
        // Negative milliseconds since the epoch when the operation was called.
        qint64 stamp = -1;
        WsStreamCallbacks callbacks;
        PaceInterval paceInterval;
    };

    // Starts connecting without waiting.
    static void start(Options options);

private:
    explicit WsPacedExchange(Options options);

    void onMessage(const QString& message) override;
    void onBinaryMessage() override;
    void cancel() override;
    void onSocketFailure(const QString& message) override;
    void onSocketClosed() override;
    void onConnectionFailed(const QString& message) override;
    void cleanUp();

    // One step of the queue: a frame handed on as it is, or a text handed on piece by piece
    // (cut as it goes, so a long text costs time in proportion to its length).
    struct Entry {
        Json frame;
        // The exact text of a "data" or "tools" frame.
        QString text;
        // Where the next piece of a text handed on piece by piece starts; -1 for a whole frame.
        qsizetype next = -1;
        // Non-zero while the message that becomes this entry is still read off the GUI thread:
        // the queue waits here, so frames keep their order.
        quint64 reading = 0;
    };

    // A message read into what the queue holds (nothing for a message with nothing to hand on),
    // or why it could not be read. Touches nothing but its argument: it may run off the GUI thread.
    struct ReadMessage {
        std::optional<Entry> entry;
        QString error;
    };
    static ReadMessage read(const QString& message);
    void readOffThread(const QString& message, quint64 ticket);
    void settleRead(quint64 ticket, ReadMessage done);
    static void logReadError(const ReadMessage& done);

    void enqueue(Json frame);
    void enqueue(Entry entry);
    void onPace();
    void deliver(const Entry& entry);
    void closeOnce();
    void finish();

    Options m_options;
    QTimer m_pace;
    std::deque<Entry> m_queue;
    quint64 m_lastTicket = 0;
    qint64 m_delayUs = 0;
    bool m_queueOpen = true;
    bool m_active = true;
    bool m_closed = false;
};
