/*
 * Plays the server end of a streaming speech recogniser over a websocket, so that a client can be
 * tested against known answers. accept() records a connection and judges its signed address with
 * checkAddress(); onBinary() then decodes the binary messages, counts their audio and replies with
 * encoded frames. The static builders make the JSON results and the frames around them, and
 * encode() and decode() share one CRC routine. The entries of `connections` are the shared state:
 * the handlers find theirs by index, and a test can read there what happened.
 */
#include "stand_in_event_stream.h"

#include "stand_in_signing.h"

#include <openssl/evp.h>

#include <QTimeZone>
#include <QtEndian>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <array>

namespace testserver {

namespace {

// CRC-32 (IEEE 802.3, reflected), table-driven.
quint32 peerCrc32(const char* data, qsizetype size)
{
    // Entry n is what the byte n does to the CRC, worked out bit by bit on the first call and kept
    // for later ones. The polynomial has its bits reversed, which is why the shifts go right.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Starting from all ones makes leading zero bytes count. With the inversion at the end an
    // empty input gives 0.
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Four bytes, highest first: 16 becomes 00 00 00 10.
QByteArray peerBigEndian(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

// AES-256-CTR over the PKCS#7-padded text, in base64: how the remote configuration carries keys.
std::string peerEncipher(const QByteArray& key, const QByteArray& iv, const QString& text)
{
    QByteArray plain = text.toUtf8();
    // The pad is 1 to 16 bytes, each holding the pad's length. "AKID-transcribe" has 15 bytes and
    // gets a single 01; a text of exactly 16 bytes gets 16 more, so the last byte tells the reader
    // how much to cut off.
    const int pad = 16 - int(plain.size() % 16);
    plain.append(QByteArray(pad, char(pad)));
    QByteArray out(plain.size(), '\0');
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_EncryptInit_ex(context, EVP_aes_256_ctr(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
        reinterpret_cast<const unsigned char*>(iv.constData()));
    // CTR puts out as many bytes as it takes in, so this one call fills `out` and no final call is
    // needed.
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
        reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
    EVP_CIPHER_CTX_free(context);
    return out.toBase64().toStdString();
}

// Turns round its own copy byte by byte, which suits the ASCII texts given here; a multi-byte
// UTF-8 character would be torn.
std::string peerBackwards(QByteArray text)
{
    std::reverse(text.begin(), text.end());
    return text.toStdString();
}

QDateTime peerBasicTime(const QString& text)
{
    // The quoted Z is matched as a letter and not as a zone, so the digits are first read as local
    // time. Setting the zone keeps the digits and makes them UTC; without it the expiry check
    // would be off by the machine's distance from UTC. A text in another form gives an invalid
    // time, which checkAddress() refuses.
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    time.setTimeZone(QTimeZone::utc());
    return time;
}

} // namespace

StandInEventStreamPeer::StandInEventStreamPeer(QObject* parent)
    : StandInSecurePeer(QStringLiteral("event-stream stand-in"), parent)
{ }

bool StandInEventStreamPeer::start()
{
    return listenSecurely();
}

QString StandInEventStreamPeer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

QByteArray StandInEventStreamPeer::encode(const Frame& frame)
{
    if (!frame.raw.isEmpty())
        return frame.raw;
    QByteArray headers;
    // A header is a length byte, the name, the type 7 for a text, a two-byte length and the value.
    // ":message-type" with "event" takes 1 + 13 + 1 + 2 + 5 = 22 bytes. Names must stay below 256
    // bytes and values below 65536 for the lengths to hold.
    for (const auto& [name, value] : frame.headers) {
        headers += char(name.size()) + name + char(7);
        headers += char((value.size() >> 8) & 0xFF);
        headers += char(value.size() & 0xFF);
        headers += value;
    }
    // 16 is the fixed part: two lengths and a CRC in front, and the closing CRC, of 4 bytes each.
    // A frame without headers and payload is thus 16 bytes long.
    const quint32 total = quint32(16 + headers.size() + frame.payload.size());
    QByteArray out = peerBigEndian(total) + peerBigEndian(quint32(headers.size()));
    // `out` holds just the two lengths here, so this CRC covers 8 bytes. The closing one is taken
    // after headers and payload are in and covers the first CRC too, so the order of these steps
    // decides what is protected.
    out += peerBigEndian(peerCrc32(out.constData(), 8));
    out += headers + frame.payload;
    out += peerBigEndian(peerCrc32(out.constData(), out.size()));
    return out;
}

bool StandInEventStreamPeer::decode(const QByteArray& bytes, Frame& frame)
{
    if (bytes.size() < 16)
        return false;
    const char* d = bytes.constData();
    const quint32 total = qFromBigEndian<quint32>(d);
    const quint32 headerBytes = qFromBigEndian<quint32>(d + 4);
    // The message must hold exactly one frame. Once `total` equals the size it is at least 16, so
    // the unsigned subtraction cannot wrap.
    if (total != quint32(bytes.size()) || headerBytes > total - 16)
        return false;
    // The lengths are checked before this because the closing CRC is found through `total`. It
    // covers everything but its own 4 bytes.
    if (qFromBigEndian<quint32>(d + 8) != peerCrc32(d, 8) || qFromBigEndian<quint32>(d + total - 4) != peerCrc32(d, total - 4))
        return false;
    qsizetype at = 12;
    const qsizetype end = 12 + qsizetype(headerBytes);
    while (at < end) {
        const int nameLength = quint8(d[at]);
        // Besides the name, three more bytes must fit before `end`: the type and the two-byte
        // length of the value. The reads up to the value rely on this check.
        if (at + 1 + nameLength + 3 > end)
            return false;
        const QByteArray name(d + at + 1, nameLength);
        at += 1 + nameLength;
        if (quint8(d[at]) != 7) // the client only sends texts
            return false;
        const int length = qFromBigEndian<quint16>(d + at + 1);
        at += 3;
        if (at + length > end)
            return false;
        frame.headers.append({ name, QByteArray(d + at, length) });
        at += length;
    }
    // The loop can only finish exactly at `end`, so the payload starts there and runs up to the
    // closing CRC. It may be empty, which onBinary() takes as the end of the audio.
    frame.payload = bytes.mid(end, total - 16 - headerBytes);
    return true;
}

StandInEventStreamPeer::Frame StandInEventStreamPeer::transcriptEvent(const Json& event)
{
    return Frame { { { ":message-type", "event" }, { ":event-type", "TranscriptEvent" },
                       { ":content-type", "application/json" } },
        QByteArray::fromStdString(event.dump()), {} };
}

StandInEventStreamPeer::Frame StandInEventStreamPeer::results(const std::vector<Json>& list)
{
    Json array = Json::array();
    for (const Json& r : list)
        array.push_back(r);
    return transcriptEvent(Json { { "Transcript", { { "Results", array } } } });
}

// The items do not come from `transcript`: they are placeholders with the content "w", one for
// each speaker given, so two speakers make two items whatever the text says. The result lasts one
// second from `startTime`.
Json StandInEventStreamPeer::result(double startTime, bool partial, const QString& transcript, const QStringList& speakers)
{
    Json items = Json::array();
    for (const QString& speaker : speakers)
        items.push_back(Json { { "Content", "w" }, { "Speaker", toStd(speaker) } });
    return Json { { "StartTime", startTime }, { "EndTime", startTime + 1 }, { "IsPartial", partial },
        { "ResultId", "r" }, { "Alternatives", { { { "Transcript", toStd(transcript) }, { "Items", items } } } } };
}

StandInEventStreamPeer::Frame StandInEventStreamPeer::exception(const QByteArray& type, const QString& message)
{
    return Frame { { { ":message-type", "exception" }, { ":exception-type", type },
                       { ":content-type", "application/json" } },
        QByteArray::fromStdString(Json { { "Message", toStd(message) } }.dump()), {} };
}

// Milliseconds become seconds: a word from 1500 to 1750 ms gets 1.5 and 1.75. The id depends on
// the segment number alone, so a partial result and the final one of the same segment carry the
// same id and a client can replace one by the other.
Json StandInEventStreamPeer::result(const StandInLiveSpeech::Result& heard, bool speakerLabels)
{
    Json items = Json::array();
    for (const StandInLiveSpeech::Word& word : heard.words) {
        Json item = { { "Content", toStd(word.text) }, { "StartTime", double(word.startMs) / 1000 },
            { "EndTime", double(word.endMs) / 1000 }, { "Type", "pronunciation" } };
        if (speakerLabels)
            item["Speaker"] = "0";
        items.push_back(item);
    }
    return Json { { "StartTime", double(heard.startMs) / 1000 }, { "EndTime", double(heard.endMs) / 1000 },
        { "IsPartial", !heard.final }, { "ResultId", "stand-in-" + std::to_string(heard.segment) },
        { "Alternatives", { { { "Transcript", toStd(heard.transcript) }, { "Items", items } } } } };
}

// The lengths are bound to the cipher, which reads 32 key bytes and 16 IV bytes from these buffers
// whatever their size. The values are enciphered with the texts in reading order, while the
// entries carry the texts reversed; both sides must keep to that.
Json StandInEventStreamPeer::accountConfig() const
{
    // Stand-in texts: the app turns them round into its key (32 bytes) and IV (16 bytes).
    const QByteArray key = "stand-in-transcription-key-32byt";
    const QByteArray iv = "stand-in-iv-16by";
    return Json { { "aw_tra_pk", peerEncipher(key, iv, accessKeyId) },
        { "aw_tra_sk", peerEncipher(key, iv, secretAccessKey) }, { "aw_tra_salt", peerBackwards(key) },
        { "aw_tra_iv", peerBackwards(iv) } };
}

// Returns an empty text for a good address, else the reason, which accept() passes on as the close
// reason. The signature comes last, since it is computed anew from parts that the earlier checks
// have approved.
QString StandInEventStreamPeer::checkAddress(const QUrl& url) const
{
    const QUrlQuery query(url);
    auto value = [&](const char* key) { return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded); };
    if (url.path() != QLatin1String("/stream-transcription-websocket"))
        return QStringLiteral("wrong path ") + url.path();
    if (value("language-code").isEmpty() || value("media-encoding") != QLatin1String("pcm")
        || value("sample-rate") != QLatin1String("48000")
        || (value("show-speaker-label") != QLatin1String("true") && value("show-speaker-label") != QLatin1String("false")))
        return QStringLiteral("wrong session parameters");
    if (value("X-Amz-Algorithm") != QLatin1String("AWS4-HMAC-SHA256") || value("X-Amz-SignedHeaders") != QLatin1String("host"))
        return QStringLiteral("not presigned");
    // Five parts split by slashes: key id, day, region, service and a fixed closing word.
    const QStringList credential = value("X-Amz-Credential").split(QLatin1Char('/'));
    if (credential.size() != 5 || credential[0] != accessKeyId || credential[2] != region
        || credential[3] != QLatin1String("transcribe") || credential[4] != QLatin1String("aws4_request"))
        return QStringLiteral("wrong credential scope");
    const QString amzDate = value("X-Amz-Date");
    const QDateTime signedAt = peerBasicTime(amzDate);
    // The day in the scope must be the day of the signing time, because the signing key is derived
    // from that day.
    if (!signedAt.isValid() || !amzDate.startsWith(credential[1]))
        return QStringLiteral("bad X-Amz-Date");
    // A missing or unreadable lifetime reads as 0 and is refused. With a lifetime of 300, an
    // address signed at 12:00:00 holds through 12:05:00. A signing time up to 300 seconds ahead of
    // now() passes, which leaves room for clocks that differ.
    const qint64 expires = value("X-Amz-Expires").toLongLong();
    if (expires <= 0 || now() > signedAt.addSecs(expires) || signedAt > now().addSecs(300))
        return QStringLiteral("expired");

    // Canonical query: every item but the signature, names and values encoded, sorted.
    QList<QPair<QByteArray, QByteArray>> pairs;
    for (const auto& [name, item] : query.queryItems(QUrl::FullyDecoded))
        if (name != QLatin1String("X-Amz-Signature"))
            pairs.append({ uriEncode(name), uriEncode(item) });
    // Sorted after the encoding, because escapes can change the order of two names.
    std::sort(pairs.begin(), pairs.end());
    QByteArrayList joined;
    for (const auto& [name, item] : pairs)
        joined << name + '=' + item;
    // port() is -1 when the address names none. The host line must equal the one the client
    // signed, so the port appears only when the address has it.
    const QString hostHeader = url.port() < 0 ? url.host() : url.host() + QLatin1Char(':') + QString::number(url.port());
    // The empty line ends the header list, "host" names the one signed header, and the last part
    // is the hash of an empty body, as the opening GET has none.
    const QByteArray canonical = "GET\n" + url.path(QUrl::FullyEncoded).toUtf8() + '\n' + joined.join('&') + '\n'
        + "host:" + hostHeader.toUtf8() + "\n\nhost\n" + sha256Hex({});
    const QByteArray scope = credential.mid(1).join(QLatin1Char('/')).toUtf8();
    const QByteArray toSign = "AWS4-HMAC-SHA256\n" + amzDate.toUtf8() + '\n' + scope + '\n' + sha256Hex(canonical);
    // Each result is the key of the next step: day, region, service, closing word. Another order
    // gives another key and no signature would match.
    QByteArray key = hmacSha256("AWS4" + secretAccessKey.toUtf8(), credential[1].toUtf8());
    for (const QString& part : { credential[2], credential[3], QStringLiteral("aws4_request") })
        key = hmacSha256(key, part.toUtf8());
    if (hmacSha256(key, toSign).toHex() != value("X-Amz-Signature").toLatin1())
        return QStringLiteral("signature does not match");
    return {};
}

void StandInEventStreamPeer::accept(qsizetype index, QWebSocket* socket)
{
    // The entry is appended before the handlers are connected, because they reach it by `index`.
    // They capture the index and not a reference, since a later append may move the list's
    // elements.
    Connection connection;
    connection.query = QUrlQuery(socket->requestUrl());
    connection.rejected = checkAddress(socket->requestUrl());
    connections.append(connection);
    connect(socket, &QWebSocket::binaryMessageReceived, this,
        [this, index, socket](const QByteArray& bytes) { onBinary(index, socket, bytes); });
    whenClosed(socket, [this, index](int code) {
        connections[index].closed = true;
        connections[index].closeCode = code;
    });
    // Refused only after the handlers are in place, so that the close of a refused connection is
    // recorded as well.
    if (!connection.rejected.isEmpty())
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, connection.rejected);
}

void StandInEventStreamPeer::onBinary(qsizetype index, QWebSocket* socket, const QByteArray& bytes)
{
    Connection& connection = connections[index];
    Frame frame;
    // Gives the first header of that name, or an empty value, which fails the comparisons just as
    // a wrong one does.
    auto header = [&frame](const QByteArray& name) {
        for (const auto& [n, v] : frame.headers)
            if (n == name)
                return v;
        return QByteArray();
    };
    if (!decode(bytes, frame) || header(":message-type") != "event" || header(":event-type") != "AudioEvent"
        || header(":content-type") != "application/octet-stream") {
        connection.rejected = QStringLiteral("bad frame");
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, connection.rejected);
        return;
    }
    // Handled before the counting, so the empty frame is no audio event: a session that sends
    // nothing else never gets the script.
    if (frame.payload.isEmpty()) {
        connection.inputEnded = true;
        socket->close(QWebSocketProtocol::CloseCodeNormal);
        return;
    }
    const qint64 before = connection.pcmBytes;
    connection.pcmBytes += frame.payload.size();
    if (speech.isOn()) {
        // due() gets the byte counts before and after this chunk, and the bytes in a second of
        // 16-bit sound: 2 * 48000 = 96000, so a chunk of 9600 bytes stands for 100 ms. A rate that
        // does not parse reads as 0, and 48000 takes its place.
        const qint64 rate = connection.query.queryItemValue(QStringLiteral("sample-rate")).toLongLong();
        const bool labels
            = connection.query.queryItemValue(QStringLiteral("show-speaker-label")) == QLatin1String("true");
        for (const StandInLiveSpeech::Result& heard :
            speech.due(before, connection.pcmBytes, 2 * (rate > 0 ? rate : 48000)))
            socket->sendBinaryMessage(encode(results({ result(heard, labels) })));
    }
    // Only the first audio frame sets off the script. Speech results due for that frame have gone
    // out before it.
    if (++connection.audioEvents != 1)
        return;
    for (const Frame& scripted : script)
        socket->sendBinaryMessage(encode(scripted));
    if (dropAfterScript)
        dropSoon(socket);
}

} // namespace testserver
