/*
 * Checks the codec that turns CBOR values, method calls and reply envelopes into bytes and back.
 * Values are encoded and decoded again, then compared in content and kind, while damaged or empty
 * input has to end in a defined result. The last test covers the encoder that writes into a buffer
 * the caller keeps, where the reuse of memory must not alter bytes that someone else still shares.
 */
#include "engine/standard_codec.h"

#include <gtest/gtest.h>

#include <QCborArray>
#include <QCborMap>

#include <limits>

using namespace engine;

TEST(StandardCodec, EveryValueKindRoundTrips)
{
    QCborMap nested;
    nested.insert(QStringLiteral("inner"), QCborArray{1, 2.5, QStringLiteral("x"), QCborValue(QCborValue::Null)});
    nested.insert(QStringLiteral("deeper"), QCborMap{{QStringLiteral("k"), QCborMap{{QStringLiteral("z"), true}}}});
    const QList<QCborValue> values = {
        QCborValue(QCborValue::Null),
        QCborValue(true),
        QCborValue(false),
        QCborValue(qint64(0)),
        QCborValue(std::numeric_limits<qint64>::max()),
        QCborValue(std::numeric_limits<qint64>::min()),
        QCborValue(1.0), // must stay a double, not become an integer
        QCborValue(-0.5),
        QCborValue(QStringLiteral("héllo wörld ✓ 😀")),
        QCborValue(QString()),
        QCborValue(QByteArray("\x00\x01\xff", 3)),
        QCborValue(QCborArray{}),
        QCborValue(QCborMap{}),
        QCborValue(nested),
    };
    for (const QCborValue& value : values) {
        const QCborValue back = decodeMessage(encodeMessage(value));
        EXPECT_EQ(back, value) << value.toDiagnosticNotation().toStdString();
        // A changed kind, such as 1.0 coming back as an integer, shows up here as a type mismatch.
        EXPECT_EQ(back.type(), value.type());
    }
}

TEST(StandardCodec, LargeByteArraysStayBytes)
{
    QByteArray pcm(4 * 1024 * 1024, Qt::Uninitialized);
    // The array starts uninitialized, so every byte is written before use. The factor 31 is odd,
    // so each run of 256 bytes holds all 256 values (0, 31, 62 and so on, with index 9 giving 279,
    // stored as 23), including zeros and bytes that are not valid text.
    for (int i = 0; i < pcm.size(); ++i)
        pcm[i] = char(i * 31);
    QCborMap event{{QStringLiteral("type"), QStringLiteral("data")}, {QStringLiteral("data"), pcm}};
    const QCborValue back = decodeMessage(encodeMessage(event));
    ASSERT_TRUE(back[QStringLiteral("data")].isByteArray());
    EXPECT_EQ(back[QStringLiteral("data")].toByteArray(), pcm);
}

TEST(StandardCodec, EnvelopesAndCalls)
{
    MethodCall call;
    ASSERT_TRUE(decodeMethodCall(encodeMethodCall({QStringLiteral("m"), QCborMap{{QStringLiteral("a"), 1}}}), &call));
    EXPECT_EQ(call.method, QStringLiteral("m"));
    EXPECT_EQ(call.arguments[QStringLiteral("a")].toInteger(), 1);
    // A well-formed message that is not a call is refused just like bytes that are no message at
    // all.
    EXPECT_FALSE(decodeMethodCall(encodeMessage(QCborValue(5)), &call));
    EXPECT_FALSE(decodeMethodCall(QByteArray("garbage"), &call));

    const MethodResponse ok = decodeEnvelope(encodeSuccessEnvelope(QStringLiteral("pong")));
    EXPECT_EQ(ok.kind, MethodResponse::Kind::Success);
    EXPECT_EQ(ok.result.toString(), QStringLiteral("pong"));

    const MethodResponse err = decodeEnvelope(encodeErrorEnvelope(QStringLiteral("c"), QStringLiteral("m"), 7));
    EXPECT_EQ(err.kind, MethodResponse::Kind::Error);
    EXPECT_EQ(err.code, QStringLiteral("c"));
    EXPECT_EQ(err.message, QStringLiteral("m"));
    EXPECT_EQ(err.details.toInteger(), 7);

    // An empty reply means that nobody handled the call, while unreadable bytes become an error,
    // so a caller can tell the two apart.
    EXPECT_EQ(decodeEnvelope({}).kind, MethodResponse::Kind::NotImplemented);
    EXPECT_EQ(decodeEnvelope(QByteArray("junk")).kind, MethodResponse::Kind::Error);
}

TEST(StandardCodec, AnEnvelopeWrittenIntoAKeptBufferIsTheSameBytesAndNeverTouchesASharedOne)
{
    // The payloads differ widely, 64 against 4096 bytes, so the small envelope fits easily into
    // the memory left by the large one.
    const QCborValue small(QCborMap{{QStringLiteral("type"), QStringLiteral("data")}, {QStringLiteral("data"), QByteArray(64, 'a')}});
    const QCborValue large(QCborMap{{QStringLiteral("type"), QStringLiteral("data")}, {QStringLiteral("data"), QByteArray(4096, 'b')}});
    QByteArray buffer;
    encodeSuccessEnvelope(large, buffer);
    EXPECT_EQ(buffer, encodeSuccessEnvelope(large));
    // constData() does not detach the array, so comparing this address later shows whether the
    // same allocation is still used.
    const char* storage = buffer.constData();
    // A smaller event after a larger one reuses the allocation.
    encodeSuccessEnvelope(small, buffer);
    EXPECT_EQ(buffer, encodeSuccessEnvelope(small));
    EXPECT_EQ(buffer.constData(), storage);
    // A message still in flight keeps its bytes.
    const QByteArray inFlight = buffer;
    // The copy above shares its storage with the buffer. Writing in place now would overwrite the
    // message in flight, so the encoder has to move to storage of its own first.
    encodeSuccessEnvelope(large, buffer);
    EXPECT_EQ(inFlight, encodeSuccessEnvelope(small));
    EXPECT_EQ(buffer, encodeSuccessEnvelope(large));
}
