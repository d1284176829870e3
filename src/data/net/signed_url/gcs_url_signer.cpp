/*
 * Builds signed read URLs from an object key and a credential. canonicalQuery lists the signing
 * parameters, stringToSign hashes a request description that contains this query, and sign signs
 * that text and appends the signature to the same query. No state is kept, so one value of now
 * must reach both calls: a different time would change the query and break the match with the
 * signature.
 */
#include "data/net/signed_url/gcs_url_signer.h"

#include "kit/crypto/w_crypto_primitives.h"

#include <QUrl>

namespace {

const QByteArray kAlgorithm = "GOOG4-RSA-SHA256";

QByteArray basicTime(const QDateTime& now)
{
    // Converted to UTC first: 03:04:05 in a zone two hours ahead ends in "T010405Z".
    return now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

QByteArray credentialScope(const QDateTime& now)
{
    return now.toUTC().toString(QStringLiteral("yyyyMMdd")).toLatin1() + "/auto/storage/goog4_request";
}

} // namespace

QByteArray GcsUrlSigner::encodeUriComponent(const QString& text)
{
    // A slash is encoded too, so the key "a/b.png" becomes "a%2Fb.png", in the signed text and in
    // the URL alike.
    return QUrl::toPercentEncoding(text, "!~*'()");
}

QByteArray GcsUrlSigner::canonicalQuery(const QString& clientEmail, const QDateTime& now)
{
    const QList<QPair<QByteArray, QString>> parameters = {
        { "X-Goog-Algorithm", QString::fromLatin1(kAlgorithm) },
        { "X-Goog-Credential", clientEmail + QLatin1Char('/') + QString::fromLatin1(credentialScope(now)) },
        { "X-Goog-Date", QString::fromLatin1(basicTime(now)) },
        { "X-Goog-Expires", QString::number(kExpiresSeconds) },
        { "X-Goog-SignedHeaders", QStringLiteral("host") },
    };
    QByteArrayList pairs;
    for (const auto& [name, value] : parameters)
        pairs << encodeUriComponent(QString::fromLatin1(name)) + '=' + encodeUriComponent(value);
    return pairs.join('&');
}

QByteArray GcsUrlSigner::stringToSign(
    const QString& objectKey, const QString& clientEmail, const QString& host, const QDateTime& now)
{
    // The empty line closes the header block; the signed header names and the payload marker
    // follow it. A single changed byte gives another hash.
    const QByteArray canonicalRequest = "GET\n/" + encodeUriComponent(objectKey) + '\n'
        + canonicalQuery(clientEmail, now) + '\n' + "host:" + host.trimmed().toLower().toUtf8() + '\n' + '\n' + "host\n"
        + "UNSIGNED-PAYLOAD";
    return kAlgorithm + '\n' + basicTime(now) + '\n' + credentialScope(now) + '\n'
        + WCryptoPrimitives::sha256Hex(canonicalRequest);
}

QString GcsUrlSigner::sign(const QString& objectKey, const GcsCredential& credential, const QString& scheme,
    const QString& host, const QDateTime& now)
{
    const QByteArray signature = WCryptoPrimitives::signRsaSha256(
        credential.privateKeyPem, stringToSign(objectKey, credential.clientEmail, host, now));
    return scheme + QStringLiteral("://") + host + QLatin1Char('/') + QString::fromLatin1(encodeUriComponent(objectKey))
        + QLatin1Char('?') + QString::fromLatin1(canonicalQuery(credential.clientEmail, now))
        + QStringLiteral("&x-goog-signature=") + QString::fromLatin1(signature.toHex());
}
