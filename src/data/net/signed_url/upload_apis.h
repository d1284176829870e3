#pragma once

#include "data/config/config_provider_extension.h"
#include "data/net/signed_url/gcs_url_signer.h"
#include "data/net/signed_url/signed_url_settings.h"
#include "kit/models/w_image_model.h"
#include "kit/net/w_request_args.h"

#include <QHash>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// The options of one upload. One of file and bytes is needed; file wins when both are given.
struct UploadOptions {
    std::optional<QString> file; // a file on disk
    std::optional<QByteArray> bytes; // the content in memory
    // Puts the user's storage id in front of the prefix (once).
    bool addUserNamespace = true;
    // False asks the server to keep the file name as given.
    bool randomName = true;
    int maxRetry = 0;
    WCancelTokenPtr cancelToken;
    WSendProgress onSendProgress;
};

// Access to the upload bucket: uploads go through the server's "/zub_gcp_upload"; stored
// objects' URLs become signed read URLs with the service-account credential of the remote
// configuration, kept for reuse; small text objects are read through them.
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

    // Posts the file as a multipart form {file, prefix, app, and random when randomName is off}
    // to "/zub_gcp_upload". Only the last part of fileName counts, its extension lower-cased.
    // Bytes go through a temporary file that is removed afterwards, also on failure. Fails with
    // "file or bytes must be provided" without content, and, with addUserNamespace, when no
    // current-user holder is mounted.
    QCoro::Task<WImageModel> upload(QString fileName, QString prefix, UploadOptions options = {});
    // The body of the object behind url, read through a URL signed without the signed-URL cache.
    // With smartCache a text body is kept per url and later calls answer from memory; a body that
    // is not UTF-8 text is never kept.
    QCoro::Task<QByteArray> get(QString url, bool smartCache = true);

    // True when `url` contains the bucket name followed by "/" or the virtual-hosted base URL.
    bool namesUploadBucket(const QString& url) const;
    // The object key: every bucket base URL removed, then the text cut at its last "?".
    QString objectKeyOf(const QString& url) const;

    // Forgets the signed URLs, the downloaded contents and the credential.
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
    // Shared with running downloads, which may end after this object.
    std::shared_ptr<QHash<QString, QByteArray>> m_contents = std::make_shared<QHash<QString, QByteArray>>();
};
