/*
 * Builds the two address forms of one bucket and strips them from a URL to leave the object key.
 */
#include "kit/crypto/w_aws.h"

WAws::WAws(QString region, QString accessKeyId, QString secretAccessKey, QString bucket)
    : m_region(std::move(region))
    , m_accessKeyId(std::move(accessKeyId))
    , m_secretAccessKey(std::move(secretAccessKey))
    , m_bucket(std::move(bucket))
{ }

QString WAws::endpoint() const
{
    return QStringLiteral("https://") + m_bucket + QStringLiteral(".s3.") + m_region + QStringLiteral(".amazonaws.com");
}

QString WAws::s3Endpoint() const
{
    return QStringLiteral("s3://") + m_bucket;
}

QString WAws::getObjectKey(const QString& url) const
{
    QString key = url;
    key.remove(s3Endpoint());
    key.remove(endpoint());
    if (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
    return key;
}
