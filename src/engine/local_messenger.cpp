/*
 * Carries byte messages between two ends in one process by queueing them on a shared context
 * object. send() posts a call to the peer's deliver(), which looks the handler up by channel name,
 * and the answer is posted back through the same context. Handlers and replies thus run from that
 * thread's event loop, not inside the sender's call. The handler tables have no lock, so
 * setMessageHandler() belongs on that thread too.
 */
#include "engine/local_messenger.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>

namespace engine {

class LocalMessenger::End final : public BinaryMessenger {
public:
    explicit End(QObject* context) : m_context(context) {}

    void setPeer(End* peer) { m_peer = peer; }

    void send(const QString& channel, const QByteArray& message, BinaryReply reply) override
    {
        End* peer = m_peer;
        QPointer<QObject> context = m_context;
        // The reply goes back through the main thread too, whatever thread the handler answers on.
        BinaryReply queuedReply;
        if (reply) {
            // All copies of the reply share this slot. It is emptied before the callback is
            // queued, so a second answer finds nothing to call.
            auto once = std::make_shared<BinaryReply>(std::move(reply));
            queuedReply = [context, once](const QByteArray& bytes) {
                if (!*once || !context)
                    return;
                auto callback = std::exchange(*once, {});
                QMetaObject::invokeMethod(
                    context, [callback, bytes] { callback(bytes); }, Qt::QueuedConnection);
            };
        }
        QMetaObject::invokeMethod(
            m_context,
            [peer, channel, message, queuedReply] {
                // The peer is captured as a bare pointer: calls still queued are dropped when the
                // context is destroyed with the messenger.
                peer->deliver(channel, message, queuedReply);
            },
            Qt::QueuedConnection);
    }

    void setMessageHandler(const QString& channel, BinaryMessageHandler handler) override
    {
        if (handler)
            m_handlers.insert(channel, std::move(handler));
        else
            m_handlers.remove(channel);
    }

private:
    void deliver(const QString& channel, const QByteArray& message, const BinaryReply& reply)
    {
        auto it = m_handlers.constFind(channel);
        // An empty reply instead of silence, so the sender's callback still runs.
        if (it == m_handlers.constEnd()) {
            if (reply)
                reply({});
            return;
        }
        // Copy: the handler may replace itself while it runs.
        BinaryMessageHandler handler = it.value();
        handler(message, reply ? reply : BinaryReply([](const QByteArray&) {}));
    }

    QObject* m_context;
    End* m_peer = nullptr;
    QHash<QString, BinaryMessageHandler> m_handlers;
};

LocalMessenger::LocalMessenger()
    : m_context(std::make_unique<QObject>())
    , m_host(std::make_unique<End>(m_context.get()))
    , m_app(std::make_unique<End>(m_context.get()))
{
    // Queued calls run on the thread the context lives in; without an application object that
    // stays the constructing thread.
    if (auto* app = QCoreApplication::instance())
        m_context->moveToThread(app->thread());
    m_host->setPeer(m_app.get());
    m_app->setPeer(m_host.get());
}

// Defined here because unique_ptr needs the complete End to delete it.
LocalMessenger::~LocalMessenger() = default;

BinaryMessenger& LocalMessenger::hostSide() { return *m_host; }
BinaryMessenger& LocalMessenger::appSide() { return *m_app; }

} // namespace engine
