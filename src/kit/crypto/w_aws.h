#pragma once

#include <QString>

// One account of the Amazon S3 object store: region, credentials (already deciphered) and
// bucket. Immutable. The credentials are held in memory only; nothing here prints them.
class WAws {
public:
    WAws(QString region, QString accessKeyId, QString secretAccessKey, QString bucket);

    const QString& region() const { return m_region; }
    const QString& accessKeyId() const { return m_accessKeyId; }
    const QString& secretAccessKey() const { return m_secretAccessKey; }
    const QString& bucket() const { return m_bucket; }

    // The bucket's virtual-hosted-style endpoint: "https://<bucket>.s3.<region>.amazonaws.com".
    QString endpoint() const;
    // "s3://<bucket>"
    QString s3Endpoint() const;
    // The object key of a stored object's URL: both endpoints removed wherever they occur, then
    // one leading "/" dropped. A URL of another bucket or host comes back unchanged apart from that.
    QString getObjectKey(const QString& url) const;

private:
    QString m_region;
    QString m_accessKeyId;
    QString m_secretAccessKey;
    QString m_bucket;
};
