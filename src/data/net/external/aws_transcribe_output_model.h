#pragma once

#include "kit/models/w_stat.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <optional>

// The output of a batch transcription job in the cloud service's layout, as the server reports
// it. Numbers of this layout are written as texts and stay texts. Every field may be absent.
struct AwsTranscribeAlternative {
    std::optional<QString> translation;
    std::optional<QString> confidence;
    std::optional<QString> content;

    static AwsTranscribeAlternative fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;
    bool operator==(const AwsTranscribeAlternative&) const = default;
};

struct AwsTranscribeItem {
    std::optional<QString> type; // "pronunciation" or "punctuation"
    QList<AwsTranscribeAlternative> alternatives;
    std::optional<QString> start_time; // seconds
    std::optional<QString> end_time;
    std::optional<QString> speaker_label; // such as "spk_0"

    static AwsTranscribeItem fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;
    bool operator==(const AwsTranscribeItem&) const = default;
};

struct AwsTranscribeAudioSegment {
    std::optional<qint64> id;
    std::optional<QString> transcript;
    std::optional<QString> translation;
    std::optional<QString> start_time;
    std::optional<QString> end_time;
    std::optional<QString> speaker_label;

    static AwsTranscribeAudioSegment fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;
    bool operator==(const AwsTranscribeAudioSegment&) const = default;
};

struct AwsTranscribeResults {
    QList<AwsTranscribeItem> items;
    QList<AwsTranscribeAudioSegment> audio_segments;

    static AwsTranscribeResults fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;
    bool operator==(const AwsTranscribeResults&) const = default;
};

struct AwsTranscribeOutputModel {
    using Results = AwsTranscribeResults;
    using Item = AwsTranscribeItem;
    using Alternative = AwsTranscribeAlternative;
    using AudioSegment = AwsTranscribeAudioSegment;

    std::optional<QString> jobName;
    std::optional<QString> status; // "IN_PROGRESS", "COMPLETED", "FAILED", ...
    std::optional<QString> transcript_url;
    std::optional<Results> results;

    // A present "results", item or alternative that is not a map, or a present list that is not
    // a list, fails; absent keys never do. Absent lists read as empty.
    static AwsTranscribeOutputModel fromJson(const nlohmann::ordered_json& map);
    // The result lists are always written; an absent "results" is written as null.
    nlohmann::ordered_json toJson() const;

    bool operator==(const AwsTranscribeOutputModel&) const = default;
};

namespace AwsTranscribeOutputModelExtension {
// "FAILED" error, "COMPLETED" success, "IN_PROGRESS" loading, anything else (or none) unset.
WStat stat(const AwsTranscribeOutputModel& model);
} // namespace AwsTranscribeOutputModelExtension
