#pragma once

#include "data/models/audio_transcript.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <optional>

// One caption track of a video read into transcript segments.
struct YouTubeTranscription {
    std::optional<QString> language; // the track's language code, such as "en"
    std::optional<QString> type; // "auto" for automatic captions, "manual" otherwise
    std::optional<QList<AudioTranscript>> data;

    static YouTubeTranscription fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool isManual() const { return type == QLatin1String("manual"); }

    bool operator==(const YouTubeTranscription&) const = default;
};
