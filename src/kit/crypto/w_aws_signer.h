#pragma once

#include "kit/crypto/w_aws.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QUrl>

// AWS Signature Version 4 (AWS4-HMAC-SHA256) for requests without a body.
class WAwsSigner {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // The headers to send with `method url` at `now`: Host, x-amz-content-sha256, x-amz-date and
    // Authorization. The URL's path is signed exactly as it will be sent (already percent-encoded);
    // Host is the URL's host, with the port when the URL names one.
    static Headers sign(const WAws& account, const QByteArray& method, const QUrl& url, const QDateTime& now,
        const QByteArray& service = "s3");

    // `url` presigned in its query (X-Amz-Algorithm, -Credential, -Date, -Expires, -SignedHeaders
    // "host" and -Signature), for a request whose body is not signed: the payload hash is that of
    // no bytes. The URL's own query items are signed with it.
    static QUrl presign(const WAws& account, const QByteArray& method, const QUrl& url, const QDateTime& now,
        const QByteArray& service, int expiresSeconds = 300);

    // The pieces of the signature, exposed for tests against published examples.
    static QByteArray canonicalRequest(
        const QByteArray& method, const QUrl& url, const Headers& signedHeaders, const QByteArray& payloadHash);
    static QByteArray signingKey(
        const QString& secretAccessKey, const QByteArray& date, const QByteArray& region, const QByteArray& service);
};
