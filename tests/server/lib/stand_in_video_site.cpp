/*
 * Answers GET requests for a watch page, a caption track or a video's server-side captions from
 * two tables held in memory. addVideo and setServerCaptions fill the tables, clear empties them,
 * and the answering path is const, so a request changes neither. answer() picks the handler by
 * path and gives no value for a request it does not handle. The watch page and timedText depend on
 * each other: the page writes each track's list index into its address, and timedText reads that
 * index back.
 */
#include "stand_in_video_site.h"

namespace testserver {

namespace {

QByteArray videoSitePage(const QByteArray& scripts)
{
    return "<!DOCTYPE html><html lang=\"en\"><head><title>Stand-in video</title></head><body>" + scripts
        + "</body></html>";
}

// The value becomes compact JSON with more script right behind it: name "ytInitialData" and an
// empty object give "var ytInitialData = {};var meta = ...". A reader has to find where the object
// ends and cannot take the rest of the element as JSON.
QByteArray videoSiteScript(const char* name, const Json& value)
{
    return QByteArray("<script nonce=\"x\">var ") + name + " = " + QByteArray::fromStdString(value.dump()) + ";"
        + "var meta = document.createElement('meta');</script>";
}

} // namespace

void StandInVideoSite::addVideo(const QString& id, QList<StandInCaptionTrack> tracks, Page page)
{
    // Adding an id again replaces its tracks and its page kind.
    m_videos.insert(id, Video { std::move(tracks), page });
}

void StandInVideoSite::setServerCaptions(const QString& id, Json data)
{
    m_serverCaptions.insert(id, std::move(data));
}

void StandInVideoSite::clear()
{
    m_videos.clear();
    m_serverCaptions.clear();
}

QByteArray StandInVideoSite::captionXml(const QList<QPair<QString, QString>>& texts)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><transcript>";
    // The pair ("1.5", "Hi") gives <text start="1.5" dur="2.5">Hi</text>; the duration is the same
    // for each element, whatever the next start is.
    for (const auto& [start, text] : texts)
        xml += "<text start=\"" + start.toUtf8() + "\" dur=\"2.5\">" + text.toUtf8() + "</text>";
    return xml + "</transcript>";
}

std::optional<Reply> StandInVideoSite::answer(const LoggedRequest& request) const
{
    if (request.method != QLatin1String("GET"))
        return std::nullopt;
    if (request.path == QLatin1String("/watch"))
        return watchPage(request);
    if (request.path == QLatin1String("/api/timedtext"))
        return timedText(request);
    if (request.path == QLatin1String("/rest/zub_youtube"))
        return serverCaptions(request);
    return std::nullopt;
}

Reply StandInVideoSite::watchPage(const LoggedRequest& request) const
{
    const QString id = request.queryValue(QStringLiteral("v"));
    const auto found = m_videos.constFind(id);
    // An unknown id gets the page of a removed video, so found may be the end iterator from here
    // on. It is dereferenced again only after the Captions case, which an unknown id cannot reach.
    const Page page = found == m_videos.constEnd() ? Page::WithoutPlayabilityStatus : found->page;
    const Json data
        = { { "responseContext", { { "serviceTrackingParams", Json::array() } } }, { "contents", Json::object() } };
    switch (page) {
    case Page::Captcha:
        return Reply::raw(videoSitePage("<form action=\"/das_captcha\" method=\"POST\"><div class=\"g-recaptcha\" "
                                        "data-sitekey=\"stand-in\"></div></form>"),
            "text/html; charset=utf-8");
    case Page::WithoutPlayabilityStatus:
        return Reply::raw(videoSitePage("<p>This video isn't available anymore</p>"), "text/html; charset=utf-8");
    // The word playabilityStatus is in this page, but no ytInitialPlayerResponse is, so a reader
    // that tests for the word first gets past that test and then finds no player data.
    case Page::WithoutPlayerResponse:
        return Reply::raw(
            videoSitePage("<script>window.playabilityStatus = null;</script>"), "text/html; charset=utf-8");
    case Page::PrivateVideo: {
        const Json player = { { "playabilityStatus",
            { { "status", "LOGIN_REQUIRED" },
                { "messages", { "This is a private video. Please sign in to verify that you may see it." } } } } };
        return Reply::raw(
            videoSitePage(videoSiteScript("ytInitialPlayerResponse", player) + videoSiteScript("ytInitialData", data)),
            "text/html; charset=utf-8");
    }
    case Page::Captions:
        break;
    }
    // Caption addresses are absolute on the host the page was asked of, as the site writes them.
    const std::string host = request.header("host").toStdString();
    Json tracks = Json::array();
    // The index i is the key by which timedText finds the track again; the lang in the address is
    // not read there.
    for (qsizetype i = 0; i < found->tracks.size(); ++i) {
        const StandInCaptionTrack& track = found->tracks.at(i);
        Json entry = { { "baseUrl",
                           "http://" + host + "/api/timedtext?v=" + toStd(id) + "&i=" + std::to_string(i)
                               + "&lang=" + toStd(track.languageCode) },
            { "name", { { "simpleText", toStd(track.languageCode) } } }, { "vssId", std::string(".").append(toStd(track.languageCode)) },
            { "languageCode", toStd(track.languageCode) } };
        // A track without a kind has no "kind" key at all, rather than an empty string.
        if (!track.kind.isEmpty())
            entry["kind"] = toStd(track.kind);
        entry["isTranslatable"] = true;
        tracks.push_back(std::move(entry));
    }
    Json player = { { "responseContext", Json::object() },
        { "playabilityStatus", { { "status", "OK" }, { "playableInEmbed", true } } } };
    if (!tracks.empty())
        player["captions"] = { { "playerCaptionsTracklistRenderer", { { "captionTracks", tracks } } } };
    player["videoDetails"] = { { "videoId", toStd(id) }, { "title", "Stand-in video " + toStd(id) } };
    return Reply::raw(
        videoSitePage(videoSiteScript("ytInitialPlayerResponse", player) + videoSiteScript("ytInitialData", data)),
        "text/html; charset=utf-8");
}

Reply StandInVideoSite::timedText(const LoggedRequest& request) const
{
    const auto found = m_videos.constFind(request.queryValue(QStringLiteral("v")));
    bool ok = false;
    const qsizetype index = request.queryValue(QStringLiteral("i")).toLongLong(&ok);
    // The lookup is tested first because found->tracks needs a real entry. With two tracks, i=1
    // serves the second, while i=2, i=-1, i=x or no i at all gives 404.
    if (found == m_videos.constEnd() || !ok || index < 0 || index >= found->tracks.size())
        return Reply::raw("", "text/xml; charset=UTF-8", 404);
    return Reply::raw(found->tracks.at(index).xml, "text/xml; charset=UTF-8");
}

Reply StandInVideoSite::serverCaptions(const LoggedRequest& request) const
{
    const QString id = request.queryValue(QStringLiteral("vid"));
    if (request.queryValue(QStringLiteral("type")) != QLatin1String("transcript") || id.isEmpty())
        return Reply::apiError(1, QStringLiteral("type transcript and vid are required"));
    const auto found = m_serverCaptions.constFind(id);
    // Data that was set is sent as it stands, so it has to bring its own "list" key; the default
    // below is wrapped in one.
    if (found != m_serverCaptions.constEnd())
        return Reply::ok(*found);
    // start counts seconds and start_ms milliseconds, so the second segment has 4 and 4000.
    const Json list
        = Json::array({ { { "start", 0 }, { "start_ms", 0 }, { "content", "Stand-in captions of " + toStd(id) } },
            { { "start", 4 }, { "start_ms", 4000 }, { "content", "The second caption." } } });
    return Reply::ok({ { "list", list } });
}

} // namespace testserver
