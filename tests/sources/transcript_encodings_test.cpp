/*
 * Checks how transcripts are merged, attached to a source and turned into text and back. The merge
 * tests feed short segment lists to fixTranscripts, first with the default gap threshold and then
 * with a configured one. The source tests follow the cached script and the content field as
 * setters replace the data behind them. The text tests pin the line format that toContent writes
 * and fromContent reads, including what is lost on the way.
 */
#include "sources/model/note_source_model_extension.h"

#include "kit/config/w_config_provider.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_keys.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QTemporaryDir>
#include <QWidget>

namespace S = NoteSourceModelExtension;
namespace L = ListAudioTranscriptExtension;

namespace {

using Json = nlohmann::ordered_json;

// Sets only the fields that the tests vary; starts are in seconds, and an absent value stays
// distinct from 0 or an empty text.
AudioTranscript seg(std::optional<qint64> start, std::optional<QString> content, std::optional<QString> speaker = {},
    std::optional<QString> translation = {})
{
    AudioTranscript s;
    s.start = start;
    s.content = std::move(content);
    s.speaker = std::move(speaker);
    s.translation = std::move(translation);
    return s;
}

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QStringList contentsOf(const QList<AudioTranscript>& segments)
{
    QStringList contents;
    // Missing content gets a visible mark, so a comparison can tell it from an empty text.
    for (const AudioTranscript& s : segments)
        contents.append(s.content.value_or(QStringLiteral("<none>")));
    return contents;
}

} // namespace

TEST(TranscriptMerge, NeighboursOfOneSpeakerJoinWithinTheThreshold)
{
    const QString bob = text("Bob");
    // Each gap up to 24 is 8 s; 40 is 16 s after 24.
    QList<AudioTranscript> merged = SourceTraits::fixTranscripts({ seg(0, text("a"), bob), seg(8, text("b"), bob),
        seg(16, text("c"), bob), seg(24, text("d"), bob), seg(40, text("e"), bob) });
    // The gap is measured from the previous neighbour, not from the start of the merged segment:
    // "d" at 24 still joins although the segment began at 0. The 16 s before "e" are too long, so
    // it stands alone.
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0].start, 0);
    EXPECT_EQ(merged[0].content, text("a b c d"));
    EXPECT_EQ(merged[1].start, 40);

    // A change of speaker always starts a new segment; two missing speakers are the same.
    EXPECT_EQ(SourceTraits::fixTranscripts({ seg(0, text("a"), bob), seg(1, text("b"), text("Ann")) }).size(), 2);
    EXPECT_EQ(SourceTraits::fixTranscripts({ seg(0, text("a")), seg(1, text("b")) }).size(), 1);

    // Punctuation attaches without a blank; translations join.
    EXPECT_EQ(SourceTraits::fixTranscripts({ seg(0, text("Hello")), seg(1, text(".")) })[0].content, text("Hello."));
    EXPECT_EQ(
        SourceTraits::fixTranscripts({ seg(0, text("Hello")), seg(1, text("world")) })[0].content, text("Hello world"));
    // Covers the four combinations of present and missing translations: a lone one is kept
    // unchanged, two are joined with a blank, and none stays absent instead of becoming an empty
    // text.
    const struct {
        std::optional<QString> first, second, joined;
    } translations[] = {
        { std::nullopt, std::nullopt, std::nullopt },
        { text("x"), std::nullopt, text("x") },
        { std::nullopt, text("y"), text("y") },
        { text("x"), text("y"), text("x y") },
    };
    for (const auto& t : translations)
        EXPECT_EQ(SourceTraits::fixTranscripts({ seg(0, text("a"), {}, t.first), seg(1, text("b"), {}, t.second) })[0]
                      .translation,
            t.joined);

    // A later start of 0 or none counts as the merged segment's start; the gap runs between neighbours.
    merged = SourceTraits::fixTranscripts({ seg(30, text("a")), seg(0, text("b")), seg(std::nullopt, text("c")),
        seg(38, text("d")), seg(47, text("e")) });
    // "b" and "c" both count as starting at 30, so the gaps are 0, 0, 8 and 9 s and everything
    // joins. Taking the 0 literally would give "d" a gap of 38 s and split the list.
    EXPECT_EQ(contentsOf(merged), QStringList({ "a b c d e" }));

    // A merged segment keeps the first start_ms but loses the word list and the pending mark. The
    // missing second content joins as an empty text, which leaves the blank at the end of "w ".
    AudioTranscript rich = seg(5, text("w"));
    rich.start_ms = 5100;
    rich.is_pending = true;
    rich.words = QList<AudioTranscriptWord> { AudioTranscriptWord {} };
    merged = SourceTraits::fixTranscripts({ rich, seg(6, std::nullopt) });
    EXPECT_EQ(merged[0].start_ms, 5100);
    EXPECT_EQ(merged[0].content, text("w "));
    EXPECT_FALSE(merged[0].words);
    EXPECT_FALSE(merged[0].is_pending);

    // Lists with nothing to merge, of one segment or none, keep their size.
    EXPECT_EQ(SourceTraits::fixTranscripts({ seg(0, text("only")) }).size(), 1);
    EXPECT_TRUE(SourceTraits::fixTranscripts({}).isEmpty());
}

TEST(TranscriptMerge, TheThresholdComesFromTheConfiguration)
{
    QTemporaryDir dir;
    WStorageUtils::resetForTests(dir.filePath(QStringLiteral("prefs.json")));
    // Storage has to be ready before the map is written, and the map is written before the
    // provider is created and mounted.
    testsupport::await(WStorageUtils::init());
    testsupport::await(WStorageUtils::putMap(QStringLiteral("config"), Json { { "continuous_sentence_threshold", 3 } }));
    WConfigProvider config;
    QWidget navigator;
    WKeys::instance().mount(&config);
    WKeys::instance().navigatorKey.mount(&navigator);
    // The gaps are 2 and 3 s. With a threshold of 3 the first pair joins and the last segment
    // stays apart, so a gap must be below the threshold, not equal to it.
    EXPECT_EQ(SourceTraits::fixTranscripts({ seg(0, text("a")), seg(2, text("b")), seg(5, text("c")) }).size(), 2);
    // The keys hold pointers to the local provider and widget, so they are reset before those go
    // out of scope. With the configuration gone the default threshold applies again, and the same
    // list joins into one segment.
    WKeys::instance().resetForTests();
    WStorageUtils::resetForTests();
    EXPECT_EQ(SourceTraits::fixTranscripts({ seg(0, text("a")), seg(2, text("b")), seg(5, text("c")) }).size(), 1);
}

TEST(TranscriptOnSource, SettersScriptAndImages)
{
    SourceModel audio;
    audio.type = text("audio2");
    audio.script = text("stale");
    // The last argument asks for merging, which turns the two segments into one. Setting a
    // transcript also drops the script, since that was made from the old segments.
    SourceTraits::setLazyAudioTranscripts(audio, { seg(0, text("a")), seg(3, text("b")) }, true);
    EXPECT_FALSE(audio.script);
    ASSERT_EQ(audio.audio_transcript->size(), 1);
    // The script is built from the segments on first use and then kept in the source, as the next
    // line shows.
    EXPECT_EQ(SourceTraits::lazyScript(audio), text("a b"));
    EXPECT_EQ(audio.script, text("a b"));
    // Without the merge flag both segments stay and give one line each, with the outer white space
    // trimmed. The new result also proves that the cached "a b" was discarded.
    SourceTraits::setLazyAudioTranscripts(audio, { seg(0, text(" a")), seg(30, text("b\n")) });
    EXPECT_EQ(SourceTraits::lazyScript(audio), text("a\nb"));

    // With no transcript set, the script comes from the content, read as JSON rows of start and
    // text.
    SourceModel rows;
    rows.type = text("youtube2");
    rows.content = text(R"([[1,"x"],[2,"y"]])");
    EXPECT_EQ(SourceTraits::lazyScript(rows), text("x\ny"));
    SourceModel empty;
    empty.type = text("audio2");
    EXPECT_EQ(SourceTraits::lazyScript(empty), QString());
    // An empty result is not cached, so a transcript that arrives later can still supply the
    // script.
    EXPECT_FALSE(empty.script);
    SourceModel typed;
    typed.type = text("text2");
    typed.content = text("plain");
    // For a text source the content is returned as it is and is not copied into the script.
    EXPECT_EQ(SourceTraits::lazyScript(typed), text("plain"));
    EXPECT_FALSE(typed.script);

    SourceModel image;
    image.type = text("image");
    image.content = text("old");
    SourceTraits::setLazySourceImages(image, QList<SourceImage> { SourceImage { text("u"), text("l") } });
    EXPECT_FALSE(image.content);
    EXPECT_EQ(S::lazySourceImages(image).size(), 1);
    // No list and an empty list both write "[]" to the content, but source_images keeps the
    // difference between them.
    for (const auto& none : { std::optional<QList<SourceImage>>(), std::optional<QList<SourceImage>>(QList<SourceImage> {}) }) {
        SourceTraits::setLazySourceImages(image, none);
        EXPECT_EQ(image.content, text("[]"));
        EXPECT_EQ(image.source_images, none);
    }
}

TEST(TranscriptText, LinesOfTimeSpeakerTextAndTranslation)
{
    // 65 s is written as 01:05 and 3725 s as 01:02:05 (3600 + 120 + 5), so hours appear only when
    // needed. A missing start becomes 00:00, a line break inside a text becomes a blank so that
    // each segment stays on one line, and a blank translation is left out.
    const QList<AudioTranscript> segments = { seg(65, text("Hello"), text("Speaker 1"), text("Bonjour")),
        seg(std::nullopt, text("two\nlines"), text("  ")), seg(3725, std::nullopt, text("Bob")) };
    EXPECT_EQ(L::toContent(segments, true),
        text("01:05(Speaker 1): Hello(translation:Bonjour)\n00:00: two lines\n01:02:05(Bob):"));
    // The third argument shortens the translation to bare parentheses, without the "translation:"
    // label that fromContent is tested with.
    EXPECT_EQ(L::toContent(segments, true, true),
        text("01:05(Speaker 1): Hello(Bonjour)\n00:00: two lines\n01:02:05(Bob):"));
    EXPECT_EQ(L::toContent(segments, false), text("01:05: Hello(translation:Bonjour)\n00:00: two lines\n01:02:05:"));
    // With neither time nor speaker, the third segment has nothing to write and becomes an empty
    // line, hence the line break at the end.
    EXPECT_EQ(L::toContent(segments, false, false, false), text("Hello(translation:Bonjour)\ntwo lines\n"));
    EXPECT_EQ(L::toContent(segments, true, false, false), text("(Speaker 1): Hello(translation:Bonjour)\ntwo lines\n(Bob):"));
    EXPECT_EQ(L::toContent({}, true), QString());
}

TEST(TranscriptText, ReadingLines)
{
    const struct {
        const char* line;
        std::optional<qint64> start;
        std::optional<QString> speaker, content, translation;
    } cases[] = {
        { "01:02:05(Bob): hi", 3725, text("Bob"), text("hi"), std::nullopt },
        { "05:00: hi", 300, std::nullopt, text("hi"), std::nullopt },
        { "hi: there", 0, std::nullopt, text("there"), std::nullopt },
        // A parenthesised word before ":" reads as a speaker; the start is whatever the rest gives.
        { "00:05: see (a): b", std::nullopt, text("a"), text("b"), std::nullopt },
        { "01:05(Speaker 1): Hello(translation:Bonjour)", 65, text("Speaker 1"), text("Hello"), text("Bonjour") },
        { "00:10: I said (translation: yes) twice", 10, std::nullopt, text("I said  twice"), text("yes") },
        { "xx:yy: z", 0, std::nullopt, text("z"), std::nullopt },
    };
    for (const auto& c : cases) {
        const QList<AudioTranscript> read = L::fromContent(text(c.line));
        ASSERT_EQ(read.size(), 1) << c.line;
        EXPECT_EQ(read[0].speaker, c.speaker) << c.line;
        EXPECT_EQ(read[0].content, c.content) << c.line;
        EXPECT_EQ(read[0].translation, c.translation) << c.line;
        // The text form holds whole seconds only, so no milliseconds are made up when reading it.
        EXPECT_FALSE(read[0].start_ms) << c.line;
        if (c.start) {
            EXPECT_EQ(read[0].start, c.start) << c.line;
        }
    }
    // Lines without ": " are skipped, as is the timeless, speakerless form toContent can write.
    EXPECT_TRUE(L::fromContent(text("no separator\n\n")).isEmpty());
    // The line written here is just "a", which has no ": " to split at.
    EXPECT_TRUE(L::fromContent(L::toContent({ seg(1, text("a")) }, false, false, false)).isEmpty());
}

TEST(TranscriptText, RoundTripsThroughTheStoredTextForm)
{
    // The starts lie around the changes in the time format: 0, 59 (00:59), 3600 (01:00:00) and
    // 7322 (02:02:02). The colon inside the third text survives because no word in parentheses
    // stands before it.
    const QList<AudioTranscript> segments = { seg(0, text("first"), text("Ann")), seg(59, text("second"), text("Bob"), text("zweite")),
        seg(3600, text("third: with a colon")), seg(7322, text("last"), text("Ann"), text("letzte")) };
    const QList<AudioTranscript> back = L::fromContent(L::toContent(segments, true));
    ASSERT_EQ(back.size(), segments.size());
    for (qsizetype i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(back[i].start, segments[i].start) << i;
        EXPECT_EQ(back[i].speaker, segments[i].speaker) << i;
        EXPECT_EQ(back[i].content, segments[i].content) << i;
        EXPECT_EQ(back[i].translation, segments[i].translation) << i;
    }
    // Without speakers the labels are gone, the rest survives.
    const QList<AudioTranscript> plain = L::fromContent(L::toContent(segments, false));
    ASSERT_EQ(plain.size(), segments.size());
    EXPECT_FALSE(plain[0].speaker);
    EXPECT_EQ(plain[1].translation, text("zweite"));
    // A text that itself holds "(translation:" loses that part to the translation.
    const QList<AudioTranscript> marked = L::fromContent(L::toContent({ seg(1, text("see (translation: x) here")) }, false));
    EXPECT_EQ(marked[0].translation, text("x"));
}
