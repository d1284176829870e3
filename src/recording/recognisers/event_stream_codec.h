#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One header of an event-stream message. Texts (type 7) and bytes (type 6) carry their value;
// the other types keep their raw value bytes, so a decoded message encodes back unchanged.
struct EventStreamHeader {
    enum Type : quint8 {
        BoolTrue = 0,
        BoolFalse = 1,
        Byte = 2,
        Short = 3,
        Integer = 4,
        Long = 5,
        Bytes = 6,
        String = 7,
        Timestamp = 8,
        Uuid = 9,
    };
    QByteArray name;
    quint8 type = String;
    QByteArray value;

    bool operator==(const EventStreamHeader&) const = default;
};

struct EventStreamMessage {
    QList<EventStreamHeader> headers;
    QByteArray payload;

    // The text value of a string header; none when absent.
    std::optional<QString> header(const QByteArray& name) const;
    bool operator==(const EventStreamMessage&) const = default;
};

// The binary event-stream framing: a prelude (total and header lengths, big-endian) with its
// CRC32, the headers (name, type byte, value; texts and bytes with a 2-byte length), the payload
// and the CRC32 of everything before it.
namespace EventStreamCodec {

constexpr int kPreludeBytes = 12;
constexpr int kOverheadBytes = 16; // prelude and message CRC
constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;

QByteArray encode(const EventStreamMessage& message);
// One whole message. A wrong length, a CRC that does not match or a header that runs past its
// section throws a WException; nothing is read outside `bytes`.
EventStreamMessage decode(const QByteArray& bytes);

// An "AudioEvent" carrying `pcm`; empty PCM ends the audio input.
QByteArray audioEvent(const QByteArray& pcm);

} // namespace EventStreamCodec
