// Signed object reads. The requests are signed here independently of the server's checker:
// RSA through OpenSSL, HMAC and SHA-256 through Qt.
#include "server_test_client.h"
#include "stand_in_server.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

using namespace testserver;
using servertest::call;

namespace {

// The server's clock is set to this same instant, so the age of a signature is exact: signing at
// kNow.addSecs(-60) makes it 60 seconds old on every run.
const QDateTime kNow(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);

QByteArray hex256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// Noon on 1 June 2025 becomes "20250601T120000Z". The signers below take its first eight
// characters as the date of the credential scope, so the date must stay in front.
QByteArray basicTime(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

// An RSA key pair in PEM form, and signing with it.
struct RsaKey {
    // Generates a fresh 2048-bit pair and writes both halves to memory BIOs. The private PEM is
    // unencrypted because no cipher or passphrase is passed.
    RsaKey()
        : key(EVP_RSA_gen(2048), EVP_PKEY_free)
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> priv(BIO_new(BIO_s_mem()), BIO_free),
            pub(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        PEM_write_bio_PUBKEY(pub.get(), key.get());
        char* data = nullptr;
        long size = BIO_get_mem_data(priv.get(), &data);
        // BIO_get_mem_data only points into the BIO's own buffer, so the bytes are copied here,
        // before the BIOs are freed at the end of the constructor.
        privatePem = QByteArray(data, size);
        size = BIO_get_mem_data(pub.get(), &data);
        publicPem = QByteArray(data, size);
    }

    QByteArray sign(const QByteArray& text) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        size_t size = 0;
        EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get());
        // With a null buffer this call only reports the largest possible signature size. The
        // second call fills the buffer and sets size to the length written, which is why the
        // result is cut to it.
        EVP_DigestSign(
            ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(text.constData()), text.size());
        QByteArray signature(int(size), '\0');
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
            reinterpret_cast<const unsigned char*>(text.constData()), text.size());
        return signature.left(int(size));
    }

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key;
    QByteArray privatePem;
    QByteArray publicPem;
};

// The function-local static creates the pair on first use and shares it afterwards, so the slow
// RSA generation is not repeated for each signature and the server's PEM matches the signing key.
const RsaKey& signer()
{
    static const RsaKey key;
    return key;
}

class ServerSigningTest : public ::testing::Test {
protected:
    // The server has to be started first, because the port it listens on becomes part of the
    // signed host. The object key holds both a space and slashes, so the tests also cover path
    // escaping.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.setClock([] { return kNow; });
        server.putObject("u1/source/audio/a b.m4a", "AUDIO");
    }

    // This must match the Host header that the network manager derives from the URL, port
    // included, because both schemes sign it.
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(server.port()); }

    // A V4 signed read URL of `signedKey` that asks for `requestedKey`.
    QUrl googleUrl(const QString& signedKey, const QString& requestedKey, const QDateTime& at, const RsaKey& key)
    {
        const QByteArray date = basicTime(at);
        const QByteArray scope = date.left(8) + "/auto/storage/goog4_request";
        // The parameters stand in sorted order, as the canonical request needs. The same bytes go
        // into the signed text and the final URL, so the two can't drift apart. Escaping the
        // credential turns its slashes into %2F.
        const QByteArray query = "X-Goog-Algorithm=GOOG4-RSA-SHA256&X-Goog-Credential="
            + QUrl::toPercentEncoding("reader@stand-in.iam.gserviceaccount.com/" + scope) + "&X-Goog-Date=" + date
            + "&X-Goog-Expires=3600&X-Goog-SignedHeaders=host";
        // Slashes in the key are escaped too, giving "u1%2Fsource%2Faudio%2Fa%20b.m4a". The empty
        // line after the host closes the header block, and UNSIGNED-PAYLOAD stands where a body
        // hash would go.
        const QByteArray canonical = "GET\n/" + QUrl::toPercentEncoding(signedKey) + "\n" + query + "\nhost:" + host()
            + "\n\nhost\nUNSIGNED-PAYLOAD";
        const QByteArray toSign = "GOOG4-RSA-SHA256\n" + date + "\n" + scope + "\n" + hex256(canonical);
        // The signature is appended last because it can't be part of the text it signs. Passing a
        // requestedKey that differs from signedKey gives a well-formed URL whose signature belongs
        // to another path.
        return QUrl::fromEncoded(server.baseUrl().toUtf8() + "/" + QUrl::toPercentEncoding(requestedKey) + "?" + query
            + "&x-goog-signature=" + key.sign(toSign).toHex());
    }

    // An AWS V4 signed GET of an object key, as headers.
    QList<QPair<QByteArray, QByteArray>> awsHeaders(
        const QString& objectKey, const QByteArray& keyId, const QByteArray& secret, const QDateTime& at)
    {
        const QByteArray date = basicTime(at);
        // The GET carries no body, so the payload hash is that of empty input.
        const QByteArray payload = hex256("");
        const QByteArray scope = date.left(8) + "/us-west-2/s3/aws4_request";
        const QByteArray signedHeaders = "host;x-amz-content-sha256;x-amz-date";
        // Here slashes stay literal, unlike in googleUrl. The empty line after the path is the
        // empty query string, and the headers follow in the same order as signedHeaders names
        // them.
        const QByteArray canonical = "GET\n/" + QUrl::toPercentEncoding(objectKey, "/") + "\n\nhost:" + host()
            + "\nx-amz-content-sha256:" + payload + "\nx-amz-date:" + date + "\n\n" + signedHeaders + "\n" + payload;
        const QByteArray toSign = "AWS4-HMAC-SHA256\n" + date + "\n" + scope + "\n" + hex256(canonical);
        auto hmac = [](const QByteArray& k, const QByteArray& d) {
            // Qt takes the message before the key, so the arguments are swapped to let the chain
            // below read key first.
            return QMessageAuthenticationCode::hash(d, k, QCryptographicHash::Sha256);
        };
        // Each HMAC result is the key for the next step. The steps use the same date, region,
        // service and terminator as the scope; changing one without the other breaks the
        // signature.
        const QByteArray signingKey
            = hmac(hmac(hmac(hmac("AWS4" + secret, date.left(8)), "us-west-2"), "s3"), "aws4_request");
        // Host is signed but not returned, since the network manager sends that header itself.
        return { { "x-amz-date", date }, { "x-amz-content-sha256", payload },
            { "Authorization",
                "AWS4-HMAC-SHA256 Credential=" + keyId + "/" + scope + ", SignedHeaders=" + signedHeaders
                    + ", Signature=" + hmac(signingKey, toSign).toHex() } };
    }

    StandInServer server;
};

QByteArray errorCode(const servertest::HttpResult& result)
{
    // A missing opening tag gives -1 + 6 = 5, which the check below catches as less than 6. For
    // "<Code>AB</Code>" from is 6 and to is 8, so two characters are returned.
    const qsizetype from = result.body.indexOf("<Code>") + 6, to = result.body.indexOf("</Code>");
    return from < 6 || to < from ? QByteArray() : result.body.mid(from, to - from);
}

TEST_F(ServerSigningTest, GoogleSignedUrlsAreChecked)
{
    server.setGoogleSigningKey(signer().publicPem);
    const QString key = "u1/source/audio/a b.m4a";
    const auto good = call("GET", googleUrl(key, key, kNow.addSecs(-60), signer()));
    EXPECT_EQ(good.status, 200) << good.body.toStdString();
    EXPECT_EQ(good.body.toStdString(), "AUDIO");
    // The object is found by its decoded path, while the raw path still shows the escaped slashes
    // that were signed.
    EXPECT_TRUE(server.last("/u1/source/audio/a b.m4a").rawPath.contains("%2F"));

    struct Case {
        const char* name;
        QUrl url;
        int status;
        QByteArray code;
    };
    // A second valid pair that the server is never given, so its signatures are well formed but
    // don't verify.
    const RsaKey other;
    // The expired URL is 3601 seconds old against a lifetime of 3600, one second too late. The
    // last case is signed correctly for a key with no object, so it gets past the signature check
    // and fails on the lookup.
    const Case cases[] = {
        { "another object", googleUrl(key, "u1/other", kNow, signer()), 403, "SignatureDoesNotMatch" },
        { "another key", googleUrl(key, key, kNow, other), 403, "SignatureDoesNotMatch" },
        { "expired", googleUrl(key, key, kNow.addSecs(-3601), signer()), 400, "ExpiredToken" },
        { "no such object", googleUrl("u1/none", "u1/none", kNow, signer()), 404, "NoSuchKey" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = call("GET", c.url);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(errorCode(got), c.code);
    }

    // The signer's private key checks as well as its public key.
    server.setGoogleSigningKey(signer().privatePem);
    EXPECT_EQ(call("GET", googleUrl(key, key, kNow, signer())).status, 200);
}

TEST_F(ServerSigningTest, AwsSignedRequestsAreChecked)
{
    server.setAwsCredentials("AKIDSTANDIN", "secret/key+1");
    const QString key = "u1/source/audio/a b.m4a";
    // Slashes are left unescaped to match the canonical path that awsHeaders signs.
    const QUrl url = QUrl::fromEncoded(server.baseUrl().toUtf8() + "/" + QUrl::toPercentEncoding(key, "/"));
    const auto good = call("GET", url, {}, awsHeaders(key, "AKIDSTANDIN", "secret/key+1", kNow));
    EXPECT_EQ(good.status, 200) << good.body.toStdString();
    EXPECT_EQ(good.body.toStdString(), "AUDIO");

    struct Case {
        const char* name;
        QList<QPair<QByteArray, QByteArray>> headers;
        int status;
        QByteArray code;
    };
    // Each case changes one argument of the accepted call. The skewed one is signed at 11:00 on
    // the same day, so its scope date stays 20250601 and just the time is off.
    const Case cases[] = {
        { "wrong secret", awsHeaders(key, "AKIDSTANDIN", "other", kNow), 403, "SignatureDoesNotMatch" },
        { "unknown key id", awsHeaders(key, "AKIDOTHER", "secret/key+1", kNow), 403, "InvalidAccessKeyId" },
        { "signed for another object", awsHeaders("u1/x", "AKIDSTANDIN", "secret/key+1", kNow), 403,
            "SignatureDoesNotMatch" },
        { "clock skew", awsHeaders(key, "AKIDSTANDIN", "secret/key+1", kNow.addSecs(-3600)), 403,
            "RequestTimeTooSkewed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = call("GET", url, {}, c.headers);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(errorCode(got), c.code);
    }
    // The headers are signed for the very key requested, so the error comes from the missing
    // object and not from a signature mismatch.
    const auto missing = call(
        "GET", QUrl(server.baseUrl() + "/u1/none"), {}, awsHeaders("u1/none", "AKIDSTANDIN", "secret/key+1", kNow));
    EXPECT_EQ(errorCode(missing), "NoSuchKey");
}

} // namespace
