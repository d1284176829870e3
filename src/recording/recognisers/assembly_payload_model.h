#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <QStringList>

#include <optional>

// The realtime session the product server hands out ("/zub_realtime"). Every key may be absent.
struct AssemblyPayloadModel {
    std::optional<bool> enabled; // false refuses the session; absent allows it
    std::optional<QString> token;
    std::optional<bool> format_turns;
    std::optional<double> end_of_turn_confidence_threshold;
    std::optional<qint64> min_end_of_turn_silence_when_confident;
    std::optional<qint64> max_turn_silence;
    std::optional<QString> realtime_url;
    QStringList word_boost;
    std::optional<QString> encoding;
    std::optional<qint64> endUtteranceSilenceThreshold;
    std::optional<bool> disablePartialTranscripts;
    std::optional<qint64> sample_rate;
    std::optional<QString> force_end_of_utterance_message;
    std::optional<QString> terminate_session_message;
    std::optional<qint64> expires_at;
    std::optional<QString> model;

    // The threshold is read as a decimal, so an integer there is accepted.
    static AssemblyPayloadModel fromJson(const nlohmann::ordered_json& map);
    // The keys in the fixed order, "word_boost" an empty list when none.
    nlohmann::ordered_json toJson() const;

    bool operator==(const AssemblyPayloadModel&) const = default;
};
