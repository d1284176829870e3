#pragma once

#include "kit/crypto/w_aws.h"

#include <QByteArray>
#include <QString>

#include <qcorotask.h>

// Object reads from Amazon S3 with an account's credentials, on an HTTP client of its own.
class WS3Client {
public:
    // GetObject: the bytes of the object under `key` in the account's bucket, requested from
    // WObjectStoreSettings::requestBase() when one is set, else from the bucket's endpoint.
    // Throws a WException: the standard connection or time-out text for transport failures,
    // else "S3 GetObject failed: <code>" with the HTTP status in `details`.
    static QCoro::Task<QByteArray> getObject(WAws account, QString key);

    // The URL GetObject requests: the base, "/", the key percent-encoded with "/" kept.
    static QUrl objectUrl(const WAws& account, const QString& key);
};
