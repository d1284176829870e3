/*
 * Checks how a source's transcripts and images move between typed lists and the compact JSON text
 * that requests carry. A transcript list is compressed into rows inside the content string, and
 * the lazy getters parse that string back when the list itself is absent. Images travel in a
 * similar way, as a JSON list encoded in the payload's url string. Single-row parsing throws on
 * malformed input, whereas the lazy getters answer with an empty list, and the tests hold both
 * behaviours.
 */
#include "data/extensions/source_model_extension.h"
#include "record_test_support.h"

#include <gtest/gtest.h>

using namespace recordtest;
namespace S = NoteSourceModelExtension;

namespace {

// Builds a segment with only the given fields set. Speaker and translation default to absent,
// which is not the same as empty text when rows are written.
AudioTranscript transcriptSegment(std::optional<qint64> start, const char* content, std::optional<QString> speaker = {},
    std::optional<QString> translation = {})
{
    AudioTranscript s;
    s.start = start;
    s.content = QString::fromUtf8(content);
    s.speaker = std::move(speaker);
    s.translation = std::move(translation);
    return s;
}

// Leaves everything but type and content absent, so a test sees only the effect of the fields it
// sets afterwards.
SourceModel source(const char* type, std::optional<QString> content = {})
{
    SourceModel s;
    s.type = QString::fromLatin1(type);
    s.content = std::move(content);
    return s;
}

} // namespace

TEST(CompactTranscripts, CompressWritesRowsWithTranslationsThatAreNotBlank)
{
    // No segments means no text at all, not the string "[]".
    EXPECT_EQ(S::compressTranscripts({}), std::nullopt);
    // A row is start, content, speaker, then an optional translation. The blank translation is
    // dropped, but the missing speaker keeps its place as null so that later positions do not
    // shift.
    EXPECT_EQ(S::compressTranscripts({ transcriptSegment(5, "Hi", std::nullopt, QStringLiteral("  ")) }),
        QStringLiteral(R"([[5,"Hi",null]])"));
    EXPECT_EQ(S::compressTranscripts({ transcriptSegment(5, "Hi", std::nullopt, QStringLiteral("Salut")),
                  transcriptSegment(std::nullopt, "x", QStringLiteral("Bob")) }),
        QStringLiteral(R"([[5,"Hi",null,"Salut"],[null,"x","Bob"]])"));
}

TEST(CompactTranscripts, ParseRowsIncludingLegacyTranslations)
{
    struct Case {
        const char* row;
        std::optional<qint64> start;
        std::optional<QString> content;
        std::optional<QString> speaker;
        std::optional<QString> translation;
    };
    // Fractional starts are cut toward zero: 12.9 gives 12 and -1.5 gives -1. A "(translation:
    // ...)" tail in the content is split off only if the row has no fourth element, and the space
    // before it stays in the content. The rows holding that tail use the raw string delimiter x
    // because their text contains a parenthesis followed by a quote, which would end a plain raw
    // string.
    const Case cases[] = {
        { R"([12.9,"x"])", 12, QStringLiteral("x"), std::nullopt, std::nullopt },
        { "[]", std::nullopt, std::nullopt, std::nullopt, std::nullopt },
        { R"x([3,"hello (translation: bonjour)","Bob"])x", 3, QStringLiteral("hello "), QStringLiteral("Bob"),
            QStringLiteral("bonjour") },
        { R"x([3,"hello (translation: x)","Bob","y"])x", 3, QStringLiteral("hello (translation: x)"),
            QStringLiteral("Bob"), QStringLiteral("y") },
        { R"([3,null,null,null])", 3, std::nullopt, std::nullopt, std::nullopt },
        { R"([-1.5,"a",null])", -1, QStringLiteral("a"), std::nullopt, std::nullopt },
        { R"([null,"a"])", std::nullopt, QStringLiteral("a"), std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        const AudioTranscript parsed = S::parseTranscript(json(c.row));
        EXPECT_EQ(parsed.start, c.start) << c.row;
        EXPECT_EQ(parsed.content, c.content) << c.row;
        EXPECT_EQ(parsed.speaker, c.speaker) << c.row;
        EXPECT_EQ(parsed.translation, c.translation) << c.row;
        // Rows fill start only; start_ms stays absent whatever the row holds.
        EXPECT_FALSE(parsed.start_ms) << c.row;
    }
    // These fail in turn for a text start, a numeric content, an object in place of a list, a
    // numeric speaker, and a start too large for a 64-bit integer.
    for (const char* row : { "[\"3\"]", "[1,2]", "{}", "[1,\"a\",5]", "[1e300]" })
        EXPECT_THROW(S::parseTranscript(json(row)), WJsonDecodeError) << row;
}

TEST(CompactTranscripts, LazyTranscriptsFallBackToContentAndEmptyOnAnyBadRowButANullStart)
{
    EXPECT_EQ(S::lazyAudioTranscripts(source("audio3", QStringLiteral(R"([[1,"a"],[2,"b","S"]])"))).size(), 2);
    EXPECT_EQ(S::lazyAudioTranscripts(source("youtube2", QStringLiteral(R"([[1,"a"]])"))).size(), 1);
    // A row without a start loses only its start.
    const QList<AudioTranscript> nullStart
        = S::lazyAudioTranscripts(source("audio2", QStringLiteral(R"([[1,"a"],[null,"b"]])")));
    ASSERT_EQ(nullStart.size(), 2);
    EXPECT_EQ(nullStart[1].start, std::nullopt);
    EXPECT_EQ(nullStart[1].content, QStringLiteral("b"));
    // One bad row empties the whole result, including the good row before it.
    EXPECT_TRUE(S::lazyAudioTranscripts(source("audio2", QStringLiteral(R"([[1,"a"],"junk"])"))).isEmpty());
    EXPECT_TRUE(S::lazyAudioTranscripts(source("audio2", QStringLiteral("not json"))).isEmpty());
    // The content is a valid row list, but the type is not an audio or video one, so it is not
    // parsed.
    EXPECT_TRUE(S::lazyAudioTranscripts(source("text", QStringLiteral(R"([[1,"a"]])"))).isEmpty());

    SourceModel held = source("audio2", QStringLiteral(R"([[1,"a"]])"));
    // A list already held by the model wins over the content, which here would have given "a".
    held.audio_transcript = QList<AudioTranscript> { transcriptSegment(9, "held") };
    EXPECT_EQ(S::lazyAudioTranscripts(held).first().content, QStringLiteral("held"));
}

TEST(SourceRequest, FromRequestDropsRowsThatAreNotListsForAudioTypes)
{
    const SourceModel audio2
        = S::fromRequest(json(R"({"type":"audio2","content":"[[1,\"a\"],\"junk\",[2,\"b\",\"S\"]]"})"));
    // For audio2 the stray string is removed and the content rewritten, so both remaining rows can
    // be read.
    EXPECT_EQ(audio2.content, QStringLiteral(R"([[1,"a"],[2,"b","S"]])"));
    EXPECT_EQ(S::lazyAudioTranscripts(audio2).size(), 2);

    const SourceModel audio3
        = S::fromRequest(json(R"({"type":"audio3","content":"[[1,\"a\"],\"junk\",[2,\"b\",\"S\"]]"})"));
    // The same content under audio3 is kept untouched, and the stray string then makes the lazy
    // getter return nothing.
    EXPECT_EQ(audio3.content, QStringLiteral(R"([[1,"a"],"junk",[2,"b","S"]])"));
    EXPECT_TRUE(S::lazyAudioTranscripts(audio3).isEmpty());

    // Content that is not JSON passes through unchanged instead of failing the request.
    EXPECT_EQ(S::fromRequest(json(R"({"type":"audio","content":"oops"})")).content, QStringLiteral("oops"));
    EXPECT_EQ(S::fromRequest(json(R"({"content":"plain"})")).content, QStringLiteral("plain"));
    // Fields of the wrong JSON type do throw: a number as type here, a text id below.
    EXPECT_THROW(S::fromRequest(json(R"({"type":7})")), WJsonDecodeError);
    EXPECT_THROW(S::fromRequest(json(R"({"type":"audio","id":"7"})")), WJsonDecodeError);
}

TEST(SourceRequest, ToRequestCompactsTranscriptsAndImages)
{
    SourceModel audio = source("audio2");
    audio.script = QStringLiteral("s");
    audio.audio_transcript = QList<AudioTranscript> { transcriptSegment(1, "a", QStringLiteral("S")) };
    const Json request = S::toRequest(audio);
    EXPECT_EQ(request["content"], R"([[1,"a","S"]])");
    // The transcript travels only inside content, so the separate fields must not appear in the
    // request.
    EXPECT_FALSE(
        request.contains("audio_transcript") || request.contains("script") || request.contains("source_images"));
    // The keys are compared as one joined string, so an added, dropped or moved key fails here.
    EXPECT_EQ(keysOf(request), "id,uid,nid,stat,is_local,title,type,content,payload,created_time,updated_time");
    // No transcript and a stored empty list are both sent as null.
    EXPECT_TRUE(S::toRequest(source("audio2"))["content"].is_null());
    EXPECT_TRUE(S::toRequest(source("audio2", QStringLiteral("[]")))["content"].is_null());
    // Rows that cannot be read are sent as stored, never replaced by null.
    for (const char* stored : { R"([[1,"a"],"junk"])", "not json", R"([["3","a"]])" })
        EXPECT_EQ(S::toRequest(source("audio2", QString::fromUtf8(stored)))["content"], stored) << stored;

    // An image source without payload or images still gets a url, holding the text of an empty
    // list rather than a nested array.
    EXPECT_EQ(S::toRequest(source("image"))["payload"], json(R"({"url":"[]"})"));
    SourceModel image = source("image");
    image.payload = SourceModel::Payload {};
    image.source_images = QList<SourceImage> { SourceImage { QStringLiteral("u"), std::nullopt } };
    // An existing payload keeps its own fields and gains the url. The image's absent second field
    // is left out of the encoded list, not written as null.
    EXPECT_EQ(S::toRequest(image)["payload"],
        json(R"({"translatable":false,"mix_with_others":false,"url":"[{\"url\":\"u\"}]"})"));

    EXPECT_EQ(S::toRequest(source("text", QStringLiteral("hello")))["content"], "hello");
}

TEST(SourceRequest, RoundTripThroughTheServerForm)
{
    SourceModel audio = source("audio2");
    audio.id = 4;
    audio.audio_transcript
        = QList<AudioTranscript> { transcriptSegment(1, "a", QStringLiteral("S"), QStringLiteral("t")), transcriptSegment(65, "b") };
    // Encodes and decodes in one step, so whatever the compact rows cannot carry would be lost
    // here.
    const SourceModel back = S::fromRequest(S::toRequest(audio));
    const QList<AudioTranscript> segments = S::lazyAudioTranscripts(back);
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0].translation, QStringLiteral("t"));
    EXPECT_EQ(segments[1].start, 65);
    // Decoding leaves the typed list absent; the segments above were parsed from content on
    // request.
    EXPECT_FALSE(back.audio_transcript);

    SourceModel image = source("image");
    image.source_images = QList<SourceImage> { SourceImage { QStringLiteral("u"), QStringLiteral("l") } };
    EXPECT_EQ(S::lazySourceImages(S::fromRequest(S::toRequest(image))), image.source_images.value());
    EXPECT_TRUE(S::lazySourceImages(source("image", QStringLiteral(R"(["x"])"))).isEmpty());
}

TEST(SourceTypeTests, UploadedFamilyDiffersFromTheBareTypeTest)
{
    EXPECT_TRUE(S::isAudio(source("audio3")));
    EXPECT_TRUE(S::isUploadedAudio(source("audio5")));
    EXPECT_FALSE(S::isAudio(source("youtube")));
    EXPECT_TRUE(S::isYoutube(source("youtube2")));
    // A source without a type must answer false rather than match by default.
    EXPECT_FALSE(S::isAudio(SourceModel {}));
}
