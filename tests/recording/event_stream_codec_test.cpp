// The event-stream framing: round trips, and every corruption is an error, never a crash.
#include "recording/recognisers/event_stream_codec.h"

#include "kit/w_exception.h"
#include "stand_in_event_stream.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <zlib.h>

namespace {

// Encodes a message with mixed header types and checks that decoding gives it back, and that
// damaged bytes make the decoder throw WException. Messages also cross to the test server's own
// framing code in both directions, so a mistake made alike in encode and decode would still show.
// Damaged copies whose lengths or header bytes change go through fixCrcs afterwards, so the
// checksums pass and the structural checks have to reject them.
EventStreamMessage sampleMessage()
{
    EventStreamMessage message;
    // The explicit sizes matter: "count" begins with a zero byte, which would end a plain C string
    // at once, and "blob" has one in the middle.
    message.headers = {
        { ":message-type", EventStreamHeader::String, "event" },
        { ":event-type", EventStreamHeader::String, "TranscriptEvent" },
        { "flag", EventStreamHeader::BoolTrue, {} },
        { "count", EventStreamHeader::Integer, QByteArray("\x00\x00\x01\x02", 4) },
        { "blob", EventStreamHeader::Bytes, QByteArray("\x01\x00\xff", 3) },
        { "id", EventStreamHeader::Uuid, QByteArray(16, 'u') },
    };
    message.payload = R"({"Transcript":{"Results":[]}})";
    return message;
}

void setBigEndian(QByteArray& bytes, int at, quint32 value)
{
    qToBigEndian(value, bytes.data() + at);
}

// Recomputes both CRCs, so a test can corrupt a length and still pass the checksums.
void fixCrcs(QByteArray& bytes)
{
    auto crc = [](const char* d, qsizetype n) { return quint32(crc32(0, reinterpret_cast<const Bytef*>(d), uInt(n))); };
    // The prelude CRC goes in first because the message CRC also covers bytes 8 to 11, where it is
    // stored. The buffer must hold at least 16 bytes: two 4-byte lengths and two CRCs.
    setBigEndian(bytes, 8, crc(bytes.constData(), 8));
    setBigEndian(bytes, int(bytes.size()) - 4, crc(bytes.constData(), bytes.size() - 4));
}

} // namespace

TEST(EventStreamCodec, MessagesRoundTripAndMatchAnIndependentReader)
{
    const EventStreamMessage message = sampleMessage();
    const QByteArray bytes = EventStreamCodec::encode(message);
    EXPECT_EQ(EventStreamCodec::decode(bytes), message);
    EXPECT_EQ(EventStreamCodec::decode(bytes).header(":event-type"), "TranscriptEvent");
    // The flag is in the message, but as a BoolTrue with no text, and looking it up by name gives
    // nothing.
    EXPECT_FALSE(EventStreamCodec::decode(bytes).header("flag"));

    // Audio events as the stand-in reads them (its own CRC and framing code).
    for (const QByteArray& pcm : { QByteArray(4096, '\x11'), QByteArray() }) {
        testserver::StandInEventStreamPeer::Frame frame;
        ASSERT_TRUE(testserver::StandInEventStreamPeer::decode(EventStreamCodec::audioEvent(pcm), frame));
        EXPECT_EQ(frame.payload, pcm);
        ASSERT_EQ(frame.headers.size(), 3);
        EXPECT_EQ(frame.headers[1].second, "AudioEvent");
        EXPECT_EQ(frame.headers[2].second, "application/octet-stream");
    }
    // And what the stand-in writes, the codec reads.
    const auto exception = testserver::StandInEventStreamPeer::exception("BadRequestException", QStringLiteral("no"));
    const EventStreamMessage read = EventStreamCodec::decode(testserver::StandInEventStreamPeer::encode(exception));
    EXPECT_EQ(read.header(":exception-type"), "BadRequestException");
    EXPECT_EQ(read.payload, R"({"Message":"no"})");
}

TEST(EventStreamCodec, CorruptionIsAnErrorNeverACrash)
{
    const QByteArray good = EventStreamCodec::encode(sampleMessage());
    struct Case {
        const char* name;
        std::function<QByteArray()> bytes;
    };
    // Offsets follow the layout: a 12-byte prelude, then the first header as one length byte, the
    // 13 characters of ":message-type" and its type at byte 26. Byte 27 is the high byte of the
    // value's length, so 0x7f turns 5 into 0x7f05, or 32517. The last four bytes are the message
    // CRC, so size - 6 lies in the payload.
    const Case cases[] = {
        { "empty", [] { return QByteArray(); } },
        { "shorter than a prelude", [&] { return good.left(15); } },
        { "truncated", [&] { return good.left(good.size() - 1); } },
        { "trailing byte", [&] { return good + 'x'; } },
        { "prelude CRC", [&] { QByteArray b = good; b[9] = char(b[9] ^ 1); return b; } },
        { "message CRC", [&] { QByteArray b = good; b[b.size() - 1] = char(b[b.size() - 1] ^ 1); return b; } },
        { "payload byte", [&] { QByteArray b = good; b[b.size() - 6] = char(b[b.size() - 6] ^ 1); return b; } },
        { "total larger than the bytes", [&] { QByteArray b = good; setBigEndian(b, 0, quint32(b.size() + 4)); fixCrcs(b); return b; } },
        { "headers longer than the message", [&] { QByteArray b = good; setBigEndian(b, 4, quint32(b.size())); fixCrcs(b); return b; } },
        { "header length off by one", [&] {
             QByteArray b = good;
             // One byte less cuts into the last header, leaving 15 bytes for a 16-byte Uuid.
             setBigEndian(b, 4, qFromBigEndian<quint32>(b.constData() + 4) - 1);
             fixCrcs(b);
             return b;
         } },
        { "unknown header type", [&] { QByteArray b = good; b[12 + 1 + 13] = char(42); fixCrcs(b); return b; } },
        { "string length past the headers", [&] { QByteArray b = good; b[12 + 1 + 13 + 1] = char(0x7f); fixCrcs(b); return b; } },
        { "huge total", [] {
             QByteArray b(16, '\0');
             // In 32 bits, 0xFFFFFFF0 plus 16 wraps to 0 and a signed reading is -16, so careless
             // length arithmetic would let it through.
             setBigEndian(b, 0, 0xFFFFFFF0u);
             fixCrcs(b);
             return b;
         } },
    };
    for (const Case& c : cases) {
        const QByteArray bytes = c.bytes();
        EXPECT_THROW(EventStreamCodec::decode(bytes), WException) << c.name;
    }
    // The smallest message: no headers, no payload.
    EXPECT_EQ(EventStreamCodec::decode(EventStreamCodec::encode({})), EventStreamMessage {});
}
