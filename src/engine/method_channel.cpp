/*
 * Lays method calls and their answers over a byte messenger. invokeMethod() encodes a call and
 * decodes its reply; setMethodCallHandler() does the reverse and gives the handler a MethodResult
 * to answer through. Empty bytes mean "not implemented".
 */
#include "engine/method_channel.h"

namespace engine {

struct MethodResult::State {
    BinaryReply reply;
    bool done = false;

    void send(const QByteArray& bytes)
    {
        if (done)
            return;
        // Set before the reply runs, so an answer given from inside it is ignored.
        done = true;
        if (reply)
            reply(bytes);
    }
    // Runs when the last copy of the MethodResult goes; after an earlier answer, done turns it
    // into a no-op.
    ~State() { send({}); }
};

MethodResult::MethodResult(BinaryReply reply) : m_state(std::make_shared<State>())
{
    m_state->reply = std::move(reply);
}

void MethodResult::success(const QCborValue& value) const { m_state->send(encodeSuccessEnvelope(value)); }

void MethodResult::error(const QString& code, const QString& message, const QCborValue& details) const
{
    m_state->send(encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() const { m_state->send({}); }

bool MethodResult::answered() const { return m_state->done; }

MethodChannel::MethodChannel(BinaryMessenger* messenger, QString name)
    : m_messenger(messenger), m_name(std::move(name))
{
}

void MethodChannel::invokeMethod(const QString& method, const QCborValue& arguments,
                                 MethodResponseCallback onResponse) const
{
    BinaryReply reply;
    if (onResponse)
        reply = [onResponse](const QByteArray& bytes) { onResponse(decodeEnvelope(bytes)); };
    m_messenger->send(m_name, encodeMethodCall({method, arguments}), std::move(reply));
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    m_messenger->setMessageHandler(m_name, [handler](const QByteArray& message, BinaryReply reply) {
        MethodCall call;
        // Built before decoding, so unreadable bytes get an error reply as well.
        MethodResult result(std::move(reply));
        if (!decodeMethodCall(message, &call)) {
            result.error(QStringLiteral("codec"), QStringLiteral("malformed method call"));
            return;
        }
        // A handler that answers later must keep a copy of result, or the slot answers for it when
        // this scope ends.
        handler(call, result);
    });
}

} // namespace engine
