/*
 * Reads a video's captions by one of two routes, picked for each call by a configuration switch:
 * one request to the product server, or a retried read of the video site. Both routes end in the
 * same list of transcript segments. getYoutubeTranscription awaits the chosen route and turns
 * whatever it throws into a WException.
 */
#include "sources/video/external_apis_captions.h"

#include "data/config/config_provider_extension.h"
#include "data/net/external/external_apis.h"
#include "kit/config/w_config_provider.h"
#include "kit/kit_message_keys.h"
#include "kit/net/w_request.h"
#include "kit/w_exception.h"
#include "kit/w_future_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_json.h"
#include "kit/w_locale_utils.h"
#include "sources/video/you_tube_utils_extension.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <exception>

namespace {

using Json = nlohmann::ordered_json;

bool captionsFromServer()
{
    const WConfigProvider* holder = WConfigProvider::find();
    return holder && ConfigProviderExtension(holder->config()).fetchYoutubeTranscriptFromRemote();
}

QCoro::Task<QList<AudioTranscript>> captionsOfServer(QString videoId)
{
    WRequestArgs args;
    args.query = Json { { "type", "transcript" }, { "vid", videoId.toStdString() } };
    const Json data = co_await request(QStringLiteral("/zub_youtube"), std::move(args));
    QList<AudioTranscript> segments;
    const Json* list = data.is_object() ? WJson::find(data, "list") : nullptr;
    // A reply without a "list" array gives no segments and no error, whereas the site route throws
    // when it finds no captions.
    if (!list || !list->is_array())
        co_return segments;
    for (const Json& element : *list)
        segments.append(AudioTranscript::fromJson(element));
    co_return segments;
}

QCoro::Task<QList<AudioTranscript>> captionsOfSite(QString videoId)
{
    // Percent-encoding keeps a character such as '?' in the id from starting a query: it is sent
    // as %3F.
    const QString shortLink
        = ExternalApis::videoShortLinkBase() + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(videoId));
    const QStringList preferred = ExternalApisCaptions::preferredLanguages();
    // The lambda owns copies of the link and the languages, so a repeated attempt starts from the
    // same values.
    auto attempt = WFnUtils::retry<YouTubeTranscription>(
        [shortLink, preferred]() { return YouTubeUtilsExtension::getTranscript(shortLink, preferred); });
    const YouTubeTranscription transcription = co_await attempt();
    co_return transcription.data.value_or(QList<AudioTranscript>());
}

} // namespace

QStringList ExternalApisCaptions::preferredLanguages()
{
    return { WLocaleUtils::instance().startLanguageCode(), QStringLiteral("en"), QStringLiteral("en-US"),
        QStringLiteral("en-UK") };
}

QCoro::Task<QList<AudioTranscript>> ExternalApisCaptions::getYoutubeTranscription(QString videoId)
{
    std::exception_ptr failure;
    try {
        // The route is awaited inside the try, so that a failure during the request, not just one
        // at the call, reaches the handler.
        if (captionsFromServer())
            co_return co_await captionsOfServer(std::move(videoId));
        co_return co_await captionsOfSite(std::move(videoId));
    } catch (...) {
        failure = std::current_exception();
    }
    throw WException::from(failure, wTr(Msg::messageUnknownError));
}
