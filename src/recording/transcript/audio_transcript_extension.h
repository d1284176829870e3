#pragma once

#include "data/models/audio_transcript.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <optional>

struct AwsTranscribeItem;

// The fields of a gRPC streaming recognition result that become a segment; the gRPC road maps
// the service's messages onto these.
struct GoogleSpeechDuration {
    qint64 seconds = 0;
    qint32 nanos = 0;
};

struct GoogleSpeechWord {
    std::optional<GoogleSpeechDuration> start_time; // none when not set
};

struct GoogleSpeechAlternative {
    QString transcript;
    QList<GoogleSpeechWord> words;
};

struct GoogleSpeechResult {
    QList<GoogleSpeechAlternative> alternatives;
    GoogleSpeechDuration result_end_time;
    bool is_final = false;
};

// Each speech back end's result as one transcript segment. Pure: nothing is stored.
namespace AudioTranscriptExtension {

// One streaming result of the event-stream recogniser ({"StartTime", "IsPartial", "Alternatives"}).
// Final results with speaker labelling on carry the majority speaker, at least "Speaker 1".
AudioTranscript fromAwsResult(const nlohmann::ordered_json& result, bool showSpeakerLabel);
// The majority "Speaker" label of the items ("Speaker n+1" for a numeric label); ties keep the
// order of first appearance. None without items or when the winner is the empty label.
std::optional<QString> _getSpeaker(const nlohmann::ordered_json& items);
AudioTranscript fromGoogleResult(const GoogleSpeechResult& result);
// One device recogniser result map ({"text", "words"}); never fails.
AudioTranscript fromMap(const nlohmann::ordered_json& map);
AudioTranscript fromAwsTranscribeOutputItem(const AwsTranscribeItem& item);

// A number, or a text holding one, as a decimal; none for anything else.
std::optional<double> readDecimal(const nlohmann::ordered_json* value);

} // namespace AudioTranscriptExtension
