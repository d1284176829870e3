// The live transcript: merging results, closing the pending segment, and translation through the
// stand-in's "/zub_translation", applied by key to the list of the moment the answer arrives.
#include "recording/session/record_provider.h"
#include "recording/transcript/live_transcript_merge.h"

#include "fake_transcriber.h"
#include "recording_fixture.h"

#include <QSignalSpy>

using namespace recordingtest;
using testserver::LoggedRequest;
using testserver::Scripted;
using testsupport::await;
using testsupport::waitUntil;
namespace Merge = LiveTranscriptMerge;

namespace {

AudioTranscript result(std::optional<qint64> startMs, const QString& text, bool pending,
    std::optional<QString> speaker = std::nullopt)
{
    AudioTranscript segment;
    segment.start_ms = startMs;
    // Whole seconds by integer division, so 2400 ms gives second 2. A segment built without a
    // start has neither field set.
    segment.start = startMs ? std::optional<qint64>(*startMs / 1000) : std::nullopt;
    segment.content = text;
    segment.is_pending = pending;
    segment.speaker = std::move(speaker);
    return segment;
}

// A star marks a pending segment and "=" introduces its translation, so a closed "a" translated as
// "A" reads "a=A" and a pending "b" reads "b*". Missing content shows as an empty string.
QStringList texts(const QList<AudioTranscript>& segments)
{
    QStringList out;
    for (const AudioTranscript& s : segments)
        out << s.content.value_or(QString()) + (s.is_pending.value_or(false) ? QStringLiteral("*") : QString())
                + (s.translation ? QStringLiteral("=") + *s.translation : QString());
    return out;
}

} // namespace

TEST(LiveTranscriptMerge, PendingResultsWithinSixSecondsReplaceEachOther)
{
    QList<AudioTranscript> list;
    EXPECT_EQ(Merge::merge(list, result(0, "a", true), 0), Merge::TranslateAsk::None);
    EXPECT_EQ(Merge::merge(list, result(3000, "b", true), 0), Merge::TranslateAsk::None) << "it replaced the only segment";
    // c starts 5 s after a and 2 s after b, inside the six seconds by either measure, so the list
    // still holds one pending segment.
    Merge::merge(list, result(5000, "c", true), 0);
    EXPECT_EQ(texts(list), QStringList { "c*" });

    // At 6 s after a pending one: the first is closed and keeps going.
    list = {};
    Merge::merge(list, result(0, "a", true), 0);
    // The limit itself already counts as too far: 6000 - 0 is exactly 6 s, so b is appended.
    // Closing a makes it ready for translation, while b is still open and is left out.
    EXPECT_EQ(Merge::merge(list, result(6000, "b", true), 0), Merge::TranslateAsk::AllButLast);
    EXPECT_EQ(texts(list), (QStringList { "a", "b*" }));

    // A closed pending segment without a speaker takes the one before it.
    list = { result(0, "x", false, QStringLiteral("Speaker 2")), result(10000, "y", true) };
    // z comes 10 s after y, which closes y. Since y has no speaker of its own, it inherits
    // "Speaker 2" from x.
    Merge::merge(list, result(20000, "z", true), 0);
    EXPECT_EQ(list[1].speaker, "Speaker 2");
    EXPECT_EQ(list[1].is_pending, false);
}

TEST(LiveTranscriptMerge, FinalResultsAreReplacedOnlyByTheSameStart)
{
    QList<AudioTranscript> list;
    Merge::merge(list, result(2000, "a", false), 0);
    // 2400 ms and 2000 ms both fall in second 2, so the new result takes the place of the old one,
    // although the old one was final and the new one is pending.
    Merge::merge(list, result(2400, "a2", true), 0);
    EXPECT_EQ(texts(list), QStringList { "a2*" }) << "same start second replaces";
    list = { result(2000, "a", false) };
    // The six-second window applies to a pending last segment only. Here the last one is final and
    // second 3 differs from second 2, so b gets its own row.
    Merge::merge(list, result(3000, "b", false), 0);
    EXPECT_EQ(texts(list), (QStringList { "a", "b" })) << "appended even less than 6 s later";

    // Offsets of restarted connections; results without a start keep what they had.
    list = {};
    // The offset is added before the seconds are derived: 2000 + 61500 = 63500 ms, which is second
    // 63.
    Merge::merge(list, result(2000, "late", false), 61500);
    EXPECT_EQ(list[0].start_ms, 63500);
    EXPECT_EQ(list[0].start, 63);
    // The offset must not turn a missing start into 61500 ms, so the field stays empty.
    Merge::merge(list, result(std::nullopt, "bare", false), 61500);
    EXPECT_FALSE(list.last().start_ms);
}

TEST(LiveTranscriptMerge, TranslationIsAskedForNewStartsAndSpeakerLabels)
{
    QList<AudioTranscript> list;
    EXPECT_EQ(Merge::merge(list, result(0, "a", false, QStringLiteral("Speaker 1")), 0), Merge::TranslateAsk::Whole);
    // An empty speaker counts as no label. The start second is unchanged too, so nothing new calls
    // for a translation.
    EXPECT_EQ(Merge::merge(list, result(0, "a", false, QStringLiteral("")), 0), Merge::TranslateAsk::None);
    EXPECT_EQ(Merge::merge(list, result(4000, "b", false), 0), Merge::TranslateAsk::AllButLast);

    // Selection: content, not yet translated (unless asked), the last one left out (unless asked).
    list = { result(0, "a", false), result(1000, "", false), result(2000, "c", false), result(3000, "d", true) };
    list[2].translation = QStringLiteral("C");
    // Only a is left: the second segment has no content, c already has a translation and d is the
    // last.
    EXPECT_EQ(texts(Merge::selectForTranslation(list, false, false)), QStringList { "a" });
    EXPECT_EQ(texts(Merge::selectForTranslation(list, true, true)), (QStringList { "a", "c=C", "d*" }));
    EXPECT_TRUE(Merge::selectForTranslation({}, false, false).isEmpty());
    // Tells the two flags apart. The second argument admits the last segment, the third admits
    // translated ones. With only the third set, a lone segment is still the last one and stays
    // out.
    EXPECT_TRUE(Merge::selectForTranslation({ result(0, "a", false) }, false, true).isEmpty());
}

TEST(LiveTranscriptMerge, AnswersApplyByKeyToAListThatGrewMeanwhile)
{
    const QList<AudioTranscript> asked = { result(0, "a", false), result(7000, "b", false, QStringLiteral("S")) };
    // Lines of the answer are paired with the asked segments by position, so one line for two
    // segments translates the first and leaves b as it was.
    const QList<AudioTranscript> copies
        = Merge::translatedCopies(asked, nlohmann::ordered_json { { "list", { "A" } } }); // shorter answer
    EXPECT_EQ(texts(copies), (QStringList { "a=A", "b" }));
    // An answer without a "list" is an error, unlike one that is merely too short.
    EXPECT_THROW(Merge::translatedCopies(asked, nlohmann::ordered_json::object()), WException);

    QList<AudioTranscript> now = asked;
    now.append(result(14000, "c", true));
    now[0].start_ms = 400; // the same key: start second 0, no speaker
    ASSERT_TRUE(Merge::applyTranslations(now, Merge::translatedCopies(asked, { { "list", { "A", "B" } } })));
    EXPECT_EQ(texts(now), (QStringList { "a=A", "b=B", "c*" }));
    // The key is the start second, an underscore and the speaker: 7000 ms with speaker S gives
    // "7_S".
    EXPECT_EQ(Merge::translationKey(now[1]), "7_S");
    // No segment in the list starts at second 99, so nothing is changed and the call reports
    // false.
    EXPECT_FALSE(Merge::applyTranslations(now, { result(99000, "z", false) }));

    // Words the recogniser never confirmed are no line of the transcript.
    EXPECT_TRUE(Merge::fixTranscript(now));
    EXPECT_EQ(texts(now), (QStringList { "a=A", "b=B" }));
    // The return value tells whether anything was removed, so a second pass over the cleaned list
    // gives false.
    EXPECT_FALSE(Merge::fixTranscript(now));
}

namespace {

// A recording on the fake transcriber, translated by the stand-in (which answers "[to] text").
class LiveTranslationTest : public FakeTranscriberFixture {
protected:
    void startRecording(bool translatable, const QString& to = QStringLiteral("fr-FR"))
    {
        RecordProvider::StartOptions o;
        o.id = QStringLiteral("12_34");
        o.path = dir.filePath(QStringLiteral("audios/34.m4a"));
        o.startTranscribe = true;
        o.translatable = translatable;
        o.from = QStringLiteral("en-US");
        o.to = to;
        ASSERT_TRUE(await(provider->start(std::move(o))));
        // Segments are delivered through the transcriber's callback, so the helper returns only
        // once the provider has its transcribe sink.
        ASSERT_TRUE(waitUntil([&] { return provider->hasTranscribeSink(); }));
    }

    // Calls the newest request's callback directly. At least one request must exist, because
    // last() needs a non-empty list.
    void deliver(const AudioTranscript& segment) { transcriber->requests.last().onTranscript(segment); }

    // A running total for the whole test, counted when a request arrives and not when it is
    // answered. Tests therefore expect 1, then 2.
    int translations() const { return server.count(QStringLiteral("/rest/zub_translation")); }
};

} // namespace

TEST_F(LiveTranslationTest, TheSecondSegmentTranslatesTheFirstAndALabelledOneItself)
{
    startRecording(true);
    QSignalSpy lists(&provider->liveTranscript(), &LiveTranscript::changed);
    deliver(result(0, "hello", false));
    deliver(result(5000, "world", true));
    // Both conditions are needed: the provider is also idle before the request goes out, and the
    // request is counted before its answer has been applied.
    ASSERT_TRUE(
        waitUntil([&] { return !provider->liveTranscript().translation().isTranslating() && translations() == 1; }));
    const LoggedRequest asked = server.last(QStringLiteral("/rest/zub_translation"));
    EXPECT_EQ(asked.json["list"], nlohmann::ordered_json({ "hello" }));
    EXPECT_EQ(asked.json["from"], "en-US");
    EXPECT_EQ(asked.json["to"], "fr-FR");
    EXPECT_EQ(asked.json["is_final"], false);
    EXPECT_EQ(texts(provider->liveTranscript().transcripts()), (QStringList { "hello=[fr-FR] hello", "world*" }));
    // Two deliveries and one applied translation make three changes; further signals are allowed.
    EXPECT_GE(lists.count(), 3);

    // A lone labelled segment asks for itself.
    provider->clear();
    deliver(result(0, "solo", false, QStringLiteral("Speaker 1")));
    ASSERT_TRUE(
        waitUntil([&] { return translations() == 2 && !provider->liveTranscript().translation().isTranslating(); }));
    EXPECT_EQ(server.last(QStringLiteral("/rest/zub_translation")).json["list"], nlohmann::ordered_json({ "solo" }));
}

TEST_F(LiveTranslationTest, NothingIsSentWhenOffOrIntoTheSameLanguageOrWithoutContent)
{
    startRecording(false);
    deliver(result(0, "a", false, QStringLiteral("S")));
    deliver(result(7000, "b", false));
    // Translation is on now, but the target equals the recording's own "en-US", so there is
    // nothing to translate.
    provider->liveTranscript().updateTranslate(true, QStringLiteral("en-US"));
    deliver(result(14000, "c", false));
    deliver(result(21000, "", false));
    provider->liveTranscript().updateTranslate(false, QStringLiteral("de-DE"));
    deliver(result(28000, "e", false));
    // An absent request cannot be waited for, so events are given time to settle before zero is
    // checked.
    settle();
    EXPECT_EQ(translations(), 0);

    // Over an empty or one-segment list a settings change sends nothing either.
    provider->clear();
    provider->liveTranscript().updateTranslate(true, QStringLiteral("de-DE"));
    // The only segment is also the last and has no speaker label, so neither rule for asking
    // applies.
    deliver(result(0, "only", true));
    settle();
    EXPECT_EQ(translations(), 0);
}

TEST_F(LiveTranslationTest, ASettingsChangeRetranslatesAndAnAnswerLandsOnTheGrownList)
{
    startRecording(true);
    deliver(result(0, "one", false));
    deliver(result(7000, "two", false));
    ASSERT_TRUE(
        waitUntil([&] { return translations() == 1 && !provider->liveTranscript().translation().isTranslating(); }));

    // A slow answer: the list grows meanwhile, and a request made then is dropped, not queued.
    server.script(QStringLiteral("/rest/zub_translation"), Scripted::delay(300).times(1));
    provider->liveTranscript().updateTranslate(true, QStringLiteral("de-DE"));
    // The answer is held back for 300 ms, so the two deliveries below fall while this request is
    // under way.
    ASSERT_TRUE(provider->liveTranscript().translation().isTranslating());
    deliver(result(14000, "three", false));
    deliver(result(21000, "four", true));
    ASSERT_TRUE(waitUntil([&] { return !provider->liveTranscript().translation().isTranslating(); }));
    settle();
    // One request into French and one into German. The request that "three" would have caused
    // found another under way and was dropped, which is why "two" and "three" end without a
    // translation.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_translation")), 2);
    EXPECT_EQ(server.last(QStringLiteral("/rest/zub_translation")).json["list"], nlohmann::ordered_json({ "one" }))
        << "already translated segments are sent again; the last is left out";
    EXPECT_EQ(
        texts(provider->liveTranscript().transcripts()), (QStringList { "one=[de-DE] one", "two", "three", "four*" }));
}

TEST_F(LiveTranslationTest, StopWaitsForTheFinalTranslationAtMostItsBound)
{
    mountConfig();
    startRecording(true);
    deliver(result(0, "one", false));
    deliver(result(7000, "two", false));
    ASSERT_TRUE(
        waitUntil([&] { return translations() == 1 && !provider->liveTranscript().translation().isTranslating(); }));

    // The final request hangs; the stop goes on after 3000 ms of the kit's clock, not before.
    server.script(QStringLiteral("/rest/zub_translation"), Scripted::delay(600000));
    bool stopped = false;
    // A coroutine lambda reaches its captures through the lambda object, so that object must
    // outlive the task. Kept in a named local declared before the task, it is destroyed after it.
    auto stop = [&]() -> QCoro::Task<void> {
        co_await provider->stop();
        stopped = true;
    };
    QCoro::Task<void> running = stop();
    WUiClock::instance().advance(200); // closing the connection waits that long
    // The clock moves on only after the final request has arrived, so the 2900 ms below count
    // against its wait.
    ASSERT_TRUE(waitUntil([&] { return translations() == 2; }));
    const LoggedRequest last = server.last(QStringLiteral("/rest/zub_translation"));
    EXPECT_EQ(last.json["is_final"], true);
    // The final request admits the last segment, while "one" already has its translation and is
    // not sent again.
    EXPECT_EQ(last.json["list"], nlohmann::ordered_json({ "two" })) << "the last segment, untranslated so far";
    WUiClock::instance().advance(2900);
    settle();
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(provider->liveTranscript().translation().isTranslating());
    // 2900 + 100 reaches the 3000 ms bound. The server still has not answered, so the stop
    // completes with "two" untranslated.
    WUiClock::instance().advance(100);
    ASSERT_TRUE(waitUntil([&] { return stopped; }));
    EXPECT_FALSE(provider->liveTranscript().translation().isTranslating());
    EXPECT_EQ(texts(provider->liveTranscript().transcripts()), (QStringList { "one=[fr-FR] one", "two" }));
}
