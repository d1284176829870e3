#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <optional>

// One recognised word. The numbers are in the producing recogniser's time unit and
// must be JSON reals when decoded.
struct AudioTranscriptWord {
    std::optional<double> duration;
    std::optional<double> timestamp;
    std::optional<double> confidence;
    std::optional<QString> content;

    static AudioTranscriptWord fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const AudioTranscriptWord&) const = default;
};

// One transcript segment.
struct AudioTranscript {
    std::optional<qint64> start_ms;
    std::optional<qint64> start; // whole seconds
    std::optional<QString> content;
    std::optional<QString> translation;
    std::optional<QString> speaker;
    std::optional<QList<AudioTranscriptWord>> words;
    std::optional<bool> is_pending; // a live result that may still be replaced

    static AudioTranscript fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    // Equal to this segment but for `translation`, which changes only when one is given.
    AudioTranscript copyWith(const std::optional<QString>& newTranslation) const;
    // "start(speaker): start, content: ...; confidence: ..." for the recognisers' debug lines.
    QString toDebugString() const;

    bool operator==(const AudioTranscript&) const = default;
};

// A server transcription job of a source.
struct Transcribe {
    std::optional<QString> result_url;
    std::optional<QString> s3_output;
    std::optional<QString> stat; // "loading", "error", "success"; anything else is unset
    std::optional<QString> error_message;
    std::optional<QString> job_name;
    std::optional<bool> show_speaker;

    static Transcribe fromJson(const nlohmann::ordered_json& map);
    // Nulls removed; `error_message` only while `stat` is "error", so a stale text is dropped.
    nlohmann::ordered_json toJson() const;

    bool operator==(const Transcribe&) const = default;
};
