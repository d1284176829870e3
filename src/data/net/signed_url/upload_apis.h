#pragma once

#include "data/config/config_provider_extension.h"
#include "data/net/signed_url/gcs_url_signer.h"
#include "data/net/signed_url/signed_url_settings.h"

#include <QHash>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>

// Access to the upload bucket. This part turns stored objects' URLs into signed read URLs with
// the service-account credential of the remote configuration, and keeps them for reuse.
class UploadApis {
public:
    // The configuration of the mounted configuration holder; nullptr when none is mounted.
    using ConfigSource = std::function<const nlohmann::ordered_json*()>;

    // A signed URL is valid for 3600 s; a cached one older than this is signed again.
    static constexpr qint64 kResignAfterMs = 3000 * 1000;

    static UploadApis& instance();

    explicit UploadApis(SignedUrlSettings settings = SignedUrlSettings::fromDeployment(), ConfigSource config = {},
        std::optional<ConfigEnvironment> environment = std::nullopt);

    void setConfigSource(ConfigSource config);
    void setSettings(SignedUrlSettings settings);
    const SignedUrlSettings& settings() const { return m_settings; }

    // The signed read URL of a stored object in the upload bucket; `url` unchanged when it does
    // not name that bucket. With `cache`, a URL signed before is reused (re-signed once it is
    // older than kResignAfterMs). Throws a WException when there is no usable credential; the
    // cache is then left as it was.
    QString getSignedUrl(const QString& url, bool cache = true);

    // True when `url` contains the bucket name followed by "/" or the virtual-hosted base URL.
    bool namesUploadBucket(const QString& url) const;
    // The object key: every bucket base URL removed, then the text cut at its last "?".
    QString objectKeyOf(const QString& url) const;

    // Forgets the signed URLs and the credential.
    void clear();

private:
    struct CachedUrl {
        QString signedUrl;
        qint64 signedAtMs = 0;
    };

    QString sign(const QString& objectKey, qint64 nowMs);
    // The deciphered credential text, kept once deciphered; empty on any failure.
    QString storageCredential();
    GcsCredential credential();

    SignedUrlSettings m_settings;
    ConfigSource m_config;
    std::optional<ConfigEnvironment> m_environment;
    QString m_credential;
    QHash<QString, CachedUrl> m_signedUrls;
};
