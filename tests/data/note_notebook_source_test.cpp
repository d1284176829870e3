/*
 * Pins how notes, notebooks and sources decode from JSON and encode again. The three records treat
 * missing values differently: a note omits null keys, while a notebook and a source write them as
 * null. Decoding is strict about types, except that a source's payload may also arrive as JSON
 * text and is dropped if it cannot be read. The expected dumps compare whole strings, so key order
 * is part of what they check.
 */
#include "data/models/note_model.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/models/w_record_codec.h"
#include "record_test_support.h"

#include <gtest/gtest.h>

using namespace recordtest;

TEST(NoteModel, MissingItemListsDecodeEmptyAndEncodeAsEmptyLists)
{
    // The null title disappears on encoding, but the three item lists are written even when they
    // were absent from the input.
    const NoteModel note = NoteModel::fromJson(json(R"({"id":4,"title":null})"));
    EXPECT_TRUE(note.quiz_list.isEmpty() && note.flash_list.isEmpty() && note.todo_list.isEmpty());
    EXPECT_EQ(WJson::dump(note.toJson()), R"({"id":4,"quiz_list":[],"flash_list":[],"todo_list":[]})");
}

TEST(NoteModel, NestedMediaMapsLoseTheirNullsButOutputKeepsItsLists)
{
    NoteModel note;
    note.podcast = PodcastModel {};
    note.podcast->status = QStringLiteral("loading");
    note.brainrot = BrainrotModel {};
    note.data = Output {};
    // An empty Output still writes clip and citations, and a podcast its transcript list, whereas
    // an empty brainrot becomes {}.
    EXPECT_EQ(WJson::dump(note.toJson()),
        R"({"data":{"clip":[],"citations":[]},"quiz_list":[],"flash_list":[],"todo_list":[],)"
        R"("podcast":{"status":"loading","transcript_list":[]},"brainrot":{}})");
}

TEST(NoteModel, TheFirstMistypedKeyInReadingOrderIsReported)
{
    try {
        NoteModel::fromJson(json(R"({"updated_time":"nope","title":5,"id":"7"})"));
        // FAIL records the failure and leaves the test at once, so a decode that succeeds cannot
        // pass unnoticed.
        FAIL() << "decoded";
    } catch (const WJsonDecodeError& error) {
        // All three values are mistyped and id stands last in the text, yet it is the one
        // reported, because the record's own reading order decides.
        EXPECT_EQ(error.path(), QStringLiteral("id"));
    }
    EXPECT_THROW(NoteModel::fromJson(json(R"({"quiz_list":[{"answer":"1"}]})")), WJsonDecodeError);
    // A note's data must be an object; unlike a source's payload, JSON text is refused.
    EXPECT_THROW(NoteModel::fromJson(json(R"({"data":"{}"})")), WJsonDecodeError);
}

TEST(NotebookModel, KeepsNullsAndReadsTags)
{
    struct Case {
        const char* map;
        std::optional<QStringList> tagList;
        // The dumped JSON, so a text value includes its quotes and an absent one is the word null.
        const char* tagsWritten;
    };
    // When both keys are given, tag_list supplies the list while tags is written back as received.
    // With tag_list alone, tags is joined from it: x and y give "x,y". An empty tags text gives an
    // empty list, not a list with one empty tag, and no key at all leaves the list unset.
    const Case cases[] = {
        { R"({"tags":"a,b"})", QStringList { "a", "b" }, R"("a,b")" },
        { R"({"tags":""})", QStringList {}, R"("")" },
        { R"({"tag_list":["x"],"tags":"b"})", QStringList { "x" }, R"("b")" },
        { R"({"tag_list":["x","y"]})", QStringList { "x", "y" }, R"("x,y")" },
        { R"({})", std::nullopt, "null" },
    };
    for (const Case& c : cases) {
        const NotebookModel notebook = NotebookModel::fromJson(json(c.map));
        EXPECT_EQ(notebook.tag_list, c.tagList) << c.map;
        EXPECT_EQ(WJson::dump(notebook.toJson()["tags"]), c.tagsWritten) << c.map;
    }
    const Json encoded = NotebookModel::fromJson(json(R"({"id":1})")).toJson();
    EXPECT_TRUE(encoded.contains("title") && encoded["title"].is_null());
    // The list is not written under its own key; the tags text carries it.
    EXPECT_FALSE(encoded.contains("tag_list"));

    EXPECT_THROW(NotebookModel::fromJson(json(R"({"tags":5})")), WJsonDecodeError);
    EXPECT_THROW(NotebookModel::fromJson(json(R"({"tag_list":"a,b"})")), WJsonDecodeError);
}

TEST(SourceModel, PayloadGivenAsJsonTextEqualsThePayloadObject)
{
    const std::string payload = R"({"is_sync":true,"duration":12,"transcribe":{"stat":"loading"},"url":"u"})";
    const SourceModel fromObject = SourceModel::fromJson(json(R"({"payload":)" + payload + "}"));
    Json withText = Json::object();
    // Assigning a std::string stores a JSON string value, not a nested object, so the decoder has
    // to parse it itself.
    withText["payload"] = payload;
    const SourceModel fromText = SourceModel::fromJson(withText);
    ASSERT_TRUE(fromObject.payload);
    EXPECT_EQ(fromText, fromObject);
    EXPECT_EQ(fromObject.payload->duration, 12);
    // Whichever form was read, the payload is written as an object.
    EXPECT_TRUE(fromText.toJson()["payload"].is_object());
}

TEST(SourceModel, PayloadTextThatIsNotAMapGivesNoPayloadSilently)
{
    // Covers broken JSON text, text holding a list, text holding a mistyped map, and values that
    // are neither text nor map. Each loses just the payload; the id is still decoded.
    for (const char* payload : { R"("not json")", R"("[1,2]")", R"("{\"duration\":\"x\"}")", "5", "[{}]", "true" }) {
        const SourceModel source = SourceModel::fromJson(json(std::string(R"({"id":1,"payload":)") + payload + "}"));
        EXPECT_FALSE(source.payload) << payload;
        EXPECT_EQ(source.id, 1) << payload;
    }
    // A map is strict.
    EXPECT_THROW(SourceModel::fromJson(json(R"({"payload":{"duration":"12"}})")), WJsonDecodeError);
}

TEST(SourceModel, PayloadUrlListBecomesItsJsonText)
{
    const SourceModel::Payload payload = SourceModel::Payload::fromJson(json(R"({"url":[{"url":"a","local":"b"}]})"));
    // A url given as a list is kept as compact JSON text in the same text field; an object is
    // refused.
    EXPECT_EQ(payload.url, QStringLiteral(R"([{"url":"a","local":"b"}])"));
    EXPECT_THROW(SourceModel::Payload::fromJson(json(R"({"url":{}})")), WJsonDecodeError);
}

TEST(SourceModel, PayloadFlagsDefaultFalseInCodeButAbsentWhenDecoded)
{
    // A payload built in code starts with both flags false and writes them. A decoded one leaves
    // missing flags unset, so re-encoding adds no keys that were not received.
    const SourceModel::Payload built;
    EXPECT_EQ(built.translatable, false);
    EXPECT_EQ(built.mix_with_others, false);
    EXPECT_EQ(WJson::dump(built.toJson()), R"({"translatable":false,"mix_with_others":false})");

    const SourceModel::Payload decoded = SourceModel::Payload::fromJson(Json::object());
    EXPECT_FALSE(decoded.translatable);
    EXPECT_FALSE(decoded.mix_with_others);
    EXPECT_EQ(WJson::dump(decoded.toJson()), "{}");
}

TEST(SourceModel, KeepsNullsAndLeavesMissingListsAbsent)
{
    const SourceModel source = SourceModel::fromJson(json(R"({"title":"T"})"));
    // Unset differs from empty here: these lists are written as null, unlike a note's item lists,
    // which become [].
    EXPECT_FALSE(source.source_images);
    EXPECT_FALSE(source.audio_transcript);
    EXPECT_EQ(WJson::dump(source.toJson()),
        R"({"id":null,"uid":null,"nid":null,"stat":null,"is_local":null,"title":"T","type":null,"content":null,)"
        R"("payload":null,"source_images":null,"audio_transcript":null,"script":null,"created_time":null,)"
        R"("updated_time":null})");
}

TEST(Records, IdAsTextFailsEvenWithDigits)
{
    EXPECT_THROW(NoteModel::fromJson(json(R"({"id":"7"})")), WJsonDecodeError);
    EXPECT_THROW(NotebookModel::fromJson(json(R"({"id":"7"})")), WJsonDecodeError);
    EXPECT_THROW(SourceModel::fromJson(json(R"({"id":"7"})")), WJsonDecodeError);
    // A number with a decimal point is a JSON float and is refused, even though 7.0 has a whole
    // value.
    EXPECT_THROW(SourceModel::fromJson(json(R"({"id":7.0})")), WJsonDecodeError);
}

TEST(Records, TimesKeepLocalOrUtcAndPrecision)
{
    // Text without a zone is read as local time, and a trailing Z marks UTC.
    const NotebookModel notebook = NotebookModel::fromJson(
        json(R"({"created_time":"2025-03-04 09:15:02","updated_time":"2025-03-04T09:15:02.123456Z"})"));
    ASSERT_TRUE(notebook.created_time && notebook.updated_time);
    EXPECT_FALSE(notebook.created_time->isUtc());
    EXPECT_TRUE(notebook.updated_time->isUtc());
    const Json encoded = notebook.toJson();
    // Whole seconds are written with three fraction digits and no zone suffix. The UTC time keeps
    // its six digits and its Z, so microseconds survive the round trip.
    EXPECT_EQ(encoded["created_time"], "2025-03-04T09:15:02.000");
    EXPECT_EQ(encoded["updated_time"], "2025-03-04T09:15:02.123456Z");
    EXPECT_EQ(wCopyRecord(notebook), notebook);
    EXPECT_THROW(NoteModel::fromJson(json(R"({"created_time":"04/03/2025"})")), WJsonDecodeError);
}

TEST(SourceTypes, IsAudioTakesTheCompactTranscriptTypes)
{
    // Types are matched exactly and by case: audio2 is accepted, but audio3 and "AUDIO" are not.
    // Both youtube types count as audio.
    for (const char* type : { "uploaded_audio", "uploaded_audio2", "audio", "audio2", "youtube2", "youtube" })
        EXPECT_TRUE(SourceTypes::isAudio(QString::fromLatin1(type))) << type;
    for (const char* type : { "audio3", "audio4", "pdf", "", "AUDIO", "image", "web" })
        EXPECT_FALSE(SourceTypes::isAudio(QString::fromLatin1(type))) << type;
}
