/*
 * Composes base addresses from the bucket and host names. The public and download forms use https
 * and put the bucket in the path; the virtual-hosted form takes its scheme and host from the two
 * signing methods, which read the request base on each call.
 */
#include "data/net/signed_url/signed_url_settings.h"

#include "kit/crypto/w_object_store_settings.h"
#include "kit/w_deployment_settings.h"

#include <QUrl>

SignedUrlSettings SignedUrlSettings::fromDeployment()
{
    SignedUrlSettings settings;
    settings.bucket = WDeploymentSettings::load().text("upload_bucket");
    return settings;
}

QString SignedUrlSettings::publicBaseUrl() const
{
    return QStringLiteral("https://") + publicHost + QLatin1Char('/') + bucket + QLatin1Char('/');
}

QString SignedUrlSettings::downloadBaseUrl() const
{
    return QStringLiteral("https://") + downloadHost + QLatin1Char('/') + bucket + QLatin1Char('/');
}

QString SignedUrlSettings::virtualHostedBaseUrl() const
{
    return signingScheme() + QStringLiteral("://") + signingHost() + QLatin1Char('/');
}

QString SignedUrlSettings::signingScheme() const
{
    const QString base = WObjectStoreSettings::requestBase();
    return base.isEmpty() ? QStringLiteral("https") : QUrl(base).scheme();
}

QString SignedUrlSettings::signingHost() const
{
    const QString base = WObjectStoreSettings::requestBase();
    // Bucket "b" gives "b.storage.googleapis.com" with the default suffix; a request base replaces
    // the whole name.
    return base.isEmpty() ? bucket + virtualHostSuffix : WObjectStoreSettings::hostOf(QUrl(base));
}
