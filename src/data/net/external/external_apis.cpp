/*
 * Keeps one shared instance and two replaceable site addresses, and turns enciphered credential
 * texts into usable accounts the first time each is needed. A stored object's URL goes through
 * accountOf to build, and the resulting account and object key go to the store client. A video's
 * details come from the site's oEmbed address, and a time-out there may divert to the product
 * server. The accounts are handed out as references into the instance, so they last no longer than
 * it does.
 */
#include "data/net/external/external_apis.h"

#include "data/config/config_provider_extension.h"
#include "kit/config/w_config_provider.h"
#include "kit/crypto/w_crypto_utils.h"
#include "kit/crypto/w_s3_client.h"
#include "kit/net/common_apis.h"
#include "kit/net/w_http_client.h"
#include "kit/w_exception.h"
#include "kit/w_http_failure.h"
#include "kit/w_json.h"
#include "kit/w_string_utils.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <exception>

namespace {

using Json = nlohmann::ordered_json;

// The local static is created on the first call, which keeps it independent of the start-up order
// of other globals. It starts null, and instance() takes null as the signal to build.
std::unique_ptr<ExternalApis>& slot()
{
    static std::unique_ptr<ExternalApis> value;
    return value;
}

// An empty optional means the built-in address applies, so setting nullopt undoes an earlier
// change.
std::optional<QString>& videoSiteOverride()
{
    static std::optional<QString> value;
    return value;
}

std::optional<QString>& videoShortLinkOverride()
{
    static std::optional<QString> value;
    return value;
}

// A desktop browser's navigation request, which the video site answers like a page visit.
QList<QPair<QByteArray, QByteArray>> browserHeaders()
{
    return {
        { "accept",
            "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/*;q=0.8,"
            "application/signed-exchange;v=b3;q=0.7" },
        { "accept-language", "en-US,en;q=0.9" },
        { "priority", "u=0, i" },
        { "sec-ch-ua", "\"Chromium\";v=\"124\", \"Google Chrome\";v=\"124\", \"Not-A.Brand\";v=\"99\"" },
        { "sec-ch-ua-arch", "\"arm\"" },
        { "sec-ch-ua-bitness", "\"64\"" },
        { "sec-ch-ua-full-version", "\"124.0.6367.119\"" },
        { "sec-ch-ua-full-version-list",
            "\"Chromium\";v=\"124.0.6367.119\", \"Google Chrome\";v=\"124.0.6367.119\", "
            "\"Not-A.Brand\";v=\"99.0.0.0\"" },
        { "sec-ch-ua-mobile", "?0" },
        { "sec-ch-ua-model", "\"\"" },
        { "sec-ch-ua-platform", "\"macOS\"" },
        { "sec-ch-ua-platform-version", "\"14.4.0\"" },
        { "sec-ch-ua-wow64", "?0" },
        { "sec-fetch-dest", "document" },
        { "sec-fetch-mode", "navigate" },
        { "sec-fetch-site", "none" },
        { "sec-fetch-user", "?1" },
        { "service-worker-navigation-preload", "true" },
        { "upgrade-insecure-requests", "1" },
    };
}

// Tells the three time-out kinds from all other failures. Only these let getYoutubeDetails
// consider the fallback; another kind of failure goes to the caller even when the fallback is on.
bool isTimeout(const WHttpFailure& failure)
{
    using Kind = WHttpFailure::Kind;
    return failure.kind == Kind::connectionTimeout || failure.kind == Kind::sendTimeout
        || failure.kind == Kind::receiveTimeout;
}

bool fallbackEnabled()
{
    // The holder is looked up on every call, so a changed setting takes effect at the next
    // time-out. The && keeps the configuration from being read through a null holder.
    const WConfigProvider* holder = WConfigProvider::find();
    return holder && ConfigProviderExtension(holder->config()).enableFetchYoutubeFromRemote();
}

} // namespace

ExternalApis& ExternalApis::instance()
{
    std::unique_ptr<ExternalApis>& apis = slot();
    // The configuration is read only when the instance is built. The constructor stores the texts
    // in its own members, so credentials that change later are not seen until the instance is
    // replaced.
    if (!apis) {
        const WConfigProvider* holder = WConfigProvider::find();
        const Json empty = Json::object();
        apis = std::make_unique<ExternalApis>(ConfigProviderExtension(holder ? holder->config() : empty));
    }
    return *apis;
}

void ExternalApis::setInstanceForTests(std::unique_ptr<ExternalApis> apis)
{
    // The previous instance is destroyed here, and references obtained from it, including those to
    // its accounts, become invalid.
    slot() = std::move(apis);
}

// Each brace list follows the field order of Account: name, pk, sk, salt, iv, bucket, and an empty
// built. The first six are all QString, so two swapped values would still compile and show up only
// when the account is used.
ExternalApis::ExternalApis(const ConfigProviderExtension& c)
    : m_readWrite { QStringLiteral("read-and-write"), c.awsS3ReadAndWritePk(), c.awsS3ReadAndWriteSk(),
        c.awsS3ReadAndWriteSalt(), c.awsS3ReadAndWriteIV(), c.awsS3ReadAndWriteBucket(), {} }
    , m_read { QStringLiteral("read"), c.awsS3ReadPk(), c.awsS3ReadSk(), c.awsS3ReadSalt(), c.awsS3ReadIV(),
        c.awsS3ReadBucket(), {} }
    , m_transcribe { QStringLiteral("transcription"), c.awsTranscribePk(), c.awsTranscribeSk(),
        c.awsTranscribeSalt(), c.awsTranscribeIV(), c.awsTranscribeS3Bucket(), {} }
    , m_googleCredential(c.googleCredential())
    , m_googleCredentialSalt(c.googleCredentialSalt())
    , m_googleCredentialIV(c.googleCredentialIV())
{ }

QString ExternalApis::_googleCredential() const
{
    if (m_googleCredential.isEmpty())
        throw WException(QStringLiteral("error"), QStringLiteral("The speech credential is not configured"));
    const QString document
        = WCryptoUtils::instance().decrypt(m_googleCredential, m_googleCredentialSalt, m_googleCredentialIV);
    // A result with no text counts as a failed decipherment, which gives a wrong salt or IV an
    // error of its own, apart from the missing credential above.
    if (document.isEmpty())
        throw WException(QStringLiteral("error"), QStringLiteral("The speech credential cannot be deciphered"));
    return document;
}

// The key and IV texts are stored backwards; they are turned round here and never kept.
const WAws& ExternalApis::build(const Account& account) const
{
    // Once filled, the optional is never assigned again, so references returned earlier stay valid
    // for the life of the instance. It is mutable because the const accessors fill it.
    if (account.built)
        return *account.built;
    if (account.pk.isEmpty() || account.sk.isEmpty())
        throw WException(QStringLiteral("error"), QStringLiteral("The ") + account.name
                + QStringLiteral(" account is not configured"));
    const WCryptoUtils& crypto = WCryptoUtils::instance();
    const QString key = WStringUtils::reverse(account.salt);
    const QString vector = WStringUtils::reverse(account.iv);
    // Both texts are deciphered before emplace runs. If either call throws, built stays empty and
    // the next use tries again instead of finding half an account.
    account.built.emplace(QString::fromLatin1(kRegion), crypto.decrypt(account.pk, key, vector),
        crypto.decrypt(account.sk, key, vector), account.bucket);
    return *account.built;
}

const WAws& ExternalApis::readWriteAccount() const
{
    return build(m_readWrite);
}

const WAws& ExternalApis::readAccount() const
{
    return build(m_read);
}

const WAws& ExternalApis::transcribeAccount() const
{
    return build(m_transcribe);
}

const WAws& ExternalApis::accountOf(const QString& url) const
{
    const QString& rw = m_readWrite.bucket;
    const QString& r = m_read.bucket;
    // With "media" as the read-and-write bucket and "media-ro" as the read bucket, 8 >= 5, so
    // "media-ro" is tested first; the other order would claim its URLs for "media". On equal
    // lengths the read bucket is tested first. An empty name is tested only when both are empty,
    // which matters because contains() finds an empty text in any URL.
    if (r.size() >= rw.size())
        return build(url.contains(r) ? m_read : m_readWrite);
    return build(url.contains(rw) ? m_readWrite : m_read);
}

QCoro::Task<QByteArray> ExternalApis::getFile(QString url) const
{
    // A copy: the read may outlive a replaced instance.
    const WAws chosen = accountOf(url);
    const QString key = chosen.getObjectKey(url);
    QByteArray bytes = co_await WS3Client::getObject(chosen, key);
    co_return bytes;
}

QString ExternalApis::videoSiteBase()
{
    // The base has no slash at its end, because the paths appended to it begin with one.
    return videoSiteOverride().value_or(QStringLiteral("https://www.youtube.com"));
}

void ExternalApis::setVideoSiteBase(std::optional<QString> base)
{
    videoSiteOverride() = std::move(base);
}

QString ExternalApis::videoShortLinkBase()
{
    return videoShortLinkOverride().value_or(QStringLiteral("https://youtu.be"));
}

void ExternalApis::setVideoShortLinkBase(std::optional<QString> base)
{
    videoShortLinkOverride() = std::move(base);
}

QString ExternalApis::watchPageEndpoint()
{
    return videoSiteBase() + QStringLiteral("/watch");
}

QString ExternalApis::oembedUrl(const QString& videoId)
{
    // The id is encoded once for the watch page, and the whole watch address again as a query
    // value. An id "a&b" becomes "a%26b" here and "a%2526b" in the result, so the "&" cannot end
    // the url parameter early.
    const QString watch
        = watchPageEndpoint() + QStringLiteral("?v=") + QString::fromLatin1(QUrl::toPercentEncoding(videoId));
    return videoSiteBase() + QStringLiteral("/oembed?url=") + QString::fromLatin1(QUrl::toPercentEncoding(watch))
        + QStringLiteral("&format=json");
}

QCoro::Task<YoutubeDetailModel> ExternalApis::getYoutubeDetails(
    QString videoId, WCancelTokenPtr cancelToken, std::optional<int> timeoutMs)
{
    WRequestOptions options;
    options.headers = browserHeaders();
    options.connectTimeoutMs = timeoutMs;
    options.sendTimeoutMs = timeoutMs;
    options.receiveTimeoutMs = timeoutMs;
    // C++ does not allow co_await inside a catch handler, so the handlers only record what
    // happened and the fallback is awaited after them.
    bool timedOut = false;
    std::exception_ptr failure;
    try {
        const QUrl url(oembedUrl(videoId), QUrl::StrictMode);
        const WHttpResponse response
            = co_await WHttpClient::send(url, "GET", WRequestBody {}, std::move(options), std::move(cancelToken));
        // An answer that is not valid JSON throws inside the try and lands in the catch-all. It
        // does not count as a time-out, so the fallback is not asked.
        const Json answer
            = WJson::parse(std::string_view(response.body.constData(), std::size_t(response.body.size())));
        co_return YoutubeDetailModel::fromJson(answer);
    } catch (const WHttpFailure& error) {
        timedOut = isTimeout(error);
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (timedOut && fallbackEnabled())
        co_return co_await getYoutubeDetailsFromRemote(std::move(videoId));
    // Reached only after a failure, since success has already returned from the try; the stored
    // exception is therefore never null here.
    throw WException::from(failure);
}

QCoro::Task<YoutubeDetailModel> ExternalApis::getYoutubeDetailsFromRemote(QString videoId)
{
    Json query = Json::object();
    query["type"] = "detail";
    query["video_id"] = WJson::toStdString(videoId);
    const Json answer = co_await CommonApis::getYoutube(std::move(query));
    // The same reader serves the oEmbed answer, so callers get one model whichever server replied.
    co_return YoutubeDetailModel::fromJson(answer);
}
