#include "data/net/signed_url/upload_apis.h"

#include "kit/crypto/w_crypto_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_exception.h"
#include "kit/w_json.h"
#include "kit/w_string_utils.h"

#include <nlohmann/json.hpp>

UploadApis& UploadApis::instance()
{
    static UploadApis value;
    return value;
}

UploadApis::UploadApis(SignedUrlSettings settings, ConfigSource config, std::optional<ConfigEnvironment> environment)
    : m_settings(std::move(settings))
    , m_config(std::move(config))
    , m_environment(std::move(environment))
{ }

void UploadApis::setConfigSource(ConfigSource config)
{
    m_config = std::move(config);
}

void UploadApis::setSettings(SignedUrlSettings settings)
{
    m_settings = std::move(settings);
    m_signedUrls.clear();
}

void UploadApis::clear()
{
    m_signedUrls.clear();
    m_credential.clear();
}

bool UploadApis::namesUploadBucket(const QString& url) const
{
    if (m_settings.bucket.isEmpty())
        return false;
    return url.contains(m_settings.bucket + QLatin1Char('/')) || url.contains(m_settings.virtualHostedBaseUrl());
}

QString UploadApis::objectKeyOf(const QString& url) const
{
    QString key = url;
    key.remove(m_settings.publicBaseUrl());
    key.remove(m_settings.downloadBaseUrl());
    key.remove(m_settings.virtualHostedBaseUrl());
    const qsizetype query = key.lastIndexOf(QLatin1Char('?'));
    if (query >= 0)
        key.truncate(query);
    return key;
}

QString UploadApis::getSignedUrl(const QString& url, bool cache)
{
    if (!namesUploadBucket(url))
        return url;
    const qint64 now = WDayUtils::now();
    if (cache) {
        const auto found = m_signedUrls.constFind(url);
        if (found != m_signedUrls.constEnd() && now - found->signedAtMs < kResignAfterMs)
            return found->signedUrl;
    }
    const QString signedUrl = sign(objectKeyOf(url), now);
    if (cache)
        m_signedUrls.insert(url, { signedUrl, now });
    return signedUrl;
}

QString UploadApis::sign(const QString& objectKey, qint64 nowMs)
{
    return GcsUrlSigner::sign(objectKey, credential(), m_settings.signingScheme(), m_settings.signingHost(),
        QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC));
}

QString UploadApis::storageCredential()
{
    if (!m_credential.isEmpty())
        return m_credential;
    const nlohmann::ordered_json* config = m_config ? m_config() : nullptr;
    if (!config)
        return {};
    const ConfigProviderExtension provider(*config, m_environment);
    try {
        // The key and IV are the configured texts read backwards, built here and not kept.
        m_credential = WCryptoUtils::instance().decrypt(provider.googleBucketCredential(),
            WStringUtils::reverse(provider.googleBucketCredentialSalt()),
            WStringUtils::reverse(provider.googleBucketCredentialIV()));
    } catch (...) {
        m_credential.clear();
    }
    return m_credential;
}

GcsCredential UploadApis::credential()
{
    nlohmann::ordered_json json;
    if (!WJson::tryParse(storageCredential(), json) || !json.is_object())
        json = nlohmann::ordered_json::object();
    // Every member is taken in its text form.
    auto member = [&json](const char* key) -> std::optional<QString> {
        const auto found = json.find(key);
        if (found == json.end())
            return std::nullopt;
        return found->is_string() ? WJson::toQString(found->get_ref<const std::string&>()) : WJson::dumpText(*found);
    };
    const std::optional<QString> privateKey = member("private_key");
    if (!privateKey)
        throw WException(QStringLiteral("error"), QStringLiteral("the storage credential has no private_key"));
    return { member("client_email").value_or(QString()), privateKey->toUtf8() };
}
