// Deciphering configured credentials and the share identifiers of public links.
#include "kit/crypto/w_crypto_primitives.h"
#include "kit/crypto/w_crypto_utils.h"
#include "kit/w_exception.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

QString fixturePath(const QString& name)
{
    return qEnvironmentVariable("OSTREL_FIXTURES") + QStringLiteral("/crypto/") + name;
}

nlohmann::ordered_json readFixture()
{
    QFile file(fixturePath(QStringLiteral("aes_ctr_fixture.json")));
    if (!file.open(QIODevice::ReadOnly))
        return nlohmann::ordered_json::array();
    return nlohmann::ordered_json::parse(file.readAll().toStdString());
}

QString text(const nlohmann::ordered_json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

// Enciphers raw bytes the way the server does (AES-CTR is its own inverse).
QString encipher(const QByteArray& plain, const QByteArray& key, const QByteArray& iv)
{
    return QString::fromLatin1(WCryptoPrimitives::aesCtr(key, iv, plain).toBase64());
}

QByteArray pkcs7(QByteArray data)
{
    const int pad = 16 - int(data.size() % 16);
    return data.append(QByteArray(pad, char(pad)));
}

const WCryptoUtils& crypto()
{
    return WCryptoUtils::instance();
}

TEST(CryptoDecrypt, DecipheringTextsMadeByTheOpensslTool)
{
    const auto fixture = readFixture();
    ASSERT_EQ(fixture.size(), 3u) << "missing " << fixturePath("aes_ctr_fixture.json").toStdString();
    for (const auto& entry : fixture) {
        SCOPED_TRACE(entry.at("cipher").get<std::string>());
        EXPECT_EQ(crypto().decrypt(text(entry["ciphertext"]), text(entry["key"]), text(entry["iv"])),
            text(entry["plaintext"]));
    }
}

TEST(CryptoDecrypt, AWrongIvGivesOtherTextOrFails)
{
    const auto entry = readFixture().at(0);
    try {
        const QString other = crypto().decrypt(text(entry["ciphertext"]), text(entry["key"]), "IV-FOR-THE-TESTS");
        EXPECT_NE(other, text(entry["plaintext"]));
    } catch (const WException& error) {
        EXPECT_EQ(error.message, "the deciphered text has invalid PKCS#7 padding");
    }
}

TEST(CryptoDecrypt, RefusesBadInput)
{
    const QByteArray key = "0123456789abcdef0123456789abcdef";
    const QByteArray iv = "fedcba9876543210";
    const QString good = encipher(pkcs7("secret"), key, iv);
    struct Case {
        const char* name;
        QString ciphertext;
        QString key;
        QString iv;
        const char* message;
    };
    const Case cases[] = {
        { "not base64", "not base64!", key, iv, "the ciphertext is not valid base64" },
        { "key of 15 bytes", good, key.left(15), iv, "the AES key must be 16, 24 or 32 bytes" },
        { "key of 33 bytes", good, key + "x", iv, "the AES key must be 16, 24 or 32 bytes" },
        { "IV of 15 bytes", good, key, iv.left(15), "the AES IV must be 16 bytes" },
        { "no padding", encipher("sixteen bytes!!\x00", key, iv), key, iv,
            "the deciphered text has invalid PKCS#7 padding" },
        { "padding longer than a block", encipher(QByteArray(32, '\x11'), key, iv), key, iv,
            "the deciphered text has invalid PKCS#7 padding" },
        { "uneven padding bytes", encipher("fifteen bytes!\x01\x02", key, iv), key, iv,
            "the deciphered text has invalid PKCS#7 padding" },
        { "empty", "", key, iv, "the deciphered text has invalid PKCS#7 padding" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            crypto().decrypt(c.ciphertext, c.key, c.iv);
            ADD_FAILURE() << "no error";
        } catch (const WException& error) {
            EXPECT_EQ(error.type, "error");
            EXPECT_EQ(error.message, c.message);
        }
    }
    EXPECT_EQ(crypto().decrypt(good, key, iv), "secret");
}

// Only whole blocks can carry padding: 17 bytes whose last deciphers to 0x01 look padded but are not.
TEST(CryptoDecrypt, RefusesLengthsThatAreNotWholeBlocks)
{
    const QByteArray key = "0123456789abcdef0123456789abcdef";
    const QByteArray iv = "fedcba9876543210";
    EXPECT_THROW(crypto().decrypt(encipher(QByteArray(16, 'a') + '\x01', key, iv), key, iv), WException);
    for (int length = 1; length <= 31; ++length) {
        if (length == 16)
            continue;
        SCOPED_TRACE(length);
        // Every byte 0x01, so the last one always looks like valid padding.
        const QString ciphertext = encipher(QByteArray(length, '\x01'), key, iv);
        try {
            crypto().decrypt(ciphertext, key, iv);
            ADD_FAILURE() << "no error";
        } catch (const WException& error) {
            EXPECT_EQ(error.message, "the deciphered text has invalid PKCS#7 padding");
        }
    }
}

TEST(CryptoDecrypt, MalformedUtf8BecomesReplacementCharacters)
{
    const QByteArray key = "0123456789abcdef";
    const QByteArray iv = "fedcba9876543210";
    EXPECT_EQ(crypto().decrypt(encipher(pkcs7("a\xff"
                                              "b"),
                                   key, iv),
                  key, iv),
        QString::fromUtf8("a\uFFFDb"));
}

// The identifiers of ids from 0 to 2^32 - 1.
const QRegularExpression kShareId(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
const QRegularExpression kNoteShareId(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{8}$"));

TEST(CryptoShareIds, HaveTheirPatternAndTellIdsApart)
{
    const qint64 samples[] = { 0, 1, 2, 15, 16, 255, 4096, 65535, 65536, 123456789, 2147483647, 4294967295LL };
    QSet<QString> pairs;
    QSet<QString> singles;
    for (qint64 first : samples) {
        const QString note = crypto().wEncode2(first);
        EXPECT_TRUE(kNoteShareId.match(note).hasMatch()) << note.toStdString();
        EXPECT_EQ(note, crypto().wEncode2(first));
        singles.insert(note);
        for (qint64 second : samples) {
            const QString id = crypto().wEncode(first, second);
            EXPECT_TRUE(kShareId.match(id).hasMatch()) << id.toStdString();
            EXPECT_EQ(id, crypto().wEncode(first, second));
            pairs.insert(id);
        }
    }
    const qsizetype count = std::size(samples);
    EXPECT_EQ(singles.size(), count);
    EXPECT_EQ(pairs.size(), count * count);
}

TEST(CryptoShareIds, StayTheSameAcrossReleases)
{
    // Published links carry these identifiers: the mixing order must never change.
    EXPECT_EQ(crypto().wEncode(1, 2), "3c880000-3ca1-0000-0001-596c0002bf79");
    EXPECT_EQ(crypto().wEncode2(0x12345678), "75431234-56782777");
}

TEST(CryptoShareIds, AMissingIdKeepsItsMinusSign)
{
    // "-1" is padded to "000000-1" like any other id.
    EXPECT_EQ(crypto().wEncode(-1, 42), "3c550000-4099-0000-00-1-8d52002ab181");
    EXPECT_EQ(crypto().wEncode2(-1), "3c550000-00-18d52");
}

} // namespace

// The published SHA-256 test vectors (FIPS 180-2) and a text beyond ASCII, as the analytics id and
// the storage signatures hash them.
TEST(CryptoDigest, Sha256MatchesThePublishedVectors)
{
    const struct {
        QByteArray input;
        QByteArray hex;
    } cases[] = {
        { QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(WCryptoPrimitives::sha256Hex(entry.input), entry.hex) << entry.input.left(60).constData();
        EXPECT_EQ(WCryptoPrimitives::sha256(entry.input), QByteArray::fromHex(entry.hex));
    }
    EXPECT_EQ(WCryptoPrimitives::sha256Hex(QStringLiteral("grüße").toUtf8()),
        "8285d1ad84c6b6e475d3b50dbf90389c8c7a07a278d9ae46d5698cbe872e3834");
}
