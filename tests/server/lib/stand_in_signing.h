#pragma once

#include "stand_in_types.h"

#include <QDateTime>

namespace testserver {

// The outcome of a signature check; on failure an object-store style error answer.
struct SignCheck {
    bool ok = false;
    int httpStatus = 403;
    QByteArray code; // "SignatureDoesNotMatch", "ExpiredToken", ...
    QString message;
};

// A read URL signed as Google Cloud Storage V4 (GOOG4-RSA-SHA256, host the one signed header,
// UNSIGNED-PAYLOAD). `keyPem` is the signer's RSA key: a public key, or the private key itself.
SignCheck checkGoogleV4(const LoggedRequest& request, const QByteArray& keyPem, const QDateTime& now);

// A request carrying an AWS Signature V4 Authorization header (AWS4-HMAC-SHA256) for "s3".
SignCheck checkAwsV4(const LoggedRequest& request, const QString& accessKeyId, const QString& secretAccessKey,
    const QString& region, const QDateTime& now);

// Building blocks, shared with tests that sign requests themselves.
QByteArray sha256Hex(const QByteArray& data);
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);
// RFC 3986 percent-encoding: everything but A-Z a-z 0-9 - . _ ~ (and "/" when `keepSlash`).
QByteArray uriEncode(const QString& text, bool keepSlash = false);

} // namespace testserver
