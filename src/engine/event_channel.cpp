/*
 * Turns one named message channel into a stream of events. The listening side sets a message
 * handler and then invokes "listen" on the same name; the host's call handler passes that to the
 * StreamHandler together with an EventSink, whose envelopes travel back to the handler set first.
 * An empty message marks the end of the stream. EventChannel holds just the messenger and the
 * name, so the registrations live in the messenger.
 */
#include "engine/event_channel.h"

#include "engine/method_channel.h"

namespace engine {

EventSink::EventSink(BinaryMessenger* messenger, QString channel)
    : m_messenger(messenger), m_channel(std::move(channel))
{
}

void EventSink::success(const QCborValue& event) const
{
    encodeSuccessEnvelope(event, m_buffer);
    // A copy shares the bytes: an event sent from inside the delivery detaches instead of overwriting.
    const QByteArray message = m_buffer;
    m_messenger->send(m_channel, message);
}

void EventSink::error(const QString& code, const QString& message, const QCborValue& details) const
{
    m_messenger->send(m_channel, encodeErrorEnvelope(code, message, details));
}

void EventSink::endOfStream() const { m_messenger->send(m_channel, {}); }

EventChannel::EventChannel(BinaryMessenger* messenger, QString name)
    : m_messenger(messenger), m_name(std::move(name))
{
}

void EventChannel::setStreamHandler(StreamHandler* handler) const
{
    MethodChannel channel(m_messenger, m_name);
    if (!handler) {
        channel.setMethodCallHandler({});
        return;
    }
    BinaryMessenger* messenger = m_messenger;
    const QString name = m_name;
    // Captures copies of the messenger and the name, not this: the registration may outlast the
    // EventChannel it was made through.
    channel.setMethodCallHandler([handler, messenger, name](const MethodCall& call, const MethodResult& result) {
        std::optional<StreamError> failure;
        if (call.method == QLatin1String("listen"))
            failure = handler->onListen(call.arguments, EventSink(messenger, name));
        else if (call.method == QLatin1String("cancel"))
            failure = handler->onCancel(call.arguments);
        else
            return result.notImplemented();
        // An empty optional from the handler counts as success and is answered with a null value.
        if (failure)
            result.error(failure->code, failure->message, failure->details);
        else
            result.success();
    });
}

void EventChannel::listen(const QCborValue& arguments, EventCallbacks callbacks) const
{
    auto shared = std::make_shared<EventCallbacks>(std::move(callbacks));
    // In place before the call goes out, so even an event sent from inside onListen finds a
    // handler.
    m_messenger->setMessageHandler(m_name, [shared](const QByteArray& message, const BinaryReply& reply) {
        if (message.isEmpty()) {
            if (shared->onDone)
                shared->onDone();
        } else {
            const MethodResponse event = decodeEnvelope(message);
            if (event.kind == MethodResponse::Kind::Success) {
                if (shared->onEvent)
                    shared->onEvent(event.result);
            } else if (shared->onError) {
                shared->onError(event.code, event.message, event.details);
            }
        }
        // Called without a check: the messenger must pass a callable reply even when the sender
        // asked for none.
        reply({});
    });
    MethodChannel(m_messenger, m_name).invokeMethod(QStringLiteral("listen"), arguments,
                                                    [shared](const MethodResponse& response) {
        // A refused "listen" ends in onError like a failed event, but the message handler stays
        // set until cancel().
        if (response.kind == MethodResponse::Kind::Error && shared->onError)
            shared->onError(response.code, response.message, response.details);
        else if (response.kind == MethodResponse::Kind::NotImplemented && shared->onError)
            shared->onError(QStringLiteral("notImplemented"), QStringLiteral("no stream handler"), {});
    });
}

void EventChannel::cancel(const QCborValue& arguments) const
{
    // Removed before the call goes out, so events still under way no longer reach the callbacks. A
    // late failed answer to "listen" still can, as its lambda shares them.
    m_messenger->setMessageHandler(m_name, {});
    MethodChannel(m_messenger, m_name).invokeMethod(QStringLiteral("cancel"), arguments);
}

} // namespace engine
