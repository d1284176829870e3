/*
 * Signs requests with AWS Signature Version 4, either as headers to send along (sign) or as a URL
 * that carries its own signature (presign). Both follow one path: format the given time in UTC,
 * build the scope, hash the canonical request into the text to sign, and run HMAC over it with a
 * key derived from the secret. Nothing is kept between calls, and the caller supplies the time, so
 * equal input gives equal output.
 */
#include "kit/crypto/w_aws_signer.h"

#include "kit/crypto/w_crypto_primitives.h"
#include "kit/crypto/w_object_store_settings.h"

#include <QUrlQuery>

#include <algorithm>

namespace {

// RFC 3986 unreserved characters stay; everything else is %XX.
QByteArray uriEncode(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

QByteArray canonicalQuery(const QUrl& url)
{
    QList<QPair<QByteArray, QByteArray>> pairs;
    // Decoding first avoids encoding twice: "%20" becomes a space and then "%20" again, not
    // "%2520".
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        pairs.append({ uriEncode(name), uriEncode(value) });
    // Sorted after encoding, by name and then by value, so the order of parameters in the URL
    // doesn't matter: "b=2&a=x%20y" gives "a=x%20y&b=2".
    std::sort(pairs.begin(), pairs.end());
    QByteArrayList joined;
    for (const auto& [name, value] : pairs)
        joined << name + '=' + value;
    return joined.join('&');
}

} // namespace

QByteArray WAwsSigner::canonicalRequest(
    const QByteArray& method, const QUrl& url, const Headers& signedHeaders, const QByteArray& payloadHash)
{
    QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    if (path.isEmpty())
        path = "/";
    Headers headers = signedHeaders;
    for (auto& [name, value] : headers) {
        name = name.toLower();
        value = value.simplified();
    }
    // Names are lower-cased before this sort because the order must be that of the lower-case
    // names; the header lines and the name list below both follow it.
    std::sort(headers.begin(), headers.end());
    QByteArray canonicalHeaders;
    QByteArrayList names;
    for (const auto& [name, value] : headers) {
        canonicalHeaders += name + ':' + value + '\n';
        names << name;
    }
    // Each header line already ends in a newline, so the one added after canonicalHeaders produces
    // the blank line the format requires before the name list.
    return method + '\n' + path + '\n' + canonicalQuery(url) + '\n' + canonicalHeaders + '\n' + names.join(';') + '\n'
        + payloadHash;
}

QByteArray WAwsSigner::signingKey(
    const QString& secretAccessKey, const QByteArray& date, const QByteArray& region, const QByteArray& service)
{
    // Each HMAC result is the key of the next step, so the final key is bound to one day, region
    // and service, and the order of the steps can't change.
    QByteArray key = WCryptoPrimitives::hmacSha256("AWS4" + secretAccessKey.toUtf8(), date);
    key = WCryptoPrimitives::hmacSha256(key, region);
    key = WCryptoPrimitives::hmacSha256(key, service);
    return WCryptoPrimitives::hmacSha256(key, "aws4_request");
}

WAwsSigner::Headers WAwsSigner::sign(
    const WAws& account, const QByteArray& method, const QUrl& url, const QDateTime& now, const QByteArray& service)
{
    const QByteArray amzDate = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    // The first eight characters are the yyyyMMdd part. Cutting it from amzDate, not formatting
    // the time again, keeps the scope's day equal to that of the timestamp.
    const QByteArray date = amzDate.left(8);
    const QByteArray region = account.region().toUtf8();
    // This is the hash of an empty payload, so the headers fit a request sent without a body.
    const QByteArray payloadHash = WCryptoPrimitives::sha256Hex({});
    const Headers signedHeaders = {
        { "host", WObjectStoreSettings::hostOf(url).toUtf8() },
        { "x-amz-content-sha256", payloadHash },
        { "x-amz-date", amzDate },
    };
    // The same scope goes into the text to sign and into the Credential field, and its parts must
    // match those given to signingKey.
    const QByteArray scope = date + '/' + region + '/' + service + "/aws4_request";
    const QByteArray toSign = "AWS4-HMAC-SHA256\n" + amzDate + '\n' + scope + '\n'
        + WCryptoPrimitives::sha256Hex(canonicalRequest(method, url, signedHeaders, payloadHash));
    const QByteArray signature
        = WCryptoPrimitives::hmacSha256(signingKey(account.secretAccessKey(), date, region, service), toSign).toHex();
    Headers headers = {
        { "Host", signedHeaders[0].second },
        { "x-amz-content-sha256", payloadHash },
        { "x-amz-date", amzDate },
    };
    // The SignedHeaders list is written out by hand and must equal the sorted lower-case names in
    // signedHeaders; a header added there has to be added here and to the returned headers as
    // well.
    headers.append({ "Authorization",
        "AWS4-HMAC-SHA256 Credential=" + account.accessKeyId().toUtf8() + '/' + scope
            + ", SignedHeaders=host;x-amz-content-sha256;x-amz-date, Signature=" + signature });
    return headers;
}

QUrl WAwsSigner::presign(const WAws& account, const QByteArray& method, const QUrl& url, const QDateTime& now,
    const QByteArray& service, int expiresSeconds)
{
    const QByteArray amzDate = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    const QByteArray date = amzDate.left(8);
    const QByteArray region = account.region().toUtf8();
    const QByteArray scope = date + '/' + region + '/' + service + "/aws4_request";
    // Starts from the URL's own query, so parameters already present are covered by the signature
    // too.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("X-Amz-Algorithm"), QStringLiteral("AWS4-HMAC-SHA256"));
    query.addQueryItem(QStringLiteral("X-Amz-Credential"), account.accessKeyId() + QLatin1Char('/') + scope);
    query.addQueryItem(QStringLiteral("X-Amz-Date"), QString::fromLatin1(amzDate));
    query.addQueryItem(QStringLiteral("X-Amz-Expires"), QString::number(expiresSeconds));
    query.addQueryItem(QStringLiteral("X-Amz-SignedHeaders"), QStringLiteral("host"));
    QUrl plain = url;
    plain.setQuery(query);
    // Only the host is signed as a header; the time, scope and lifetime travel in the query, which
    // the canonical request covers.
    const Headers signedHeaders = { { "host", WObjectStoreSettings::hostOf(url).toUtf8() } };
    const QByteArray toSign = "AWS4-HMAC-SHA256\n" + amzDate + '\n' + scope + '\n'
        + WCryptoPrimitives::sha256Hex(
            canonicalRequest(method, plain, signedHeaders, WCryptoPrimitives::sha256Hex({})));
    const QByteArray signature
        = WCryptoPrimitives::hmacSha256(signingKey(account.secretAccessKey(), date, region, service), toSign).toHex();
    // The query goes out in the canonical, fully encoded form, so the peer signs the same text.
    QUrl presigned = url;
    // The signature can't cover itself, so it is appended after the signed query and takes no part
    // in the sorting.
    presigned.setQuery(QString::fromLatin1(canonicalQuery(plain) + "&X-Amz-Signature=" + signature), QUrl::StrictMode);
    return presigned;
}
