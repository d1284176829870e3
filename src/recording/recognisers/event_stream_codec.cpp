/*
 * Packs and unpacks binary event-stream messages, each guarded by one CRC over its two lengths and
 * another over everything before the final four bytes. encode and decode mirror each other and
 * share one table of value sizes, so a change to the layout has to be made in both. decode
 * verifies lengths and checksums before it looks at a header, and every failure leaves as a
 * WException. audioEvent builds on encode to wrap PCM.
 */
#include "recording/recognisers/event_stream_codec.h"

#include "kit/w_exception.h"

#include <QtEndian>

#include <zlib.h>

namespace {

// The usual zlib CRC-32 from a zero start; decode passes it lengths it has already checked against
// the buffer.
quint32 eventStreamCrc(const char* data, qsizetype size)
{
    return quint32(crc32(0L, reinterpret_cast<const Bytef*>(data), uInt(size)));
}

void eventStreamPut32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

[[noreturn]] void eventStreamFail(const QString& why)
{
    // Since this does not return, the checks in decode need no exit of their own.
    throw WException(QStringLiteral("error"), QStringLiteral("Malformed event-stream message: ") + why);
}

// Bytes of a fixed-size header value; -1 for the types with a 2-byte length, -2 for unknown.
int eventStreamFixedSize(quint8 type)
{
    switch (type) {
    case EventStreamHeader::BoolTrue:
    case EventStreamHeader::BoolFalse:
        // The type byte itself says true or false, so no value bytes follow.
        return 0;
    case EventStreamHeader::Byte:
        return 1;
    case EventStreamHeader::Short:
        return 2;
    case EventStreamHeader::Integer:
        return 4;
    case EventStreamHeader::Long:
    case EventStreamHeader::Timestamp:
        return 8;
    case EventStreamHeader::Uuid:
        return 16;
    case EventStreamHeader::Bytes:
    case EventStreamHeader::String:
        return -1;
    default:
        return -2;
    }
}

} // namespace

std::optional<QString> EventStreamMessage::header(const QByteArray& name) const
{
    // The first match wins; a header of the same name but another type is passed over.
    for (const EventStreamHeader& h : headers)
        if (h.name == name && h.type == EventStreamHeader::String)
            return QString::fromUtf8(h.value);
    return std::nullopt;
}

QByteArray EventStreamCodec::encode(const EventStreamMessage& message)
{
    QByteArray headers;
    for (const EventStreamHeader& h : message.headers) {
        // The length has a single byte, so a name must not exceed 255 bytes; a text or bytes value
        // has two bytes for its length and must stay within 65535.
        headers.append(char(h.name.size()));
        headers.append(h.name);
        headers.append(char(h.type));
        if (eventStreamFixedSize(h.type) == -1) {
            char length[2];
            qToBigEndian(quint16(h.value.size()), length);
            headers.append(length, 2);
        }
        // For a fixed-size type no length is written, so the value must already have exactly the
        // size the table gives, or decode would misread what follows.
        headers.append(h.value);
    }
    QByteArray out;
    const qsizetype total = kOverheadBytes + headers.size() + message.payload.size();
    out.reserve(total);
    eventStreamPut32(out, quint32(total));
    eventStreamPut32(out, quint32(headers.size()));
    // Taken when only the two lengths are in the buffer, which are the 8 bytes it covers.
    eventStreamPut32(out, eventStreamCrc(out.constData(), 8));
    out.append(headers);
    out.append(message.payload);
    // Must come last: it covers the prelude with its CRC, the headers and the payload.
    eventStreamPut32(out, eventStreamCrc(out.constData(), out.size()));
    return out;
}

EventStreamMessage EventStreamCodec::decode(const QByteArray& bytes)
{
    // Guarantees that the prelude and the final CRC exist before they are read, and that the
    // subtractions from total below cannot wrap around.
    if (bytes.size() < kOverheadBytes)
        eventStreamFail(QStringLiteral("shorter than its prelude"));
    const char* data = bytes.constData();
    const quint32 total = qFromBigEndian<quint32>(data);
    const quint32 headersLength = qFromBigEndian<quint32>(data + 4);
    // The buffer must hold exactly one message; trailing bytes are refused as well as missing
    // ones.
    if (qint64(total) != bytes.size() || total > kMaxMessageBytes)
        eventStreamFail(QStringLiteral("total length %1 for %2 bytes").arg(total).arg(bytes.size()));
    if (qFromBigEndian<quint32>(data + 8) != eventStreamCrc(data, 8))
        eventStreamFail(QStringLiteral("prelude CRC mismatch"));
    if (headersLength > total - kOverheadBytes)
        eventStreamFail(QStringLiteral("headers longer than the message"));
    if (qFromBigEndian<quint32>(data + total - 4) != eventStreamCrc(data, total - 4))
        eventStreamFail(QStringLiteral("message CRC mismatch"));

    EventStreamMessage message;
    qsizetype at = kPreludeBytes;
    const qsizetype end = kPreludeBytes + headersLength;
    auto need = [&](qsizetype count) {
        // Measured against the end of the header section, not of the message, so a bad length
        // cannot take payload bytes for a header.
        if (count < 0 || at + count > end)
            eventStreamFail(QStringLiteral("header runs past its section"));
    };
    while (at < end) {
        EventStreamHeader h;
        need(1);
        // Read as unsigned, or a length above 127 could turn negative.
        const int nameLength = quint8(data[at++]);
        // The extra byte is the type that follows the name.
        need(nameLength + 1);
        h.name = QByteArray(data + at, nameLength);
        at += nameLength;
        h.type = quint8(data[at++]);
        int size = eventStreamFixedSize(h.type);
        // Without a known size the next header cannot be found, so the whole message is refused.
        if (size == -2)
            eventStreamFail(QStringLiteral("unknown header type %1").arg(h.type));
        if (size == -1) {
            need(2);
            size = qFromBigEndian<quint16>(data + at);
            at += 2;
        }
        need(size);
        h.value = QByteArray(data + at, size);
        at += size;
        message.headers.append(std::move(h));
    }
    message.payload = bytes.mid(end, total - kOverheadBytes - headersLength);
    return message;
}

// The three headers take 22, 25 and 41 bytes, 88 together. With the 16 bytes of overhead, 3200
// bytes of PCM make a message of 3304, and the empty one that ends the input has 104.
QByteArray EventStreamCodec::audioEvent(const QByteArray& pcm)
{
    EventStreamMessage message;
    message.headers = {
        { ":message-type", EventStreamHeader::String, "event" },
        { ":event-type", EventStreamHeader::String, "AudioEvent" },
        { ":content-type", EventStreamHeader::String, "application/octet-stream" },
    };
    message.payload = pcm;
    return encode(message);
}
