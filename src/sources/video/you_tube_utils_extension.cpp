/*
 * Reads captions from a video's watch page. getTranscript supplies a language filter to
 * getTranscripts, which loads the page through fetchMetadata, takes the track list out of the
 * embedded player data, and then fetches and parses the accepted tracks one by one. Page and
 * caption requests both pass through fetch, which sets the same headers and timeouts and turns
 * request failures into WException. The steps share no state beyond the compiled patterns, and a
 * failed page check or request ends the whole read by an exception.
 */
#include "sources/video/you_tube_utils_extension.h"

#include "data/catalog/app_message_keys.h"
#include "data/net/external/external_apis.h"
#include "kit/net/w_request.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_json.h"
#include "sources/video/you_tube_errors.h"
#include "sources/video/youtube_video_url.h"

#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kYouTubePageTimeoutMs = 14000;

const QRegularExpression& youTubePlayerPattern()
{
    // The lazy group stops at the first "};" and keeps the closing brace, so "var
    // ytInitialPlayerResponse = {"a":1};" yields {"a":1}. The dot must match line breaks because
    // the object may span several lines.
    static const QRegularExpression pattern(QStringLiteral(R"(var\s+ytInitialPlayerResponse\s*=\s*({.*?});)"),
        QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

const QRegularExpression& youTubeDataPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(var\s+ytInitialData\s*=\s*({.*?});)"),
        QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

const QRegularExpression& youTubeXmlTextPattern()
{
    // Matches only elements with start followed by dur and no nested tag; an element of another
    // form gives no segment. The duration is matched but not used.
    static const QRegularExpression pattern(
        QStringLiteral(R"re(<text start="([^"]*)" dur="([^"]*)">([^<]*)<\/text>)re"),
        QRegularExpression::MultilineOption);
    return pattern;
}

// Every page and caption request looks like this desktop browser's.
WRequestOptions youTubePageOptions()
{
    WRequestOptions options;
    options.headers = {
        { "User-Agent",
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_4) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/85.0.4183.83 Safari/537.36,gzip(gfe)" },
        { "Accept-Language", "en-US" },
    };
    // The limit applies to connecting, sending and receiving separately, so one request may take
    // longer than 14 seconds in all.
    options.connectTimeoutMs = kYouTubePageTimeoutMs;
    options.sendTimeoutMs = kYouTubePageTimeoutMs;
    options.receiveTimeoutMs = kYouTubePageTimeoutMs;
    return options;
}

WException youTubeCaptionsDisabled()
{
    return WException(QStringLiteral("error"), wTr(Msg::utilsYoutubeTranscriptsAreDisabled));
}

QString youTubeTextOf(const Json& track, const char* key)
{
    // A missing or non-string value reads as an empty string, not as a failure; a track without
    // "kind" therefore counts as manual later.
    const auto it = track.find(key);
    return it != track.end() && it->is_string() ? WJson::toText(*it) : QString();
}

// The caption address as the page gives it, resolved against the watch page. Only web
// addresses are read: the page is outside input and must not name local files.
std::optional<QString> youTubeCaptionAddress(const QString& baseUrl)
{
    // A relative address such as "/captions?x=1" takes the scheme and host of the watch page,
    // while an absolute one keeps its own.
    const QUrl resolved = QUrl(ExternalApis::watchPageEndpoint()).resolved(QUrl(baseUrl));
    const QString scheme = resolved.scheme().toLower();
    if (!resolved.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return resolved.toString(QUrl::FullyEncoded);
}

QString youTubeDecodeText(QString text)
{
    // One pass per replacement, in this order: "&amp;amp;" keeps one "&amp;".
    text.replace(QLatin1String("&amp;#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;quot;"), QLatin1String("\""));
    // This must follow the two longer forms above: run first, it would turn "&amp;#39;" into
    // "&#39;", which no line here decodes. It must also precede the lines below, which finish
    // "&amp;lt;" as "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("\n"), QLatin1String(" "));
    return text;
}

} // namespace

QCoro::Task<YouTubeTranscription> YouTubeUtilsExtension::getTranscript(QString videoUrl, QStringList preferred)
{
    // Each accepted track costs a request, so the filter narrows the tracks by language before
    // anything is fetched. For the codes de, fr, en with en preferred, only en is read; with none
    // of them preferred, only index 2, the last, is read.
    Accept accept = [preferred](const QString& code, qsizetype index, const QStringList& codes) {
        // A lone track is taken whatever its language.
        if (codes.size() <= 1)
            return true;
        const bool anyPreferred
            = std::any_of(codes.begin(), codes.end(), [&](const QString& c) { return preferred.contains(c); });
        if (anyPreferred)
            return preferred.contains(code);
        return index == codes.size() - 1;
    };
    const QList<YouTubeTranscription> found = co_await getTranscripts(std::move(videoUrl), std::move(accept));
    if (found.isEmpty())
        throw youTubeCaptionsDisabled();
    // The outer loop runs over the preferences, so their order beats the page's: with fr before en
    // preferred, fr wins even if en was read first.
    for (const QString& language : preferred) {
        for (const YouTubeTranscription& transcription : found) {
            if (transcription.language == language)
                co_return transcription;
        }
    }
    // Reached only when no preferred language was offered; the filter then let a single track
    // through, so the list has one entry.
    co_return found.first();
}

QCoro::Task<QList<YouTubeTranscription>> YouTubeUtilsExtension::getTranscripts(QString videoUrl, Accept accept)
{
    // Must stay alive until the track loop below is done, because the pointers that follow point
    // into it.
    const Json metadata = co_await fetchMetadata(std::move(videoUrl));
    const Json* tracks = nullptr;
    if (const Json* player = WJson::find(metadata, "player"); player && player->is_object()) {
        const Json* captions = WJson::find(*player, "captions");
        const Json* renderer
            = captions && captions->is_object() ? WJson::find(*captions, "playerCaptionsTracklistRenderer") : nullptr;
        tracks = renderer && renderer->is_object() ? WJson::find(*renderer, "captionTracks") : nullptr;
    }
    // A page without a list of tracks has no captions to read.
    if (!tracks || !tracks->is_array())
        throw youTubeCaptionsDisabled();

    struct Track {
        QString languageCode;
        QString kind;
        QString baseUrl;
    };
    // All codes are gathered before any track is judged, since the filter needs the full list to
    // know whether a preferred language exists and which track is last.
    QList<Track> reduced;
    QStringList codes;
    for (const Json& track : *tracks) {
        // One malformed entry fails the whole read, before any caption request is sent.
        if (!track.is_object())
            throw youTubeCaptionsDisabled();
        reduced.append(
            { youTubeTextOf(track, "languageCode"), youTubeTextOf(track, "kind"), youTubeTextOf(track, "baseUrl") });
        codes.append(reduced.last().languageCode);
    }

    QList<YouTubeTranscription> found;
    for (qsizetype i = 0; i < reduced.size(); ++i) {
        const Track& track = reduced.at(i);
        if (!accept(track.languageCode, i, codes))
            continue;
        const std::optional<QString> address = youTubeCaptionAddress(track.baseUrl);
        // An unusable address costs just this track, while a failed request for a usable one ends
        // the whole read.
        if (!address)
            continue;
        const QString xml = co_await fetchXmlTranscript(*address);
        QList<AudioTranscript> segments = segmentsFromXml(xml);
        // Tracks without text are left out, so an empty result tells getTranscript that there is
        // nothing to show.
        if (segments.isEmpty())
            continue;
        YouTubeTranscription transcription;
        transcription.language = track.languageCode;
        transcription.type = track.kind == QLatin1String("asr") ? QStringLiteral("auto") : QStringLiteral("manual");
        transcription.data = std::move(segments);
        const auto stored = std::find_if(found.begin(), found.end(),
            [&](const YouTubeTranscription& t) { return t.language == track.languageCode; });
        if (stored == found.end())
            found.append(std::move(transcription));
        else if (!stored->isManual())
            *stored = std::move(transcription);
    }
    co_return found;
}

QList<AudioTranscript> YouTubeUtilsExtension::segmentsFromXml(const QString& xml)
{
    QList<AudioTranscript> segments;
    QRegularExpressionMatchIterator it = youTubeXmlTextPattern().globalMatch(xml);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        // The pattern lets an empty start through, and it fails here like any other text that is
        // not a number, ending the read of the whole XML.
        const double value = m.captured(1).toDouble(&ok);
        // Cut, not rounded; a start no whole number of seconds can hold is as bad as no number.
        if (!ok || !std::isfinite(value) || std::abs(value) > 1e12)
            throw std::invalid_argument("caption start is not a number: " + m.captured(1).toStdString());
        // The range check has to come first, because casting a double that qint64 cannot hold is
        // undefined. It also leaves room for the milliseconds: 1e12 times 1000 still fits. A start
        // of "12.9" gives 12 and 12000.
        const qint64 start = qint64(value);
        AudioTranscript segment;
        segment.start = start;
        segment.start_ms = start * 1000;
        segment.content = youTubeDecodeText(m.captured(3));
        segments.append(std::move(segment));
    }
    return segments;
}

std::optional<QString> YouTubeUtilsExtension::match(const QString& text, const QRegularExpression& pattern)
{
    // The count is -1 for an invalid pattern, so that case also returns none.
    if (pattern.captureCount() < 1)
        return std::nullopt;
    const QRegularExpressionMatch found = pattern.match(text);
    if (!found.hasMatch())
        return std::nullopt;
    return found.captured(1);
}

QCoro::Task<Json> YouTubeUtilsExtension::fetchMetadata(QString videoUrl)
{
    // An unrecognized link becomes an empty id and the page is still requested; the checks on the
    // page then decide how the read fails.
    const QString id = YoutubeVideoUrl::parseVideoId(videoUrl).value_or(QString());
    const QString html = co_await fetchVideo(id);
    const std::optional<QString> player = match(html, youTubePlayerPattern());
    const std::optional<QString> data = match(html, youTubeDataPattern());
    // Both objects are required, although getTranscripts reads just the player data.
    if (!player || !data)
        throw MetricNotAvailableError();
    Json metadata = Json::object();
    metadata["player"] = WJson::parse(*player);
    metadata["data"] = WJson::parse(*data);
    // Taken after both keys are set: ordered_json keeps its members in a vector, so adding "data"
    // may move "player" and leave an earlier reference dangling.
    const Json& decoded = metadata["player"];
    if (decoded.is_object()) {
        const Json* status = WJson::find(decoded, "playabilityStatus");
        // The phrase is looked for in the text of the whole status object, whichever key holds it.
        // It is English, which is why the "en-US" request header matters.
        if (status && status->is_object()
            && WJson::textForm(*status).contains(QLatin1String("This is a private video")))
            throw PrivateVideoError();
    }
    co_return metadata;
}

QCoro::Task<QString> YouTubeUtilsExtension::fetchVideo(QString videoId)
{
    co_return co_await fetchHtml(std::move(videoId));
}

QCoro::Task<QString> YouTubeUtilsExtension::fetchHtml(QString videoId)
{
    const QString address = ExternalApis::watchPageEndpoint() + QStringLiteral("?v=")
        + QString::fromLatin1(QUrl::toPercentEncoding(videoId));
    const QString html = QString::fromUtf8(co_await fetch(address));
    // Tested before the playability marker, so a page that carries both is reported as too many
    // requests.
    if (html.contains(QLatin1String("class=\"g-recaptcha")))
        throw TooManyRequestsError();
    if (html.contains(QLatin1String("playabilityStatus")))
        co_return html;
    throw VideoUnavailableError();
}

QCoro::Task<QString> YouTubeUtilsExtension::fetchXmlTranscript(QString captionUrl)
{
    co_return QString::fromUtf8(co_await fetch(std::move(captionUrl)));
}

QCoro::Task<QByteArray> YouTubeUtilsExtension::fetch(QString url)
{
    WRequestArgs args;
    args.options = youTubePageOptions();
    try {
        // Awaited inside the try, because a request's failure surfaces at the co_await.
        co_return co_await requestRaw(std::move(url), std::move(args));
    } catch (...) {
        throw WException::from(std::current_exception());
    }
}
