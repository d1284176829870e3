#pragma once

#include <QString>

// The upload bucket and the object store's host names its URLs are built from. Values other
// than the defaults come from the deployment; the scheme and host of the signed URLs follow
// WObjectStoreSettings::requestBase() when that is set.
struct SignedUrlSettings {
    // The upload bucket's name; empty names no bucket, so no URL is signed.
    QString bucket;
    QString publicHost = QStringLiteral("storage.googleapis.com");
    QString downloadHost = QStringLiteral("storage.cloud.google.com");
    // Appended to the bucket name for the virtual-hosted host name.
    QString virtualHostSuffix = QStringLiteral(".storage.googleapis.com");

    // The bucket from the deployment setting "upload_bucket".
    static SignedUrlSettings fromDeployment();

    // "https://storage.googleapis.com/<bucket>/"
    QString publicBaseUrl() const;
    // "https://storage.cloud.google.com/<bucket>/"
    QString downloadBaseUrl() const;
    // "https://<bucket>.storage.googleapis.com/", or the request base followed by "/".
    QString virtualHostedBaseUrl() const;
    // Scheme and host of signed URLs: "https" and the virtual-hosted host, or the request base's.
    QString signingScheme() const;
    QString signingHost() const;
};
