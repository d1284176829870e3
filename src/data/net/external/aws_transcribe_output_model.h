#pragma once

#include "kit/w_json.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

// The output of a batch transcription job as the server reports it.
struct AwsTranscribeOutputModel {
    std::optional<QString> jobName;
    std::optional<QString> status;
    std::optional<QString> transcript_url;
    std::optional<WJsonValue> results; // a map

    // Keys "jobName", "status", "transcript_url" and "results"; a "results" that is not a map
    // is a decoding error.
    static AwsTranscribeOutputModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const AwsTranscribeOutputModel&) const = default;
};
