/*
 * Decodes transcript and note records from JSON and compares their re-encoded form with exact
 * text, which fixes key order as well as values. The tests pin how each record treats absent
 * fields: some are written as null, some as an empty list and some are left out. They also hold
 * the decoding strict, so a value of the wrong JSON type throws instead of being converted.
 */
#include "data/models/audio_transcript.h"
#include "data/models/note_content.h"
#include "record_test_support.h"

#include <gtest/gtest.h>

using namespace recordtest;

TEST(AudioTranscript, WordsStayAbsentOrEmptyAsGiven)
{
    // An absent word list is written as null, while the empty list below stays an empty list; the
    // two must not be merged.
    EXPECT_EQ(roundTrip<AudioTranscript>(R"({"start":3})"),
        R"({"start_ms":null,"start":3,"content":null,"translation":null,"speaker":null,"words":null,"is_pending":null})");
    EXPECT_EQ(AudioTranscript::fromJson(json(R"({"words":[]})")).toJson()["words"], Json::array());
}

TEST(AudioTranscriptWord, NumbersMustBeReals)
{
    EXPECT_EQ(AudioTranscriptWord::fromJson(json(R"({"confidence":1.0})")).confidence, 1.0);
    // The integer 1 is refused where 1.0 is accepted, though they are equal in value: the check is
    // on the JSON number's kind.
    for (const char* text : { R"({"confidence":1})", R"({"duration":0})", R"({"timestamp":"1.5"})" })
        EXPECT_THROW(AudioTranscriptWord::fromJson(json(text)), WJsonDecodeError) << text;
    // A bad word fails the whole segment.
    EXPECT_THROW(
        AudioTranscript::fromJson(json(R"({"words":[{"confidence":0.5},{"confidence":1}]})")), WJsonDecodeError);
}

TEST(AudioTranscript, CopyWithReplacesOnlyAGivenTranslationAndSharesWords)
{
    AudioTranscript segment = AudioTranscript::fromJson(
        json(R"({"start":1,"content":"hi","translation":"salut","words":[{"content":"hi","confidence":0.5}]})"));
    // A missing argument means keep the old translation, so copyWith cannot be used to clear one.
    const AudioTranscript same = segment.copyWith(std::nullopt);
    EXPECT_EQ(same, segment);
    const AudioTranscript changed = segment.copyWith(QStringLiteral("hola"));
    EXPECT_EQ(changed.translation, QStringLiteral("hola"));
    EXPECT_EQ(changed.content, segment.content);
    // Holds only while both lists point at the same data; a deep copy or a detach would fail here
    // even with equal words.
    EXPECT_TRUE(changed.words->isSharedWith(*segment.words));
}

TEST(AudioTranscript, DebugString)
{
    const auto segment = AudioTranscript::fromJson(
        json(R"({"start":4,"speaker":"S1","content":"hi","words":[{"confidence":0.5},{"confidence":0.1}]})"));
    // Of the two word confidences, 0.5 and 0.1, only 0.5 is printed. Absent values print as null,
    // as the next check shows.
    EXPECT_EQ(segment.toDebugString(), QStringLiteral("start(S1): 4, content: hi; confidence: 0.5"));
    EXPECT_EQ(AudioTranscript().toDebugString(), QStringLiteral("start(null): null, content: null; confidence: null"));
}

TEST(Transcribe, WritesTheErrorTextOnlyInTheErrorState)
{
    // The old error text is dropped because stat is not "error", and absent fields are omitted
    // rather than written as null.
    EXPECT_EQ(roundTrip<Transcribe>(R"({"stat":"loading","error_message":"old","job_name":"j"})"),
        R"({"stat":"loading","job_name":"j"})");
    EXPECT_EQ(roundTrip<Transcribe>(R"({"error_message":"bad","stat":"error"})"),
        R"({"stat":"error","error_message":"bad"})");
    // Without a stat the message is dropped too, leaving an empty object.
    EXPECT_EQ(roundTrip<Transcribe>(R"({"error_message":"bad"})"), "{}");
}

TEST(QuizModel, OptionsDefaultToAnEmptyList)
{
    const QuizModel empty = QuizModel::fromJson(Json::object());
    EXPECT_TRUE(empty.options.isEmpty());
    // Options are written as an empty list while the other absent fields become null.
    EXPECT_EQ(WJson::dump(empty.toJson()), R"({"original_index":null,"question":null,"answer":null,"options":[]})");

    const QuizModel quiz = QuizModel::fromJson(json(R"({"options":["a","b"],"answer":1})"));
    // The answer is a zero-based index into the options, so 1 picks "b".
    EXPECT_EQ(quiz.options.at(int(*quiz.answer)), QStringLiteral("b"));
    EXPECT_THROW(QuizModel::fromJson(json(R"({"answer":"1"})")), WJsonDecodeError);
    // One element that is not text fails the whole list.
    EXPECT_THROW(QuizModel::fromJson(json(R"({"options":["a",2]})")), WJsonDecodeError);
}

TEST(NoteContent, PodcastScriptAndShortVideoUrl)
{
    const PodcastModel podcast = PodcastModel::fromJson(Json::object());
    EXPECT_TRUE(podcast.transcript_list.isEmpty());
    EXPECT_EQ(podcast.toJson()["transcript_list"], Json::array());
    EXPECT_TRUE(BrainrotModel::fromJson(json(R"({"job_id":"j"})")).toJson()["url"].is_null());
    EXPECT_FALSE(TodoModel::fromJson(json(R"({"title":"t"})")).isDone());
}

TEST(NoteContent, FromRawJsonNeedsAJsonMap)
{
    EXPECT_THROW(MindmapModel::fromRawJson(QStringLiteral("[]")), WJsonDecodeError);
    EXPECT_THROW(PodcastModel::fromRawJson(QStringLiteral("[1]")), WJsonDecodeError);
    EXPECT_THROW(BrainrotModel::fromRawJson(QStringLiteral("not json")), WJsonDecodeError);
    // An empty object is accepted and equals a default-built model; only text that is not a JSON
    // object throws.
    EXPECT_EQ(MindmapModel::fromRawJson(QStringLiteral("{}")), MindmapModel {});
    EXPECT_TRUE(PodcastModel::fromRawJson(QStringLiteral("{}")).transcript_list.isEmpty());

    BrainrotModel video;
    video.job_id = QStringLiteral("j");
    EXPECT_EQ(video.toRawJson(),
        QStringLiteral(
            R"({"voice_id":null,"video_id":null,"url":null,"job_id":"j","status":null,"message":null,"summary":null})"));
    // The nulls written above must read back as absent fields, or the two models would differ.
    EXPECT_EQ(BrainrotModel::fromRawJson(video.toRawJson()), video);
}
