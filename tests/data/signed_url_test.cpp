// Signed object reads: Google V4 signed read URLs of the upload bucket (signing, the three bucket
// URL forms, the cache, the credential from the configuration) and S3 GetObject with
// Signature V4, both checked by the stand-in server.
#include "data/net/signed_url/gcs_url_signer.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/crypto/w_aws.h"
#include "kit/crypto/w_crypto_primitives.h"
#include "kit/crypto/w_object_store_settings.h"
#include "kit/crypto/w_s3_client.h"
#include "kit/w_day_utils.h"
#include "kit/w_exception.h"
#include "server/server_test_client.h"
#include "stand_in_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QUrlQuery>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

using Json = nlohmann::ordered_json;

// An RSA key pair made once per test run, in PEM form.
struct RsaKeyPair {
    QByteArray privatePem;
    QByteArray publicPem;

    static const RsaKeyPair& shared()
    {
        // Made on first use and then kept, since generating a key is slow. One pair for the whole
        // run also means that a URL signed in one place can be verified with the public half in
        // another.
        static const RsaKeyPair pair = make();
        return pair;
    }

    static RsaKeyPair make()
    {
        // OpenSSL hands out raw pointers, so each is held with its own free function and released
        // on return.
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
        std::unique_ptr<BIO, decltype(&BIO_free)> priv(BIO_new(BIO_s_mem()), BIO_free);
        std::unique_ptr<BIO, decltype(&BIO_free)> pub(BIO_new(BIO_s_mem()), BIO_free);
        // No cipher and no passphrase are given, so the private key is written unencrypted and can
        // be read back without a password.
        PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        PEM_write_bio_PUBKEY(pub.get(), key.get());
        RsaKeyPair pair;
        char* data = nullptr;
        long size = BIO_get_mem_data(priv.get(), &data);
        // The data pointer leads into the BIO's own buffer. QByteArray copies the bytes here,
        // before the BIO is freed at the end of the function.
        pair.privatePem = QByteArray(data, size);
        size = BIO_get_mem_data(pub.get(), &data);
        pair.publicPem = QByteArray(data, size);
        return pair;
    }
};

inline bool verifyRsaSha256(const QByteArray& publicPem, const QByteArray& text, const QByteArray& signature)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(publicPem.constData(), int(publicPem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // An unreadable PEM gives a null key and counts as a failed verification, not as an error of
    // its own.
    if (!key || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    // Compared with 1 because OpenSSL returns 0 for a signature that does not match and may return
    // a negative value for other errors, which would pass as true.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               size_t(signature.size()), reinterpret_cast<const unsigned char*>(text.constData()), size_t(text.size()))
        == 1;
}

// Fixes the kit clock for one test.
class FixedClock {
public:
    // The installed function keeps a pointer to this object, so later changes of m_ms are seen
    // without installing it again. The object must therefore stay where it is and must not be
    // copied while it is in use.
    explicit FixedClock(const QDateTime& now)
        : m_ms(now.toMSecsSinceEpoch())
    {
        WDayUtils::setClockForTesting([this] { return m_ms; });
    }
    // Takes the function out before m_ms goes away.
    ~FixedClock() { WDayUtils::setClockForTesting({}); }
    // Negative seconds turn the clock back, which the expiry test uses.
    void advanceSeconds(qint64 seconds) { m_ms += seconds * 1000; }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(m_ms, Qt::UTC); }

private:
    qint64 m_ms;
};

// Given in UTC, so the date texts in the signed URLs, such as 20250601T120000Z, do not depend on
// the time zone of the machine.
const QDateTime kNow(QDate(2025, 6, 1), QTime(12, 0, 0), Qt::UTC);
const QString kBucket = QStringLiteral("zub-uploads");
const QString kEmail = QStringLiteral("reader@stand-in.iam.gserviceaccount.com");

// Restores the object-store request base after a test changed it.
struct RequestBase {
    explicit RequestBase(const QString& base) { WObjectStoreSettings::setRequestBase(base); }
    // Clears the base and does not bring back an earlier one, so two of these must not be alive at
    // the same time.
    ~RequestBase() { WObjectStoreSettings::setRequestBase(std::nullopt); }
};

SignedUrlSettings settings()
{
    SignedUrlSettings value;
    value.bucket = kBucket;
    return value;
}

QUrlQuery queryOf(const QString& url)
{
    return QUrlQuery(QUrl(url));
}

TEST(GcsUrlSigner, SignsWithTheServiceAccountKey)
{
    const GcsCredential credential { kEmail, RsaKeyPair::shared().privatePem };
    const QString host = QStringLiteral("zub-uploads.storage.googleapis.com");
    const QString url = GcsUrlSigner::sign(
        QStringLiteral("u1/source/image/a b(1).png"), credential, QStringLiteral("https"), host, kNow);

    // The query as it must appear, character for character, because it is part of the signed text.
    // The "@" of the account and the slashes of the scope are percent-encoded, and the parameters
    // stand in sorted order.
    const QByteArray query = "X-Goog-Algorithm=GOOG4-RSA-SHA256"
                             "&X-Goog-Credential=reader%40stand-in.iam.gserviceaccount.com"
                             "%2F20250601%2Fauto%2Fstorage%2Fgoog4_request"
                             "&X-Goog-Date=20250601T120000Z&X-Goog-Expires=3600&X-Goog-SignedHeaders=host";
    // The object name is one path segment here: its slashes become %2F and its space %20, while
    // the parentheses stay as they are.
    const QByteArray path = "/u1%2Fsource%2Fimage%2Fa%20b(1).png";
    const QString prefix = "https://" + host + QString::fromLatin1(path + "?" + query + "&x-goog-signature=");
    ASSERT_TRUE(url.startsWith(prefix)) << url.toStdString();
    // What follows the prefix is the signature in hex. The key has 2048 bits, so 2048 / 8 = 256
    // bytes are expected, written as 512 digits.
    const QByteArray signature = QByteArray::fromHex(url.mid(prefix.size()).toLatin1());
    EXPECT_EQ(signature.size(), 256);

    // Rebuilt here from the signing rules, not from the signer's own pieces.
    const QByteArray canonical
        = "GET\n" + path + "\n" + query + "\nhost:" + host.toUtf8() + "\n\nhost\nUNSIGNED-PAYLOAD";
    // The signed text has four lines: the algorithm, the time, the scope of day, region and
    // service, and the hash of the canonical request. The day in the scope and the time have to
    // agree.
    const QByteArray toSign = "GOOG4-RSA-SHA256\n20250601T120000Z\n20250601/auto/storage/goog4_request\n"
        + WCryptoPrimitives::sha256Hex(canonical);
    EXPECT_TRUE(verifyRsaSha256(RsaKeyPair::shared().publicPem, toSign, signature));
    // One added character must break the signature. This also shows that the helper does not
    // accept just anything.
    EXPECT_FALSE(verifyRsaSha256(RsaKeyPair::shared().publicPem, toSign + "x", signature));
}

TEST(GcsUrlSigner, RefusesAKeyThatCannotSign)
{
    // The unreadable key has to surface as the app's own exception and not as a URL with an empty
    // signature.
    EXPECT_THROW(GcsUrlSigner::sign("k", { kEmail, "not a key" }, "https", "h", kNow), WException);
}

// The service-account credential reaches the app enciphered in the remote configuration, with
// its key and IV texts stored backwards.
class SignedUrlTest : public ::testing::Test {
protected:
    // 32 characters for the key and 16 for the IV, the sizes of an AES-256 key and of one AES
    // block.
    static constexpr const char* kKey = "0123456789abcdef0123456789ABCDEF";
    static constexpr const char* kIv = "iv-of-16-bytes!!";

    SignedUrlTest()
        : clock(kNow)
    {
        config = Json::object();
        setCredential(Json { { "type", "service_account" }, { "client_email", kEmail.toStdString() },
            { "private_key", RsaKeyPair::shared().privatePem.toStdString() } }
                          .dump());
    }

    // Enciphers a credential the way the app expects to find it and replaces the one in config.
    // The text need not be valid JSON, which lets tests pass in broken credentials.
    void setCredential(const std::string& plain)
    {
        QByteArray padded = QByteArray::fromStdString(plain);
        // The padding is 1 to 16 bytes, each holding the padding's length: a text of 30 bytes gets
        // two bytes of value 2, one of 32 bytes gets sixteen of value 16. CTR mode keeps the
        // length, so these bytes are still behind the JSON after deciphering.
        const int pad = 16 - int(padded.size() % 16);
        padded.append(QByteArray(pad, char(pad)));
        config["google_bucket_credential"] = WCryptoPrimitives::aesCtr(kKey, kIv, padded).toBase64().toStdString();
        config["google_bucket_credential_salt"] = backwards(kKey);
        config["google_bucket_credential_iv"] = backwards(kIv);
    }

    static std::string backwards(std::string text)
    {
        std::reverse(text.begin(), text.end());
        return text;
    }

    UploadApis::ConfigSource mounted()
    {
        // Hands out a pointer to the fixture's own config, so a later setCredential changes what
        // is read through it. The fixture has to outlive the UploadApis that holds this function.
        return [this]() -> const Json* { return &config; };
    }

    FixedClock clock;
    Json config;
};

TEST_F(SignedUrlTest, UrlsOfOtherStoresComeBackUnchanged)
{
    // Counts how often the configuration is asked for, to show that a foreign URL is turned away
    // before the credential is needed.
    int reads = 0;
    UploadApis apis(settings(), [&]() -> const Json* {
        ++reads;
        return &config;
    });
    for (const QString url :
        { "https://example.com/u1/a.png", "https://storage.googleapis.com/other/u1/a.png", "zub-uploads", "" })
        EXPECT_EQ(apis.getSignedUrl(url), url);
    EXPECT_EQ(reads, 0) << "nothing is signed, so the credential is not even read";

    // With no bucket set, the double slash below gives an empty bucket name in the URL. It must
    // not be taken as a match for the empty setting, so the URL comes back as it was.
    UploadApis noBucket(SignedUrlSettings {}, mounted());
    EXPECT_EQ(
        noBucket.getSignedUrl("https://storage.googleapis.com//u1/a.png"), "https://storage.googleapis.com//u1/a.png");
}

TEST_F(SignedUrlTest, TheThreeBucketFormsAndAQueryNameTheSameObject)
{
    UploadApis apis(settings(), mounted());
    // Signed without the cache, as are the URLs compared with it below, so equal results come from
    // signing and not from a stored entry. They can be equal because the clock stands still and
    // this kind of RSA signature gives the same bytes for the same text.
    const QString expected
        = apis.getSignedUrl("https://zub-uploads.storage.googleapis.com/u1/source/pdf2/doc.pdf", false);
    EXPECT_TRUE(expected.startsWith("https://zub-uploads.storage.googleapis.com/u1%2Fsource%2Fpdf2%2Fdoc.pdf?"))
        << expected.toStdString();
    for (const QString url : {
             "https://storage.googleapis.com/zub-uploads/u1/source/pdf2/doc.pdf",
             "https://storage.cloud.google.com/zub-uploads/u1/source/pdf2/doc.pdf",
             "https://zub-uploads.storage.googleapis.com/u1/source/pdf2/doc.pdf?alt=media&x=1",
         }) {
        // The key is returned in plain form, with its slashes and without the query.
        EXPECT_EQ(apis.objectKeyOf(url), "u1/source/pdf2/doc.pdf") << url.toStdString();
        EXPECT_EQ(apis.getSignedUrl(url, false), expected) << url.toStdString();
    }
    const QUrlQuery query = queryOf(expected);
    EXPECT_EQ(query.queryItemValue("X-Goog-Expires"), "3600");
    EXPECT_EQ(query.queryItemValue("X-Goog-SignedHeaders"), "host");
    EXPECT_EQ(query.queryItemValue("X-Goog-Date"), "20250601T120000Z");
}

TEST_F(SignedUrlTest, CachedUrlsAreReusedUntilTheyNearExpiry)
{
    UploadApis apis(settings(), mounted());
    const QString url = "https://storage.googleapis.com/zub-uploads/u1/a.png";
    const QString first = apis.getSignedUrl(url);
    // One second before the limit: the entry is reused for less than 3000 s, so a URL handed out
    // still has more than 600 of its 3600 s left.
    clock.advanceSeconds(2999);
    EXPECT_EQ(apis.getSignedUrl(url), first);
    EXPECT_NE(apis.getSignedUrl(url, false), first) << "without the cache the URL is signed now";
    EXPECT_EQ(apis.getSignedUrl(url), first) << "and the cache is not refilled";

    // Valid for 3600 s: an entry close to expiry is signed again.
    clock.advanceSeconds(1);
    const QString renewed = apis.getSignedUrl(url);
    // 2999 + 1 = 3000 s after 12:00:00 is 12:50:00, which shows that the URL was signed at this
    // moment.
    EXPECT_EQ(queryOf(renewed).queryItemValue("X-Goog-Date"), "20250601T125000Z");
    clock.advanceSeconds(60);
    // The renewed URL took the old one's place in the cache and has its own period of reuse.
    EXPECT_EQ(apis.getSignedUrl(url), renewed);
}

TEST_F(SignedUrlTest, NoUsableCredentialFailsAndIsTriedAgainLater)
{
    // Captured by reference, so the test can change what the same UploadApis finds as its
    // configuration. Null stands for no configuration.
    const Json* source = nullptr;
    UploadApis apis(settings(), [&] { return source; });
    const QString url = "https://storage.googleapis.com/zub-uploads/u1/a.png";
    EXPECT_THROW(apis.getSignedUrl(url), WException) << "no configuration holder is mounted";

    Json broken = config;
    // Five characters cannot be an IV of 16 bytes, so deciphering fails before there is any JSON
    // to read.
    broken["google_bucket_credential_iv"] = "short";
    source = &broken;
    EXPECT_THROW(apis.getSignedUrl(url), WException) << "the credential cannot be deciphered";

    // Nothing failed was kept: the next signing reads the configuration again.
    source = &config;
    const QString signedUrl = apis.getSignedUrl(url);
    EXPECT_TRUE(signedUrl.contains("X-Goog-Credential=reader%40stand-in")) << signedUrl.toStdString();
}

TEST_F(SignedUrlTest, ACredentialWithoutPrivateKeyCannotSign)
{
    // Deciphers and parses well but has no "private_key", so the failure comes from the missing
    // entry.
    setCredential(R"({"client_email": "reader@example.test"})");
    UploadApis apis(settings(), mounted());
    const QString url = "https://storage.googleapis.com/zub-uploads/u1/a.png";
    EXPECT_THROW(apis.getSignedUrl(url), WException);
    setCredential("not json");
    // A second instance, so that nothing the first one may have read takes part. This text
    // deciphers but is not JSON, and the parse failure too must arrive as a WException.
    UploadApis other(settings(), mounted());
    EXPECT_THROW(other.getSignedUrl(url), WException);
}

TEST_F(SignedUrlTest, TheStandInServerAcceptsTheSignedUrl)
{
    testserver::StandInServer server;
    ASSERT_TRUE(server.start());
    // The server has its own clock, set 600 s after the signing time and so well within the 3600 s
    // of validity.
    server.setClock([] { return kNow.addSecs(600); });
    // The server gets just the public half, which is enough to verify.
    server.setGoogleSigningKey(RsaKeyPair::shared().publicPem);
    const QString key = "u1/source/image/a b(1)!.png";
    server.putObject(key, "PNG-BYTES", "image/png");

    // Set before the signing, because the signed URL then starts with the server's address and not
    // with the bucket's host. It is declared after the server and so is cleared before the server
    // goes away.
    const RequestBase base(server.baseUrl());
    UploadApis apis(settings(), mounted());
    const QString signedUrl = apis.getSignedUrl("https://storage.googleapis.com/zub-uploads/" + key);
    ASSERT_TRUE(signedUrl.startsWith(server.baseUrl() + "/u1%2Fsource%2Fimage%2Fa%20b(1)!.png?"))
        << signedUrl.toStdString();
    // fromEncoded takes the text as already percent-encoded. Encoding it again would change the
    // path and break the signature.
    const auto got = servertest::call("GET", QUrl::fromEncoded(signedUrl.toUtf8()));
    EXPECT_EQ(got.status, 200) << got.body.toStdString();
    EXPECT_EQ(got.body, "PNG-BYTES");

    // The stand-in's own URLs name the bucket by its request base.
    EXPECT_EQ(
        apis.getSignedUrl(server.baseUrl() + "/u1/x.png", false).section('?', 0, 0), server.baseUrl() + "/u1%2Fx.png");

    // Signed long ago: expired.
    clock.advanceSeconds(-3601 - 600);
    // The clock now stands 4201 s before noon, at 10:49:59, so the URL expires at 11:49:59 while
    // the server's clock shows 12:10:00. The cache has to be passed over, since it still holds the
    // valid URL signed for this object above.
    const auto late
        = servertest::call("GET", QUrl::fromEncoded(apis.getSignedUrl(server.baseUrl() + "/" + key, false).toUtf8()));
    EXPECT_EQ(late.status, 400);
}

class S3ReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assert in SetUp keeps the test body from running, so no test goes on without a
        // server. The address used below exists only once the server has started.
        ASSERT_TRUE(server.start());
        server.setClock([] { return kNow; });
        server.setAwsCredentials("AKIDSTANDIN", "secret/key+1", "us-west-2");
        // Held by pointer because it can be made only after the start. As a member declared after
        // the server it is destroyed first, which clears the base while the server still exists.
        base = std::make_unique<RequestBase>(server.baseUrl());
    }

    // Hands the failure back as a value, so the caller can rethrow it and look at its message.
    std::exception_ptr failureOfRead(const WAws& account, const QString& key)
    {
        return testsupport::awaitFailure(WS3Client::getObject(account, key));
    }

    // Signing and checking both use kNow, so the date in the signature agrees with the server's.
    FixedClock clock { kNow };
    testserver::StandInServer server;
    std::unique_ptr<RequestBase> base;
    // Region, key id and secret match what SetUp gives the server; the failure cases below change
    // one of them at a time.
    const WAws account { "us-west-2", "AKIDSTANDIN", "secret/key+1", "zub-media" };
};

TEST_F(S3ReadTest, GetObjectCarriesASignatureTheStoreAccepts)
{
    const QString key = "u1/source/audio/a b(1).m4a";
    server.putObject(key, "AUDIO");
    EXPECT_EQ(testsupport::await(WS3Client::getObject(account, key)), "AUDIO");
    // The log is searched by the plain key, not by its percent-encoded form.
    const auto request = server.last("/" + key, "GET");
    EXPECT_TRUE(request.header("authorization").startsWith("AWS4-HMAC-SHA256 Credential=AKIDSTANDIN/20250601/"));
    // The header may name the key id, but the secret serves only to compute the signature and must
    // not be sent.
    EXPECT_FALSE(request.header("authorization").contains("secret"));
}

TEST_F(S3ReadTest, FailuresReachTheCaller)
{
    // This object exists, so the two cases with wrong credentials cannot fail merely because it is
    // missing.
    server.putObject("u1/a", "A");
    struct Case {
        const char* name;
        WAws account;
        QString key;
        QString message;
    };
    const Case cases[] = {
        { "missing object", account, "u1/none", "S3 GetObject failed: NoSuchKey" },
        { "wrong secret", WAws("us-west-2", "AKIDSTANDIN", "other", "zub-media"), "u1/a",
            "S3 GetObject failed: SignatureDoesNotMatch" },
        { "unknown key id", WAws("us-west-2", "AKIDOTHER", "secret/key+1", "zub-media"), "u1/a",
            "S3 GetObject failed: InvalidAccessKeyId" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::exception_ptr failure = failureOfRead(c.account, c.key);
        // A read that succeeded would leave nothing to rethrow, so the test stops here.
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const WException& error) {
            // The message ends in the store's own error code, which tells the three cases apart.
            // An exception of another type is not caught here and fails the test.
            EXPECT_EQ(error.message, c.message);
        }
    }
}

} // namespace
