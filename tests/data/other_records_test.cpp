/*
 * Decodes small JSON maps through the records' fromJson and compares the decoded members, or the
 * re-encoded text, with what is expected. Two ways of reading are pinned down: records such as
 * Output or PostModel refuse a value of the wrong type with WJsonDecodeError, while MacUpdateInfo
 * turns such a value into a fallback or into text. The tests share no state, so they can run in
 * any order.
 */
#include "data/models/call_model.h"
#include "data/models/chat_record_model.h"
#include "data/models/latest_note_model.h"
#include "data/models/mac_update_info.h"
#include "data/models/post_model.h"
#include "data/models/rag_chat_record_model.h"
#include "data/models/settings_model.h"
#include "data/models/template_model.h"
#include "data/models/youtube_detail_model.h"
#include "record_test_support.h"

#include <gtest/gtest.h>

using namespace recordtest;

TEST(Output, EmptyMapWritesOnlyTheLists)
{
    const Output output = Output::fromJson(Json::object());
    EXPECT_TRUE(output.clip.isEmpty() && output.citations.isEmpty());
    // Unset scalar members are left out of the text, but the two lists are written even when
    // empty.
    EXPECT_EQ(WJson::dump(output.toJson()), R"({"clip":[],"citations":[]})");
    Output answer;
    answer.answer = QStringLiteral("hi");
    EXPECT_EQ(WJson::dump(answer.toJson()), R"({"answer":"hi","clip":[],"citations":[]})");
    // Citation differs from Output here: its unset members are written as explicit nulls.
    EXPECT_EQ(roundTrip<Citation>(R"({"source_id":3})"), R"({"source_id":3,"start":null,"end":null,"quote":null})");
    EXPECT_THROW(Output::fromJson(json(R"({"citations":["a"]})")), WJsonDecodeError);
    EXPECT_THROW(Output::fromJson(json(R"({"template_id":"3"})")), WJsonDecodeError);
    // The error raised by the nested output passes out through the enclosing record instead of
    // leaving output unset.
    EXPECT_THROW(ChatRecordModel::fromJson(json(R"({"output":{"citations":["a"]}})")), WJsonDecodeError);
}

TEST(ChatRecords, AbsentValuesAreNullsAndTypeComesLast)
{
    EXPECT_TRUE(ChatRecordModel::fromJson(json(R"({"id":1})")).toJson()["output"].is_null());
    const Json preference = PreferenceModel::fromJson(Json::object()).toJson();
    EXPECT_EQ(preference.size(), 5u);
    // Stripping the nulls leaves an empty map, which shows that the five keys counted above all
    // held null.
    EXPECT_EQ(WJson::dump(WJson::withoutNulls(preference)), "{}");
    const RagChatRecordModel row = RagChatRecordModel::fromJson(json(R"({"type":0,"stat":null})"));
    EXPECT_FALSE(row.stat);
    // Takes the text after the last comma of the key list, which is the last key written.
    EXPECT_EQ(keysOf(row.toJson()).substr(keysOf(row.toJson()).rfind(',') + 1), "type");
    EXPECT_THROW(RagChatRecordModel::fromJson(json(R"({"recipe_id":5})")), WJsonDecodeError);
}

TEST(SettingsModel, DataIsNullWhenMissingAndTagsAlwaysAList)
{
    EXPECT_TRUE(SettingsModel::fromJson(json(R"({"id":1})")).toJson()["data"].is_null());
    // A data map without tags still encodes an empty list, so readers of tags need no null check
    // once data is present.
    EXPECT_EQ(
        SettingsModel::fromJson(json(R"({"data":{"tag_enabled":true}})")).toJson()["data"]["tags"], Json::array());
    TemplateModel templ;
    templ.title = QStringLiteral("T");
    EXPECT_TRUE(templ.toJson()["lang"].is_null());
}

TEST(PostEnums, FromValueAndFromString)
{
    EXPECT_EQ(PostStat::fromValue(7), PostStat::draft);
    EXPECT_EQ(PostStat::fromValue(-1), PostStat::error);
    EXPECT_EQ(PostStat::fromValue(3), PostStat::loading);
    EXPECT_EQ(PostStat::toString(PostStat::offline), QStringLiteral("offline"));
    EXPECT_EQ(PostType::fromValue(0), PostType::slide);
    EXPECT_EQ(PostType::fromValue(5), PostType::brainrot);

    // Both names and digits are accepted, so "3" gives blog. Matching is exact: "Blog" with a
    // capital, the empty text and " 2" with its leading space all come out as slide.
    const std::pair<const char*, PostType::Value> strings[] = {
        { "slide", PostType::slide },
        { "podcast", PostType::podcast },
        { "Blog", PostType::slide },
        { "3", PostType::blog },
        { "image", PostType::image },
        { "5", PostType::brainrot },
        { "", PostType::slide },
        { " 2", PostType::slide },
        { "brainrot", PostType::brainrot },
    };
    for (const auto& [text, expected] : strings)
        EXPECT_EQ(PostType::fromString(QString::fromLatin1(text)), expected) << text;
    EXPECT_EQ(PostType::toString(PostType::image), QStringLiteral("image"));
}

TEST(PostModel, PayloadIsOptionalAndImagesAlwaysAList)
{
    EXPECT_FALSE(PostModel::fromJson(json(R"({"id":1})")).payload);
    const PostModel post = PostModel::fromJson(json(R"({"payload":{"type":4}})"));
    EXPECT_EQ(post.toJson()["payload"]["images"], Json::array());
    // No conversion takes place between JSON types: 1.0 is refused for an integer member although
    // it is whole, and the payload's own type is held to the same rule.
    for (const char* text : { R"({"stat":"1"})", R"({"type":1.0})", R"({"payload":{"type":"4"}})" })
        EXPECT_THROW(PostModel::fromJson(json(text)), WJsonDecodeError) << text;
}

TEST(MacUpdateInfo, ReadsEveryKeyLeniently)
{
    const MacUpdateInfo empty = MacUpdateInfo::fromJson(Json::object());
    EXPECT_FALSE(empty.has_update);
    EXPECT_FALSE(empty.force_update);
    EXPECT_EQ(empty.latest_version, QString());
    EXPECT_EQ(empty.download_url, QString());
    EXPECT_EQ(empty.latest_build, 0);
    EXPECT_FALSE(empty.release_notes);

    // One input map with the three values expected from it; the map's text also labels a failing
    // row.
    struct Case {
        const char* map;
        qint64 build;
        bool update;
        const char* version;
    };
    // A build number may be an integer or text holding one, so "120" gives 120, while "1.2", the
    // real 120.0 and a twenty-digit number too large for qint64 give 0. A flag is true for the
    // JSON value true, not for "true" or 1. A version that is not text is written out as text, as
    // [1,2] becomes "[1, 2]", and null becomes empty.
    const Case cases[] = {
        { R"({"latest_build":"120","has_update":true,"latest_version":12})", 120, true, "12" },
        { R"({"latest_build":120,"has_update":"true","latest_version":12.0})", 120, false, "12.0" },
        { R"({"latest_build":"1.2","has_update":1,"latest_version":[1,2]})", 0, false, "[1, 2]" },
        { R"({"latest_build":120.0,"has_update":false,"latest_version":null})", 0, false, "" },
        { R"({"latest_build":"99999999999999999999","latest_version":"1.0"})", 0, false, "1.0" },
    };
    for (const Case& c : cases) {
        const MacUpdateInfo info = MacUpdateInfo::fromJson(json(c.map));
        EXPECT_EQ(info.latest_build, c.build) << c.map;
        EXPECT_EQ(info.has_update, c.update) << c.map;
        EXPECT_EQ(info.latest_version, QString::fromLatin1(c.version)) << c.map;
    }
    // A map given as release notes is kept as text too, with its keys unquoted.
    EXPECT_EQ(MacUpdateInfo::fromJson(json(R"({"release_notes":{"a":1},"force_update":true})")).release_notes,
        QStringLiteral("{a: 1}"));
}

TEST(LatestNoteModel, ListIsNeverAbsentAndNotesDropNulls)
{
    EXPECT_EQ(roundTrip<LatestNoteModel>(R"({"id":3})"), R"({"list":[],"id":3})");
    // The note's null title disappears while its three lists are written empty. The outer record
    // keeps its nulls, hence the closing "id":null.
    EXPECT_EQ(roundTrip<LatestNoteModel>(R"({"list":[{"id":1,"title":null}]})"),
        R"({"list":[{"id":1,"quiz_list":[],"flash_list":[],"todo_list":[]}],"id":null})");
    EXPECT_THROW(LatestNoteModel::fromJson(json(R"({"list":[{"id":"1"}]})")), WJsonDecodeError);
}

TEST(SmallRecords, CallsAndVideoDetails)
{
    EXPECT_THROW(CallModel::fromJson(json(R"({"remote_id":12})")), WJsonDecodeError);
    EXPECT_EQ(CallModel::fromJson(json(R"({"remote_id":"12","status":3})")).status, 3);
    EXPECT_FALSE(PhoneCallModel::fromJson(Json::object()).flag);

    const auto video = YoutubeDetailModel::fromRawJson(QStringLiteral(R"({"title":"t","width":200})"));
    EXPECT_EQ(video.width, 200);
    EXPECT_EQ(YoutubeDetailModel::fromRawJson(video.toRawJson()), video);
    // Valid JSON that is not a map fails with the same error as a mistyped member.
    EXPECT_THROW(YoutubeDetailModel::fromRawJson(QStringLiteral("[]")), WJsonDecodeError);
    EXPECT_THROW(YoutubeDetailModel::fromRawJson(QStringLiteral(R"({"height":"113"})")), WJsonDecodeError);
}
