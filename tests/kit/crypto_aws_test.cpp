// S3 accounts: endpoints, object keys of stored URLs, and the Signature V4 building blocks
// checked against the example that AWS publishes for GetObject.
#include "kit/crypto/w_aws.h"
#include "kit/crypto/w_aws_signer.h"
#include "kit/crypto/w_crypto_primitives.h"
#include "kit/crypto/w_object_store_settings.h"
#include "kit/crypto/w_s3_client.h"

#include <gtest/gtest.h>

namespace {

const WAws kAccount(
    QStringLiteral("us-west-2"), QStringLiteral("AKIDTEST"), QStringLiteral("secret"), QStringLiteral("zub-media"));

TEST(CryptoAws, Endpoints)
{
    EXPECT_EQ(kAccount.endpoint(), "https://zub-media.s3.us-west-2.amazonaws.com");
    EXPECT_EQ(kAccount.s3Endpoint(), "s3://zub-media");
}

TEST(CryptoAws, ObjectKeyOfAStoredUrl)
{
    struct Case {
        QString url;
        QString key;
    };
    const Case cases[] = {
        { "s3://zub-media/u1/source/audio/a.m4a", "u1/source/audio/a.m4a" },
        { "https://zub-media.s3.us-west-2.amazonaws.com/u1/a b.m4a", "u1/a b.m4a" },
        { "/u1/a.m4a", "u1/a.m4a" },
        { "u1/a.m4a", "u1/a.m4a" },
        // Another bucket or host is left as it is.
        { "s3://other/u1/a.m4a", "s3://other/u1/a.m4a" },
        { "https://example.com/u1/a.m4a", "https://example.com/u1/a.m4a" },
        // Only one leading "/" goes.
        { "s3://zub-media//u1", "/u1" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(kAccount.getObjectKey(c.url), c.key) << c.url.toStdString();
}

TEST(CryptoAws, SignatureMatchesThePublishedGetObjectExample)
{
    const WAws account(QStringLiteral("us-east-1"), QStringLiteral("AKIAIOSFODNN7EXAMPLE"),
        QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"), QStringLiteral("examplebucket"));
    const QByteArray emptyHash = WCryptoPrimitives::sha256Hex({});
    const QByteArray canonical
        = WAwsSigner::canonicalRequest("GET", QUrl(QStringLiteral("https://examplebucket.s3.amazonaws.com/test.txt")),
            { { "Host", "examplebucket.s3.amazonaws.com" }, { "Range", "bytes=0-9" },
                { "x-amz-content-sha256", emptyHash }, { "x-amz-date", "20130524T000000Z" } },
            emptyHash);
    EXPECT_EQ(canonical,
        "GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
        "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
        "x-amz-date:20130524T000000Z\n\nhost;range;x-amz-content-sha256;x-amz-date\n"
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const QByteArray toSign = "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
        + WCryptoPrimitives::sha256Hex(canonical);
    const QByteArray key = WAwsSigner::signingKey(account.secretAccessKey(), "20130524", "us-east-1", "s3");
    EXPECT_EQ(WCryptoPrimitives::hmacSha256(key, toSign).toHex(),
        "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
}

TEST(CryptoAws, SignedHeadersNameTheAccountAndTheHostUsed)
{
    const QUrl url(QStringLiteral("http://127.0.0.1:8080/u1/a%20b.m4a"));
    const auto headers = WAwsSigner::sign(kAccount, "GET", url, QDateTime(QDate(2025, 6, 1), QTime(12, 0, 5), Qt::UTC));
    auto value = [&headers](const QByteArray& name) {
        for (const auto& [key, v] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        }
        return QByteArray();
    };
    EXPECT_EQ(value("host"), "127.0.0.1:8080");
    EXPECT_EQ(value("x-amz-date"), "20250601T120005Z");
    EXPECT_EQ(value("x-amz-content-sha256"), WCryptoPrimitives::sha256Hex({}));
    const QByteArray authorization = value("authorization");
    EXPECT_TRUE(authorization.startsWith("AWS4-HMAC-SHA256 Credential=AKIDTEST/20250601/us-west-2/s3/aws4_request, "
                                         "SignedHeaders=host;x-amz-content-sha256;x-amz-date, Signature="))
        << authorization.toStdString();
    EXPECT_FALSE(authorization.contains("secret"));
}

TEST(CryptoAws, ObjectUrlFollowsTheRequestBase)
{
    const QString key = QStringLiteral("u1/source/a b(1).m4a");
    WObjectStoreSettings::setRequestBase(QString());
    EXPECT_EQ(WS3Client::objectUrl(kAccount, key).toString(QUrl::FullyEncoded),
        "https://zub-media.s3.us-west-2.amazonaws.com/u1/source/a%20b%281%29.m4a");
    WObjectStoreSettings::setRequestBase(QStringLiteral("http://127.0.0.1:9000/"));
    EXPECT_EQ(WS3Client::objectUrl(kAccount, key).toString(QUrl::FullyEncoded),
        "http://127.0.0.1:9000/u1/source/a%20b%281%29.m4a");
    WObjectStoreSettings::setRequestBase(std::nullopt);
}

} // namespace
