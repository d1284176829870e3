/*
 * Extracts the video id from a link, or gives none. parseVideoId is the lenient entry: it trims
 * the text, adds a missing scheme, then picks the id's place by host and path. parseLinkVideoId
 * demands an explicit scheme, no whitespace and a host from a shorter list before it hands the
 * link on. Both accept the hosts of the configured base addresses besides the fixed ones.
 */
#include "sources/video/youtube_video_url.h"

#include "data/net/external/external_apis.h"
#include "kit/crypto/w_object_store_settings.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

bool videoUrlIsVideoId(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    return pattern.match(text).hasMatch();
}

// "host" or "host:port"; QUrl keeps hosts in lower case.
QString videoUrlHostOf(const QString& base)
{
    return WObjectStoreSettings::hostOf(QUrl(base));
}

bool videoUrlIsSiteHost(const QString& host)
{
    // The leading dot lets "m.youtube.com" through but keeps "notyoutube.com" out.
    return host == QLatin1String("youtube.com") || host.endsWith(QLatin1String(".youtube.com"))
        || host == QLatin1String("youtube-nocookie.com") || host == QLatin1String("www.youtube-nocookie.com")
        || host == videoUrlHostOf(ExternalApis::videoSiteBase());
}

bool videoUrlIsShortHost(const QString& host)
{
    // The configured host has to count as short, since captionsOfSite builds its link on that base
    // and the id is parsed back out of it.
    return host == QLatin1String("youtu.be") || host == QLatin1String("www.youtu.be")
        || host == videoUrlHostOf(ExternalApis::videoShortLinkBase());
}

std::optional<QString> videoUrlChecked(const QString& id)
{
    return videoUrlIsVideoId(id) ? std::optional<QString>(id) : std::nullopt;
}

} // namespace

std::optional<QString> YoutubeVideoUrl::parseVideoId(const QString& link)
{
    QString text = link.trimmed();
    // Without a scheme QUrl would read "youtu.be/..." as a path and find no host.
    if (!text.contains(QLatin1String("://")))
        text.prepend(QStringLiteral("https://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    const QString host = WObjectStoreSettings::hostOf(url);
    // Empty parts are dropped, so "/shorts/ID/" with its trailing slash still gives two segments.
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (videoUrlIsShortHost(host))
        return segments.size() == 1 ? videoUrlChecked(segments.first()) : std::nullopt;
    if (!videoUrlIsSiteHost(host) || segments.isEmpty())
        return std::nullopt;
    const QString& first = segments.first();
    // A missing "v" reads as an empty string, which the id check turns into none.
    if (first == QLatin1String("watch") && segments.size() == 1)
        return videoUrlChecked(QUrlQuery(url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded));
    if ((first == QLatin1String("shorts") || first == QLatin1String("embed") || first == QLatin1String("live"))
        && segments.size() == 2)
        return videoUrlChecked(segments.at(1));
    return std::nullopt;
}

std::optional<QString> YoutubeVideoUrl::parseLinkVideoId(const QString& link)
{
    static const QRegularExpression blank(QStringLiteral("\\s"));
    static const QRegularExpression scheme(
        QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
    // Whitespace is refused even at the ends, where parseVideoId would trim it.
    if (link.contains(blank) || !scheme.match(link).hasMatch())
        return std::nullopt;
    const QString host = WObjectStoreSettings::hostOf(QUrl(link, QUrl::StrictMode));
    // Subdomains are listed one by one here: "music.youtube.com" passes parseVideoId but not this
    // test, unless a configured base names it.
    const bool known = host == QLatin1String("youtube.com") || host == QLatin1String("www.youtube.com")
        || host == QLatin1String("m.youtube.com") || host == QLatin1String("youtu.be")
        || host == videoUrlHostOf(ExternalApis::videoSiteBase())
        || host == videoUrlHostOf(ExternalApis::videoShortLinkBase());
    return known ? parseVideoId(link) : std::nullopt;
}
