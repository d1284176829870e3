#pragma once

#include "data/models/youtube_detail_model.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

struct SourceModel;

// A video's details for the source views: from the source itself, from "ytb_" + id in the
// key-value store, or from the site's oEmbed service. One request per video for the whole
// process, kept even when it ended without details, so a failed video is not asked again until
// the next start.
class YoutubeDetails {
public:
    // The details the source already holds (its title and the payload's thumbnail), or none.
    static std::optional<YoutubeDetailModel> fromSource(const SourceModel& source);
    // The video id of the payload's link, or none.
    static std::optional<QString> videoIdOf(const SourceModel& source);
    // Stored details of this process's reads and writes; an undecodable value counts as none.
    static std::optional<YoutubeDetailModel> fromMemory(const QString& videoId);
    // The shared request for the video: stored details, else the service's (then stored).
    static QCoro::Task<std::optional<YoutubeDetailModel>> request(QString videoId);

    // Tests: forget the shared requests.
    static void resetForTests();
};
