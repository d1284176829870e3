#pragma once

#include "stand_in_types.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace testserver {

// One caption track of a stand-in video: kind "asr" marks automatic captions.
struct StandInCaptionTrack {
    QString languageCode;
    QString kind;
    QByteArray xml;
};

// The video site's public pages as far as captions need them: "/watch?v=<id>" answers a watch
// page with the player response and page data embedded as scripts, "/api/timedtext?v=<id>&i=<n>"
// the caption XML of the page's n-th track, and the product server's GET "/rest/zub_youtube"
// {type: "transcript", vid} the server-side captions {list}.
class StandInVideoSite {
public:
    enum class Page {
        Captions, // a playable video with its caption tracks (none: no "captions" entry)
        Captcha, // the site asks to prove a human is there
        PrivateVideo,
        WithoutPlayabilityStatus, // what an unknown or removed video shows
        WithoutPlayerResponse, // a page with a status but no player data
    };

    void addVideo(const QString& id, QList<StandInCaptionTrack> tracks, Page page = Page::Captions);
    // The server's caption answer for a video (default: two stand-in segments).
    void setServerCaptions(const QString& id, Json data);
    void clear();

    // Caption XML of (start, text) elements, the text written as given (already escaped).
    static QByteArray captionXml(const QList<QPair<QString, QString>>& texts);

    // The answer for a path of the site or "/rest/zub_youtube"; none for any other path.
    std::optional<Reply> answer(const LoggedRequest& request) const;

private:
    struct Video {
        QList<StandInCaptionTrack> tracks;
        Page page = Page::Captions;
    };

    Reply watchPage(const LoggedRequest& request) const;
    Reply timedText(const LoggedRequest& request) const;
    Reply serverCaptions(const LoggedRequest& request) const;

    QHash<QString, Video> m_videos;
    QHash<QString, Json> m_serverCaptions;
};

} // namespace testserver
