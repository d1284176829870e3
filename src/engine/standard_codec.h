#pragma once

#include <QByteArray>
#include <QCborValue>
#include <QString>

namespace engine {

// Values that cross the channels: null, bool, 64-bit integer, double, text,
// bytes, list and map, as CBOR. Bytes stay a byte string, never a list of numbers.
QByteArray encodeMessage(const QCborValue& value);
// Empty input decodes to an undefined value (no message).
QCborValue decodeMessage(const QByteArray& bytes);

struct MethodCall {
    QString method;
    QCborValue arguments;
};

struct MethodResponse {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QCborValue result;  // Success
    QString code;       // Error
    QString message;    // Error
    QCborValue details; // Error

    static MethodResponse success(const QCborValue& value) { return {Kind::Success, value, {}, {}, {}}; }
    static MethodResponse error(const QString& code, const QString& message = {}, const QCborValue& details = {})
    {
        return {Kind::Error, {}, code, message, details};
    }
};

QByteArray encodeMethodCall(const MethodCall& call);
// Returns false when the bytes are not a method call.
bool decodeMethodCall(const QByteArray& bytes, MethodCall* call);

// Replies and events share one envelope: [0, value] for a value, [1, code, message, details]
// for an error. An empty envelope means "not implemented" (replies) or "end of stream" (events).
QByteArray encodeSuccessEnvelope(const QCborValue& value);
// The same bytes, written into `buffer` with its capacity kept: a stream of similar events (the
// recorder's audio) then allocates once, not once per event. A buffer still shared with a message
// in flight is detached, never overwritten.
void encodeSuccessEnvelope(const QCborValue& value, QByteArray& buffer);
QByteArray encodeErrorEnvelope(const QString& code, const QString& message, const QCborValue& details);
MethodResponse decodeEnvelope(const QByteArray& bytes);

} // namespace engine
