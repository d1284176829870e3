/*
 * Translates calls, answers and events to CBOR and back. A call is a map with "method" and "args";
 * an answer or event is an array, [0, value] for success or [1, code, message, details] for an
 * error. Malformed calls and envelopes are reported through the return value: false for a call, a
 * "codec" error for an envelope.
 */
#include "engine/standard_codec.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>

namespace engine {

QByteArray encodeMessage(const QCborValue& value) { return value.toCbor(); }

QCborValue decodeMessage(const QByteArray& bytes)
{
    // Undefined is not a map, so decodeMethodCall() refuses empty bytes.
    if (bytes.isEmpty())
        return QCborValue(QCborValue::Undefined);
    return QCborValue::fromCbor(bytes);
}

QByteArray encodeMethodCall(const MethodCall& call)
{
    QCborMap map;
    map.insert(QStringLiteral("method"), call.method);
    map.insert(QStringLiteral("args"), call.arguments);
    return map.toCborValue().toCbor();
}

bool decodeMethodCall(const QByteArray& bytes, MethodCall* call)
{
    const QCborValue value = decodeMessage(bytes);
    if (!value.isMap())
        return false;
    const QCborMap map = value.toMap();
    const QCborValue method = map.value(QStringLiteral("method"));
    if (!method.isString())
        return false;
    // Written only after both checks, so a false return leaves the caller's object untouched.
    call->method = method.toString();
    call->arguments = map.value(QStringLiteral("args"));
    // A missing "args" key reads as undefined; handlers get null instead.
    if (call->arguments.isUndefined())
        call->arguments = QCborValue(QCborValue::Null);
    return true;
}

QByteArray encodeSuccessEnvelope(const QCborValue& value)
{
    return QCborArray{0, value}.toCborValue().toCbor();
}

void encodeSuccessEnvelope(const QCborValue& value, QByteArray& buffer)
{
    buffer.resize(0); // keeps the allocation
    QCborStreamWriter writer(&buffer);
    // Must give the same layout as the other overload: for the value 5 the bytes are 82 00 05.
    writer.startArray(2);
    writer.append(0);
    value.toCbor(writer);
    writer.endArray();
}

QByteArray encodeErrorEnvelope(const QString& code, const QString& message, const QCborValue& details)
{
    return QCborArray{1, code, message, details}.toCborValue().toCbor();
}

MethodResponse decodeEnvelope(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    const QCborValue value = decodeMessage(bytes);
    const QCborArray list = value.toArray();
    if (!value.isArray() || list.isEmpty() || !list.at(0).isInteger())
        return MethodResponse::error(QStringLiteral("codec"), QStringLiteral("malformed envelope"));
    // Tag and length must agree: [0, 7] succeeds with 7, while [0] or [1, "x"] falls through to
    // the malformed error.
    if (list.at(0).toInteger() == 0 && list.size() == 2)
        return MethodResponse::success(list.at(1));
    if (list.at(0).toInteger() == 1 && list.size() == 4)
        return MethodResponse::error(list.at(1).toString(), list.at(2).toString(), list.at(3));
    return MethodResponse::error(QStringLiteral("codec"), QStringLiteral("malformed envelope"));
}

} // namespace engine
