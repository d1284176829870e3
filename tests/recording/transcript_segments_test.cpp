// Speech results of every back end as transcript segments, the batch result records and the
// realtime session record.
#include "data/net/external/aws_transcribe_output_model.h"
#include "kit/w_exception.h"
#include "recording/recognisers/assembly_payload_model.h"
#include "recording/recognisers/realtime_recogniser.h"
#include "recording/transcript/audio_transcript_extension.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;
namespace Ext = AudioTranscriptExtension;

// Builds one streaming result with a single alternative. Each entry of speakers becomes one item,
// and a null entry becomes an item with no Speaker key at all.
Json streamingResult(const Json& startTime, bool partial, const char* text, const std::vector<Json>& speakers)
{
    // Starts as an explicit array so that an empty speakers list is encoded as [] and not as null.
    Json items = Json::array();
    for (const Json& speaker : speakers)
        items.push_back(speaker.is_null() ? Json { { "Content", "w" } } : Json { { "Content", "w" }, { "Speaker", speaker } });
    Json result = { { "IsPartial", partial }, { "Alternatives", { { { "Transcript", text }, { "Items", items } } } } };
    // A null start leaves the key out, so the case tests an absent StartTime rather than a null
    // one.
    if (!startTime.is_null())
        result["StartTime"] = startTime;
    return result;
}

} // namespace

TEST(TranscriptSegments, StreamingResultsRoundTheirStartAndLabelOnlyFinalResults)
{
    struct Case {
        Json start;
        bool partial;
        // Passed as the second argument of fromAwsResult; without it even a final result gets no
        // speaker.
        bool labels;
        std::vector<Json> speakers;
        qint64 startMs;
        qint64 start_;
        std::optional<QString> speaker;
    };
    // Seconds are rounded from the original value, not from the rounded milliseconds: 0.4999 gives
    // 500 ms but second 0, where rounding 500 ms again would give 1. Halves go up, so 12.5 gives
    // 13. The most frequent speaker wins, numeric labels are shown plus one ("1" becomes "Speaker
    // 2"), other labels stay as they are, and a final labelled result whose items name nobody
    // falls back to "Speaker 1".
    const Case cases[] = {
        { 12.5, false, false, {}, 12500, 13, std::nullopt },
        { 0.4999, false, false, {}, 500, 0, std::nullopt },
        { nullptr, false, false, {}, 0, 0, std::nullopt },
        { 1.0, true, true, { "0", "0" }, 1000, 1, std::nullopt }, // partial: never a speaker
        { 1.0, false, true, { "1", "0", "1", "0" }, 1000, 1, QStringLiteral("Speaker 2") }, // tie: first seen
        { 1.0, false, true, { nullptr, nullptr }, 1000, 1, QStringLiteral("Speaker 1") },
        { 1.0, false, true, {}, 1000, 1, QStringLiteral("Speaker 1") },
        { 1.0, false, true, { "guest", "guest", "0" }, 1000, 1, QStringLiteral("guest") },
        { 1.0, false, false, { "3" }, 1000, 1, std::nullopt },
    };
    for (const Case& c : cases) {
        const AudioTranscript segment = Ext::fromAwsResult(streamingResult(c.start, c.partial, "hello", c.speakers), c.labels);
        EXPECT_EQ(segment.start_ms, c.startMs) << c.start.dump();
        EXPECT_EQ(segment.start, c.start_) << c.start.dump();
        EXPECT_EQ(segment.speaker, c.speaker) << c.start.dump();
        EXPECT_EQ(segment.is_pending, c.partial);
        EXPECT_EQ(segment.content, "hello");
    }
    // No alternative: empty text, no speaker even when final and labelled.
    const AudioTranscript bare = Ext::fromAwsResult(Json { { "StartTime", 2.0 }, { "Alternatives", Json::array() } }, true);
    EXPECT_EQ(bare.content, "");
    EXPECT_FALSE(bare.speaker);
    // An empty array gives no speaker, unlike an alternative with an empty item list, which falls
    // back to "Speaker 1" in the cases above.
    EXPECT_FALSE(Ext::_getSpeaker(Json::array()));
}

TEST(TranscriptSegments, GrpcResultsStartAtTheirFirstWordOrTheirEnd)
{
    GoogleSpeechResult result;
    // Durations are seconds plus nanoseconds, so the result ends at 7.5 s while its first word
    // starts at 3.9 s.
    result.result_end_time = { 7, 500000000 };
    result.alternatives = { { QStringLiteral("  hi there "), { GoogleSpeechWord { GoogleSpeechDuration { 3, 900000000 } } } } };
    AudioTranscript segment = Ext::fromGoogleResult(result);
    EXPECT_EQ(segment.content, "hi there");
    // The nanoseconds are dropped, not rounded: 3.9 s gives second 3 and 3000 ms, where the
    // streaming conversion would give 4 and 3900.
    EXPECT_EQ(segment.start, 3);
    EXPECT_EQ(segment.start_ms, 3000);
    EXPECT_FALSE(segment.is_pending);

    // A word without a start time cannot place the segment, so the end time is used and cut the
    // same way, from 7.5 s to 7 and 7000.
    result.alternatives.first().words = { GoogleSpeechWord {} };
    segment = Ext::fromGoogleResult(result);
    EXPECT_EQ(segment.start, 7);
    EXPECT_EQ(segment.start_ms, 7000);

    EXPECT_EQ(Ext::fromGoogleResult(GoogleSpeechResult {}).content, "");
}

TEST(TranscriptSegments, DeviceMapsNeverFail)
{
    // Text that is not a string is turned into one. Without a words key the list stays unset,
    // which is different from an empty list.
    AudioTranscript segment = Ext::fromMap(Json { { "text", 5 } });
    EXPECT_EQ(segment.content, "5");
    EXPECT_EQ(segment.start, 0);
    EXPECT_FALSE(segment.words);

    // Word times are in seconds here, so 1.5 gives 1500 ms and rounds to second 2. Numbers may
    // arrive as strings: "0.25" is parsed, while "x" leaves the confidence unset.
    segment = Ext::fromMap(Json { { "text", "a b" },
        { "words", { { { "timestamp", 1.5 }, { "duration", "0.25" }, { "confidence", "x" }, { "text", "a" } }, 7 } } });
    EXPECT_EQ(segment.start_ms, 1500);
    EXPECT_EQ(segment.start, 2);
    ASSERT_TRUE(segment.words);
    ASSERT_EQ(segment.words->size(), 2);
    EXPECT_EQ(segment.words->at(0).duration, 0.25);
    EXPECT_FALSE(segment.words->at(0).confidence);
    EXPECT_EQ(segment.words->at(0).content, "a");
    // The bare 7 is not a map, yet it keeps its place as a default word, so the list length still
    // matches the input.
    EXPECT_EQ(segment.words->at(1), AudioTranscriptWord {});

    // A first word that is not a map: start 0, the words still listed.
    segment = Ext::fromMap(Json { { "text", "x" }, { "words", { "oops" } } });
    EXPECT_EQ(segment.start, 0);
    EXPECT_EQ(segment.words->size(), 1);
    // Absent text leaves the content unset, whereas an empty speech result above gives an empty
    // string.
    EXPECT_FALSE(Ext::fromMap(Json::object()).content);
}

TEST(TranscriptSegments, BatchItemsNameTheirSpeakers)
{
    struct Case {
        std::optional<QString> label;
        std::optional<QString> startTime;
        std::optional<QString> speaker;
        qint64 start;
    };
    // The "spk_" prefix is replaced by "Speaker ", and a number after it is raised by one, so
    // spk_0 becomes "Speaker 1" while spk_guest becomes "Speaker guest". Labels without the prefix
    // pass through. Start times are strings, rounded to whole seconds (12.7 gives 13), and an
    // unreadable or missing one counts as 0.
    const Case cases[] = {
        { QStringLiteral("spk_0"), QStringLiteral("12.7"), QStringLiteral("Speaker 1"), 13 },
        { QStringLiteral("spk_1"), QStringLiteral("0.2"), QStringLiteral("Speaker 2"), 0 },
        { QStringLiteral("host"), QStringLiteral("oops"), QStringLiteral("host"), 0 },
        { QStringLiteral("spk_guest"), std::nullopt, QStringLiteral("Speaker guest"), 0 },
        { std::nullopt, QStringLiteral("3"), std::nullopt, 3 },
    };
    for (const Case& c : cases) {
        AwsTranscribeItem item;
        item.speaker_label = c.label;
        item.start_time = c.startTime;
        // The order matters: the segment takes its content from the third string and its
        // translation from the first.
        item.alternatives = { AwsTranscribeAlternative { QStringLiteral("hola"), QStringLiteral("0.9"), QStringLiteral("hello") } };
        const AudioTranscript segment = Ext::fromAwsTranscribeOutputItem(item);
        EXPECT_EQ(segment.speaker, c.speaker) << c.label.value_or("none").toStdString();
        EXPECT_EQ(segment.start, c.start);
        EXPECT_EQ(segment.content, "hello");
        EXPECT_EQ(segment.translation, "hola");
    }
}

TEST(TranscriptSegments, BatchResultRecordsReadAbsentListsAsEmptyAndRejectWrongShapes)
{
    // The item carries no alternatives on purpose; the list must come back empty instead of making
    // the parse fail.
    const Json document = { { "jobName", "j1" }, { "status", "COMPLETED" },
        { "results",
            { { "items", { { { "type", "pronunciation" }, { "start_time", "1.5" }, { "speaker_label", "spk_0" } } } },
                { "audio_segments", { { { "id", 3 }, { "transcript", "hi" } } } } } } };
    const AwsTranscribeOutputModel model = AwsTranscribeOutputModel::fromJson(document);
    ASSERT_TRUE(model.results);
    ASSERT_EQ(model.results->items.size(), 1);
    EXPECT_TRUE(model.results->items[0].alternatives.isEmpty());
    EXPECT_EQ(model.results->audio_segments[0].id, 3);
    // Writing the record and reading it back must lose nothing, including the lists that were
    // absent in the input.
    EXPECT_EQ(AwsTranscribeOutputModel::fromJson(model.toJson()), model);
    EXPECT_EQ(AwsTranscribeOutputModelExtension::stat(model), WStat::success);

    const AwsTranscribeOutputModel queued = AwsTranscribeOutputModel::fromJson(Json { { "status", "QUEUED" } });
    // A queued job maps to the same unset state as a record with no status, so callers cannot tell
    // the two apart by stat alone.
    EXPECT_EQ(AwsTranscribeOutputModelExtension::stat(queued), WStat::unset);
    EXPECT_TRUE(queued.toJson()["results"].is_null());
    EXPECT_EQ(AwsTranscribeOutputModelExtension::stat(AwsTranscribeOutputModel {}), WStat::unset);
    EXPECT_EQ(AwsTranscribeOutputModel::fromJson(Json { { "status", "FAILED" } }).status, "FAILED");
    EXPECT_EQ(AwsTranscribeOutputModelExtension::stat(AwsTranscribeOutputModel::fromJson(Json { { "status", "IN_PROGRESS" } })),
        WStat::loading);
    EXPECT_EQ(AwsTranscribeResults {}.toJson().dump(), R"({"items":[],"audio_segments":[]})");

    // Absent is allowed but a wrong type is not. The four inputs break one level each: results as
    // a string, an item as a number, alternatives as a string, and audio_segments as an object.
    for (const Json& wrong : { Json { { "results", "x" } }, Json { { "results", { { "items", { 1 } } } } },
             Json { { "results", { { "items", { { { "alternatives", "x" } } } } } } },
             Json { { "results", { { "audio_segments", Json::object() } } } } })
        EXPECT_THROW(AwsTranscribeOutputModel::fromJson(wrong), WException) << wrong.dump();
}

TEST(TranscriptSegments, RealtimeSessionRecordKeepsItsKeyOrder)
{
    // The threshold is given as an integer and must be read as the double 1.0. The model key comes
    // first here but last in the expected output, so the order is set by toJson and not by the
    // input.
    const AssemblyPayloadModel model = AssemblyPayloadModel::fromJson(
        Json { { "model", "m" }, { "end_of_turn_confidence_threshold", 1 }, { "token", "t" } });
    EXPECT_EQ(model.end_of_turn_confidence_threshold, 1.0);
    EXPECT_TRUE(model.word_boost.isEmpty());
    const Json encoded = model.toJson();
    // The keys are collected in iteration order. Json is the ordered variant, which keeps
    // insertion order; the default nlohmann type would sort them and hide a changed order.
    Json keys = Json::array();
    for (auto it = encoded.begin(); it != encoded.end(); ++it)
        keys.push_back(it.key());
    // All sixteen keys are written although only three were supplied, so unset fields still appear
    // in the output.
    EXPECT_EQ(keys.dump(),
        R"(["enabled","token","format_turns","end_of_turn_confidence_threshold","min_end_of_turn_silence_when_confident",)"
        R"("max_turn_silence","realtime_url","word_boost","encoding","endUtteranceSilenceThreshold",)"
        R"("disablePartialTranscripts","sample_rate","force_end_of_utterance_message","terminate_session_message",)"
        R"("expires_at","model"])");
    EXPECT_EQ(model.toJson()["word_boost"], Json::array());
    EXPECT_THROW(AssemblyPayloadModel::fromJson(Json { { "enabled", "yes" } }), WException);
}

TEST(TranscriptSegments, RealtimeTurnsBecomeSegmentsWithTheirWords)
{
    // The second word has neither start nor confidence, to show that a gap in one word does not
    // affect the other.
    const Json words = { { { "start", 1520 }, { "end", 1800 }, { "confidence", 0.93 }, { "text", "hello" } },
        { { "end", 2000 }, { "text", "you" } } };
    std::optional<AudioTranscript> segment = RealtimeRecogniser::toSegment(Json { { "audio_start", 1520 },
        { "text", "hello you" }, { "message_type", "FinalTranscript" }, { "words", words } });
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->start_ms, 1520);
    // Whole seconds are cut off here, not rounded: 1520 ms gives 1, where rounding would give 2.
    EXPECT_EQ(segment->start, 1);
    EXPECT_EQ(segment->is_pending, false);
    ASSERT_EQ(segment->words->size(), 2);
    // Word timestamps stay in milliseconds as received, unlike the device maps above, whose word
    // times are seconds.
    EXPECT_EQ(segment->words->at(0).timestamp, 1520.0);
    EXPECT_EQ(segment->words->at(0).confidence, 0.93);
    EXPECT_EQ(segment->words->at(0).content, "hello");
    EXPECT_FALSE(segment->words->at(1).timestamp);
    EXPECT_FALSE(segment->speaker);

    segment = RealtimeRecogniser::toSegment(Json { { "text", "hi" }, { "message_type", "PartialTranscript" } });
    ASSERT_TRUE(segment);
    // Without audio_start the milliseconds stay unset, while the whole-second start falls back to
    // 0.
    EXPECT_FALSE(segment->start_ms);
    EXPECT_EQ(segment->start, 0);
    EXPECT_EQ(segment->is_pending, true);
    // A numeric string is accepted as the start, and a missing message_type does not prevent a
    // segment.
    EXPECT_EQ(RealtimeRecogniser::toSegment(Json { { "text", "hi" }, { "audio_start", "2500" } })->start_ms, 2500);
    // Text decides whether there is a segment at all: empty or absent text gives none, even when a
    // start time is present.
    EXPECT_FALSE(RealtimeRecogniser::toSegment(Json { { "text", "" } }));
    EXPECT_FALSE(RealtimeRecogniser::toSegment(Json { { "audio_start", 5 } }));
}
