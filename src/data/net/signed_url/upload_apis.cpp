/*
 * Turns addresses in the upload bucket into signed read URLs, downloads content and uploads files.
 * getSignedUrl returns other addresses unchanged; for the rest it derives the object key and calls
 * sign, which needs the credential that storageCredential decrypts from the configuration on first
 * use. get signs before it downloads, while upload posts a multipart form and does not use the
 * credential. Signed URLs, downloaded bodies and the decrypted credential are kept in members
 * until clear empties them.
 */
#include "data/net/signed_url/upload_apis.h"

#include "kit/app_config.h"
#include "kit/crypto/w_crypto_utils.h"
#include "kit/net/common_apis.h"
#include "kit/net/w_request.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_day_utils.h"
#include "kit/w_exception.h"
#include "kit/w_file_utils.h"
#include "kit/w_json.h"
#include "kit/w_map_utils.h"
#include "kit/w_path_utils.h"
#include "kit/w_string_utils.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <exception>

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
    // The kept URLs carry the former settings' host, so they are dropped along with them.
    m_signedUrls.clear();
}

void UploadApis::clear()
{
    m_signedUrls.clear();
    m_contents->clear();
    m_credential.clear();
}

bool UploadApis::namesUploadBucket(const QString& url) const
{
    // With an empty bucket the search text would shrink to "/", which nearly every address
    // contains.
    if (m_settings.bucket.isEmpty())
        return false;
    return url.contains(m_settings.bucket + QLatin1Char('/')) || url.contains(m_settings.virtualHostedBaseUrl());
}

QString UploadApis::objectKeyOf(const QString& url) const
{
    // The bases are cut out and the text from the last "?" is dropped: the public base followed by
    // "a/b.png?x=1" gives "a/b.png".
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
    // One reading serves both the signature and the stored time, so the age test counts from the
    // moment of signing.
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
    // An empty result is not remembered: without a configuration, or after a failed decryption,
    // the next call tries again.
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
    // Text that does not parse, or is no object, becomes an empty object and so ends in the same
    // exception as a missing private_key.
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

// Parameters are held by value in the coroutine's frame, so they outlive the caller's arguments
// across suspensions. A given file is preferred over bytes; bytes go through a temporary file,
// because the form part takes a path.
QCoro::Task<WImageModel> UploadApis::upload(QString fileName, QString prefix, UploadOptions options)
{
    const QString base = WPathUtils::getFileNameWithoutExtension(fileName);
    const QString ext = WPathUtils::getFileExtension(fileName);
    if (options.addUserNamespace) {
        const WUserProvider* users = WUserProvider::find();
        if (!users)
            throw WException(QStringLiteral("error"), QStringLiteral("no current user"));
        const QString storageId = users->storageId();
        if (!prefix.startsWith(storageId))
            prefix = storageId + QLatin1Char('/') + prefix;
    }
    if (!options.file && !options.bytes)
        throw WException(QStringLiteral("error"), QStringLiteral("file or bytes must be provided"));

    QString path;
    QString temporary;
    if (options.file) {
        path = *options.file;
    } else {
        temporary = QDir(WPathUtils::instance().temporaryDirectoryPath())
                        .filePath(base + WStringUtils::randomString(4) + QLatin1Char('.') + ext);
        QFile out(temporary);
        // A short write counts as a failure too; nothing has been sent yet, and the partial file
        // is removed before the throw.
        if (!out.open(QIODevice::WriteOnly) || out.write(*options.bytes) != options.bytes->size()) {
            out.close();
            co_await WFileExtension::safeDelete(temporary);
            throw WException(QStringLiteral("error"), QStringLiteral("cannot write the upload's temporary file"));
        }
        out.close();
        path = temporary;
    }

    WMultipartForm form;
    WMultipartFile part;
    part.field = QStringLiteral("file");
    part.fileName = base + QLatin1Char('.') + ext;
    part.filePath = path;
    form.files.append(part);
    form.fields.append({ QStringLiteral("prefix"), prefix });
    form.fields.append({ QStringLiteral("app"), AppConfig::appCode });
    if (!options.randomName)
        form.fields.append({ QStringLiteral("random"), QStringLiteral("false") });

    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = std::move(form);
    args.cancelToken = std::move(options.cancelToken);
    args.maxRetry = options.maxRetry;
    args.onSendProgress = std::move(options.onSendProgress);

    std::optional<WImageModel> result;
    // co_await is not allowed inside a catch handler, so the exception is stored, the temporary
    // file removed, and only then the exception rethrown.
    std::exception_ptr failure;
    try {
        const nlohmann::ordered_json answer = co_await request(QStringLiteral("/zub_gcp_upload"), std::move(args));
        result = WImageModel::fromJson(WMapUtils::castToPayload(answer));
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a file made here has its path in temporary, so the caller's own file is left alone.
    if (!temporary.isEmpty())
        co_await WFileExtension::safeDelete(temporary);
    if (failure)
        std::rethrow_exception(failure);
    WImageModel image = *result;
    co_return image;
}

QCoro::Task<QByteArray> UploadApis::get(QString url, bool smartCache)
{
    if (smartCache) {
        const auto cached = m_contents->constFind(url);
        if (cached != m_contents->constEnd()) {
            QByteArray body = *cached;
            co_return body;
        }
    }
    // Signed afresh, past the URL cache; bodies are keyed by the unsigned url, since the signed
    // one changes with time.
    const QString signedUrl = getSignedUrl(url, false);
    // No member is touched after the await: the weak pointer lets the body be returned without
    // storing it when the hash is gone by then.
    std::weak_ptr<QHash<QString, QByteArray>> contents = m_contents;
    QByteArray body = co_await CommonApis::get(signedUrl);
    if (smartCache) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        // Decoding is lazy and runs on the conversion to QString, so hasError() tells nothing
        // before this line. A body that is not valid UTF-8 is returned but not kept.
        const QString text = utf8.decode(body);
        if (!utf8.hasError()) {
            if (const auto alive = contents.lock())
                alive->insert(url, body);
        }
    }
    co_return body;
}
