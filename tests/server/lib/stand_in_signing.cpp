/*
 * Checks the signatures of logged requests by rebuilding the text the client must have signed. One
 * check takes Google V4 signed URLs, whose parameters are in the query and whose RSA signature is
 * verified with a key; the other takes AWS V4 Authorization headers, whose HMAC is computed again
 * from the shared secret. Both first test the form, time and scope, then hash a canonical request
 * into the string to sign, and stop at the first failure with a status, code and message. The
 * canonical helpers are shared, so a change to them affects both schemes.
 */
#include "stand_in_signing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QMap>

#include <algorithm>
#include <memory>

namespace testserver {

namespace {

SignCheck fail(int status, const char* code, const QString& message)
{
    return { false, status, code, message };
}

// Query pairs (the signature left out) sorted by name, encoded and joined with "&".
QByteArray canonicalQuery(const LoggedRequest& request, const QString& skip)
{
    // Names and values are encoded before sorting, because the signed order is that of the encoded
    // bytes. Pairs with equal names are ordered by value.
    QList<QPair<QByteArray, QByteArray>> pairs;
    for (const auto& [key, value] : request.query) {
        if (key.compare(skip, Qt::CaseInsensitive) != 0)
            pairs.append({ uriEncode(key), uriEncode(value) });
    }
    std::stable_sort(pairs.begin(), pairs.end());
    QByteArrayList joined;
    for (const auto& [k, v] : pairs)
        joined << k + '=' + v;
    return joined.join('&');
}

// "name:value\n" for each signed header, the value trimmed with inner runs of blanks collapsed.
QByteArray canonicalHeaders(const LoggedRequest& request, const QByteArrayList& names)
{
    // The names keep the order of the signed list. Every line ends with a newline, and the callers
    // add one more, which makes the blank line the canonical form has before the list of names.
    QByteArray out;
    for (const QByteArray& name : names)
        out += name + ':' + request.header(name).simplified() + '\n';
    return out;
}

bool sameText(const QByteArray& a, const QByteArray& b)
{
    // The sizes must be compared first, since CRYPTO_memcmp reads the same number of bytes from
    // both. Its running time does not depend on where the texts differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), a.size()) == 0;
}

// Accepts a public key or a private key in PEM form, as a private key also holds the public part
// needed to verify. The caller owns the result, which is null when neither form can be read.
EVP_PKEY* readKey(const QByteArray& pem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    if (EVP_PKEY* key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr))
        return key;
    // The first attempt has consumed the buffer, so the second needs a new one from the start of
    // the text.
    bio.reset(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
}

bool verifyRsaSha256(const QByteArray& keyPem, const QByteArray& text, const QByteArray& signature)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(readKey(keyPem), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    // Only 1 means a match: 0 is a wrong signature and a negative value an error, which would
    // count as true if the result were used as a bool.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               size_t(signature.size()), reinterpret_cast<const unsigned char*>(text.constData()), size_t(text.size()))
        == 1;
}

QDateTime parseBasicTime(const QString& text)
{
    // The quoted Z is matched as a plain letter, so the parsed time is taken as local. Setting the
    // spec relabels the same clock reading as UTC without shifting it; otherwise the expiry and
    // skew checks would be off by the machine's zone offset.
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    time.setTimeSpec(Qt::UTC);
    return time;
}

} // namespace

QByteArray sha256Hex(const QByteArray& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.constData(), size_t(data.size()), digest, &size, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex();
}

// Returns the 32 raw bytes, not hex, because checkAwsV4 uses each result as the key of the next
// step. A failed step gives an empty array.
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data)
{
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr), EVP_MAC_free);
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()), EVP_MAC_CTX_free);
    char digestName[] = "SHA256";
    // A size of 0 makes OpenSSL take the length of the string itself, and the end entry must close
    // the list.
    const OSSL_PARAM params[]
        = { OSSL_PARAM_construct_utf8_string("digest", digestName, 0), OSSL_PARAM_construct_end() };
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t size = 0;
    if (!ctx
        || EVP_MAC_init(ctx.get(), reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()), params)
            != 1
        || EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) != 1
        || EVP_MAC_final(ctx.get(), out, &size, sizeof out) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(out), int(size));
}

QByteArray uriEncode(const QString& text, bool keepSlash)
{
    // Letters, digits and - . _ ~ stay as they are; the rest becomes upper-case %XX, so a space is
    // %20 and never a plus. "a/b" becomes a%2Fb unless keepSlash is set.
    return text.toUtf8().toPercentEncoding(keepSlash ? "/" : "", {}, '%');
}

SignCheck checkGoogleV4(const LoggedRequest& request, const QByteArray& keyPem, const QDateTime& now)
{
    if (keyPem.isEmpty())
        return fail(403, "AccessDenied", QStringLiteral("no signing key was given to the server"));
    const QString algorithm = request.queryValue(QStringLiteral("X-Goog-Algorithm"));
    const QString credential = request.queryValue(QStringLiteral("X-Goog-Credential"));
    const QString date = request.queryValue(QStringLiteral("X-Goog-Date"));
    const QString expires = request.queryValue(QStringLiteral("X-Goog-Expires"));
    const QString signedHeaders = request.queryValue(QStringLiteral("X-Goog-SignedHeaders"));
    QString signature = request.queryValue(QStringLiteral("X-Goog-Signature"));
    // Only a null value leads to the second spelling; canonicalQuery ignores case, so either
    // spelling is left out of the signed text.
    if (signature.isNull())
        signature = request.queryValue(QStringLiteral("x-goog-signature"));
    if (algorithm != QLatin1String("GOOG4-RSA-SHA256") || credential.isEmpty() || date.isEmpty() || expires.isEmpty()
        || signedHeaders.isEmpty() || signature.isEmpty())
        return fail(400, "AuthorizationQueryParametersError", QStringLiteral("missing or wrong signing parameters"));

    const QDateTime signedAt = parseBasicTime(date);
    bool expiresOk = false;
    const qint64 lifetime = expires.toLongLong(&expiresOk);
    // The longest lifetime is seven days: 604800 passes and 604801 is refused.
    if (!signedAt.isValid() || !expiresOk || lifetime <= 0 || lifetime > 604800)
        return fail(400, "AuthorizationQueryParametersError", QStringLiteral("bad X-Goog-Date or X-Goog-Expires"));
    // The last second still counts, so a URL with a lifetime of 60 is accepted exactly 60 s after
    // signing.
    if (now > signedAt.addSecs(lifetime))
        return fail(400, "ExpiredToken", QStringLiteral("the signed URL has expired"));

    // The scope is everything after the first slash. It must start with the day of X-Goog-Date; a
    // credential without a slash leaves it null and fails the test below.
    const qsizetype slash = credential.indexOf(QLatin1Char('/'));
    const QString scope = slash < 0 ? QString() : credential.mid(slash + 1);
    if (!scope.startsWith(date.left(8) + QLatin1Char('/')) || !scope.endsWith(QLatin1String("/goog4_request")))
        return fail(400, "AuthorizationQueryParametersError", QStringLiteral("bad credential scope"));

    QByteArrayList headerNames = signedHeaders.toLower().toUtf8().split(';');
    // The path is not encoded here, so rawPath must already have the form the signer hashed. The
    // body takes no part: the fixed word UNSIGNED-PAYLOAD stands in its place.
    const QByteArray canonical = request.method.toUtf8() + '\n' + request.rawPath.toUtf8() + '\n'
        + canonicalQuery(request, QStringLiteral("X-Goog-Signature")) + '\n' + canonicalHeaders(request, headerNames)
        + '\n' + headerNames.join(';') + '\n' + "UNSIGNED-PAYLOAD";
    const QByteArray toSign
        = "GOOG4-RSA-SHA256\n" + date.toUtf8() + '\n' + scope.toUtf8() + '\n' + sha256Hex(canonical);
    if (!verifyRsaSha256(keyPem, toSign, QByteArray::fromHex(signature.toLatin1())))
        return fail(403, "SignatureDoesNotMatch", QStringLiteral("the signature does not match"));
    return { true, 200, {}, {} };
}

SignCheck checkAwsV4(const LoggedRequest& request, const QString& accessKeyId, const QString& secretAccessKey,
    const QString& region, const QDateTime& now)
{
    const QByteArray authorization = request.header("authorization");
    const QByteArray prefix = "AWS4-HMAC-SHA256 ";
    if (!authorization.startsWith(prefix))
        return fail(403, "AccessDenied", QStringLiteral("no AWS4-HMAC-SHA256 Authorization header"));
    QMap<QByteArray, QByteArray> fields;
    for (const QByteArray& item : authorization.mid(prefix.size()).split(',')) {
        // Cutting at the first equals sign keeps later ones in the value. Items without a name are
        // skipped, and a repeated name keeps its last value.
        const qsizetype eq = item.indexOf('=');
        if (eq > 0)
            fields.insert(item.left(eq).trimmed(), item.mid(eq + 1).trimmed());
    }
    // The five parts are key id, day, region, service and the closing word; a missing field splits
    // into one empty part and fails the size test.
    const QByteArrayList credential = fields.value("Credential").split('/');
    const QByteArrayList headerNames = fields.value("SignedHeaders").split(';');
    const QByteArray signature = fields.value("Signature");
    if (credential.size() != 5 || credential[4] != "aws4_request" || headerNames.isEmpty() || signature.isEmpty())
        return fail(400, "AuthorizationHeaderMalformed", QStringLiteral("malformed Authorization header"));
    // Without the first test, an unset key id would match a credential that starts with a slash.
    if (accessKeyId.isEmpty() || credential[0] != accessKeyId.toUtf8())
        return fail(403, "InvalidAccessKeyId", QStringLiteral("unknown access key id"));
    if (credential[2] != region.toUtf8() || credential[3] != "s3")
        return fail(400, "AuthorizationHeaderMalformed", QStringLiteral("wrong region or service in the scope"));
    if (!headerNames.contains("host"))
        return fail(403, "AccessDenied", QStringLiteral("host must be signed"));

    const QByteArray amzDate = request.header("x-amz-date");
    const QDateTime signedAt = parseBasicTime(QString::fromLatin1(amzDate));
    // The day in the scope also goes into the signing key, so it must agree with the request time.
    if (!signedAt.isValid() || !amzDate.startsWith(credential[1]))
        return fail(403, "AccessDenied", QStringLiteral("missing or inconsistent x-amz-date"));
    // The skew counts in both directions: 900 s passes, 901 s does not.
    if (qAbs(signedAt.secsTo(now)) > 15 * 60)
        return fail(403, "RequestTimeTooSkewed", QStringLiteral("the request time is too far from the server's"));

    // A missing header is replaced by the body's own hash, and a given hash must equal it.
    // UNSIGNED-PAYLOAD is kept as a word, so the body is then not covered by the signature.
    QByteArray payloadHash = request.header("x-amz-content-sha256");
    if (payloadHash.isEmpty())
        payloadHash = sha256Hex(request.body);
    else if (payloadHash != "UNSIGNED-PAYLOAD" && payloadHash != sha256Hex(request.body))
        return fail(400, "XAmzContentSHA256Mismatch", QStringLiteral("the body does not match x-amz-content-sha256"));

    // An empty path is signed as a slash. No query pair is named for leaving out, as the signature
    // comes in the header.
    const QByteArray canonical = request.method.toUtf8() + '\n'
        + (request.rawPath.isEmpty() ? "/" : request.rawPath.toUtf8()) + '\n' + canonicalQuery(request, QString())
        + '\n' + canonicalHeaders(request, headerNames) + '\n' + headerNames.join(';') + '\n' + payloadHash;
    const QByteArray scope = credential.mid(1).join('/');
    const QByteArray toSign = "AWS4-HMAC-SHA256\n" + amzDate + '\n' + scope + '\n' + sha256Hex(canonical);
    // The key is derived in the order of the scope: day, region, service, closing word. Changing
    // the order or using hex between the steps gives another key.
    QByteArray key = hmacSha256("AWS4" + secretAccessKey.toUtf8(), credential[1]);
    key = hmacSha256(key, credential[2]);
    key = hmacSha256(key, credential[3]);
    key = hmacSha256(key, "aws4_request");
    // The comparison is on text, so the client's signature must be in lower-case hex, as toHex
    // writes it.
    if (!sameText(hmacSha256(key, toSign).toHex(), signature))
        return fail(403, "SignatureDoesNotMatch", QStringLiteral("the signature does not match"));
    return { true, 200, {}, {} };
}

} // namespace testserver
