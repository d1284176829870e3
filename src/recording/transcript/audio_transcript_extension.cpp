/*
 * Turns the results of several speech recognisers into AudioTranscript segments. Where a result
 * offers alternatives, the converters use the first one for the text, then derive a start time
 * and, for some sources, a speaker name. The JSON converters check types before reading, so a
 * missing or mistyped field becomes a default. Except for the Google path, which works in whole
 * seconds, each converter ends in segmentSetStart, which fills both start fields from one value.
 * No state is kept between calls.
 */
#include "recording/transcript/audio_transcript_extension.h"

#include "data/net/external/aws_transcribe_output_model.h"
#include "kit/w_json.h"
#include "kit/w_number_utils.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Halves away from zero.
qint64 segmentRound(double value)
{
    return qint64(std::llround(value));
}

// The two fields are rounded separately from the same value, so 1.6 s gives start_ms 1600 but
// start 2. LiveTranscriptMerge::merge later recomputes start by dividing start_ms, which gives 1
// with a zero offset.
void segmentSetStart(AudioTranscript& segment, double seconds)
{
    segment.start_ms = segmentRound(seconds * 1000);
    segment.start = segmentRound(seconds);
}

// The object check comes before the lookup, so callers can pass a value of any JSON type and test
// just the pointer.
const Json* segmentEntry(const Json& map, const char* key)
{
    return map.is_object() ? WJson::find(map, key) : nullptr;
}

QString segmentSpeakerLabel(const QString& label)
{
    bool numeric = false;
    // The whole label must parse as a number: "0" becomes "Speaker 1", while "spk_0" and the empty
    // label come back unchanged.
    const qint64 n = label.toLongLong(&numeric);
    return numeric ? QStringLiteral("Speaker ") + QString::number(n + 1) : label;
}

} // namespace

std::optional<double> AudioTranscriptExtension::readDecimal(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string()) {
        bool ok = false;
        // Surrounding spaces are dropped and the C locale applies, so " 1.5 " gives 1.5 and "1,5"
        // gives none.
        const double parsed = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

AudioTranscript AudioTranscriptExtension::fromAwsResult(const Json& result, bool showSpeakerLabel)
{
    AudioTranscript segment;
    const Json* startTime = segmentEntry(result, "StartTime");
    // Just a JSON number counts here. A number held as text gives 0, unlike in readDecimal.
    const double t = startTime && startTime->is_number() ? startTime->get<double>() : 0.0;
    const Json* partial = segmentEntry(result, "IsPartial");
    // Anything but a boolean true, a missing entry included, makes the result final.
    const bool pending = partial && partial->is_boolean() && partial->get<bool>();
    const Json* alternatives = segmentEntry(result, "Alternatives");
    const Json* alternative
        = alternatives && alternatives->is_array() && !alternatives->empty() ? &alternatives->front() : nullptr;
    const Json* transcript = alternative ? segmentEntry(*alternative, "Transcript") : nullptr;
    segment.content = transcript && transcript->is_string() ? QString::fromStdString(transcript->get<std::string>())
                                                            : QString();
    // A pending result gets no speaker, even with labelling on.
    if (alternative && !pending && showSpeakerLabel) {
        const Json* items = segmentEntry(*alternative, "Items");
        // Missing items are passed as an empty array, for which _getSpeaker returns none, and so
        // the default name applies.
        segment.speaker = _getSpeaker(items && items->is_array() ? *items : Json::array())
                              .value_or(QStringLiteral("Speaker 1"));
    }
    segmentSetStart(segment, t);
    segment.is_pending = pending;
    return segment;
}

std::optional<QString> AudioTranscriptExtension::_getSpeaker(const Json& items)
{
    // Labels in order of first appearance with their counts; a stable sort keeps that order on ties.
    std::vector<std::pair<QString, int>> counts;
    for (const Json& item : items) {
        const Json* speaker = segmentEntry(item, "Speaker");
        // Items without a text label are counted under the empty label and can win: two of them
        // against one "0" give no speaker.
        const QString label = speaker && speaker->is_string() ? QString::fromStdString(speaker->get<std::string>())
                                                              : QString();
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == label; });
        if (it == counts.end())
            counts.emplace_back(label, 1);
        else
            ++it->second;
    }
    // For the labels "1", "0", "0", "1" both counts are 2 and "1" came first, so the answer is
    // "Speaker 2".
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (counts.empty() || counts.front().first.isEmpty())
        return std::nullopt;
    return segmentSpeakerLabel(counts.front().first);
}

AudioTranscript AudioTranscriptExtension::fromGoogleResult(const GoogleSpeechResult& result)
{
    AudioTranscript segment;
    const GoogleSpeechAlternative* first = result.alternatives.isEmpty() ? nullptr : &result.alternatives.front();
    segment.content = first ? first->transcript.trimmed() : QString();
    GoogleSpeechDuration time = result.result_end_time;
    // The first word's start is preferred. The result's end time stands in when there are no words
    // or that start is not set.
    if (first && !first->words.isEmpty() && first->words.front().start_time)
        time = *first->words.front().start_time;
    // Whole seconds feed both fields and nanos is not used, so 3 s and 900000000 nanos give 3 and
    // 3000.
    segment.start = time.seconds;
    segment.start_ms = time.seconds * 1000;
    return segment;
}

AudioTranscript AudioTranscriptExtension::fromMap(const Json& map)
{
    AudioTranscript segment;
    // Text of another type is kept in its JSON text form, and a missing "text" leaves content as
    // constructed.
    if (const Json* text = segmentEntry(map, "text"))
        segment.content = text->is_string() ? QString::fromStdString(text->get<std::string>()) : WJson::textForm(*text);
    double t = 0;
    const Json* words = segmentEntry(map, "words");
    // The segment starts at its first word. With no words, or an unreadable timestamp there, it
    // starts at 0.
    if (words && words->is_array() && !words->empty() && words->front().is_object()) {
        const Json* timestamp = WJson::find(words->front(), "timestamp");
        t = timestamp ? readDecimal(timestamp).value_or(0.0) : 0.0;
    }
    if (words && words->is_array()) {
        QList<AudioTranscriptWord> list;
        // An element that is not an object still adds a default word, so the list keeps the
        // positions of the source array.
        for (const Json& element : *words) {
            AudioTranscriptWord word;
            if (element.is_object()) {
                word.timestamp = readDecimal(WJson::find(element, "timestamp"));
                word.duration = readDecimal(WJson::find(element, "duration"));
                word.confidence = readDecimal(WJson::find(element, "confidence"));
                if (const Json* text = WJson::find(element, "text"))
                    word.content = text->is_string() ? QString::fromStdString(text->get<std::string>())
                                                     : WJson::textForm(*text);
            }
            list.append(word);
        }
        // Reached for an empty array too, which sets an empty list. A missing "words" leaves the
        // field untouched.
        segment.words = list;
    }
    segmentSetStart(segment, t);
    return segment;
}

AudioTranscript AudioTranscriptExtension::fromAwsTranscribeOutputItem(const AwsTranscribeItem& item)
{
    AudioTranscript segment;
    bool ok = false;
    // Without a start time ok stays false, so absent and unparsable times both give 0.
    const double parsed = item.start_time ? item.start_time->trimmed().toDouble(&ok) : 0.0;
    const double t = ok ? parsed : 0.0;
    const AwsTranscribeAlternative* alternative = item.alternatives.isEmpty() ? nullptr : &item.alternatives.front();
    segment.content = alternative ? alternative->content.value_or(QString()) : QString();
    segment.translation = alternative ? alternative->translation : std::nullopt;
    if (item.speaker_label) {
        const QVariant n = WNumberUtils::instance().extractNumFromString(*item.speaker_label);
        // The number found is raised by one, so 0 becomes "Speaker 1". QString::number writes a
        // whole double without decimals.
        if (n.isValid())
            segment.speaker = QStringLiteral("Speaker ") + QString::number(n.toDouble() + 1);
        else {
            QString label = *item.speaker_label;
            const qsizetype at = label.indexOf(QLatin1String("spk_"));
            // The prefix is four characters long and just its first occurrence is replaced, so
            // "spk_a" becomes "Speaker a".
            if (at >= 0)
                label.replace(at, 4, QStringLiteral("Speaker "));
            segment.speaker = label;
        }
    }
    segmentSetStart(segment, t);
    return segment;
}
