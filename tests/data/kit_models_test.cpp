/*
 * Pins the JSON and text contracts of small value models: which keys have defaults, which are
 * required, and how each record is written back. JSON text goes through a decoder, then fields,
 * the dumped map or the printed form are compared. Mistyped values must throw WJsonDecodeError
 * instead of being converted.
 */
#include "kit/models/w_action_option.h"
#include "kit/models/w_app_item_model.h"
#include "kit/models/w_image_model.h"
#include "kit/models/w_kit_enums.h"
#include "kit/models/w_option_item.h"
#include "kit/models/w_recorder_method_channel_result.h"
#include "kit/models/w_stat.h"
#include "record_test_support.h"

#include <gtest/gtest.h>

using namespace recordtest;

TEST(WOptionItem, FromJsonAppliesDefaultsAndStrictTypes)
{
    const WOptionItem empty = WOptionItem::fromJson(json("{}"));
    EXPECT_EQ(empty.id, QString());
    EXPECT_EQ(empty.name, QString());
    EXPECT_FALSE(empty.isActive);
    EXPECT_FALSE(empty.hasSubAction);
    EXPECT_TRUE(empty.subActions.isEmpty());
    // The colour is optional: a missing key leaves it unset instead of giving a default colour.
    EXPECT_FALSE(empty.iconColor);

    // The colour is a packed ARGB number: 4278190335 is 0xFF0000FF, so alpha is 255, red and green
    // are 0 and blue is 255.
    const WOptionItem item = WOptionItem::fromJson(json(
        R"({"id":"en-US","name":"English","description":"d","icon":"🇺🇸","isActive":true,"iconColor":4278190335,"hasSubAction":true})"));
    EXPECT_EQ(item.id, QStringLiteral("en-US"));
    EXPECT_EQ(item.icon, QStringLiteral("🇺🇸"));
    EXPECT_TRUE(item.isActive);
    EXPECT_EQ(item.iconColor, QColor(0, 0, 255));
    EXPECT_TRUE(item.hasSubAction);

    // No value is coerced: the text "true" is not a bool, 1 is not an id, and "#fff" is not
    // accepted where a packed number is expected.
    for (const char* text : { R"({"isActive":"true"})", R"({"id":1})", R"({"iconColor":"#fff"})" })
        EXPECT_THROW(WOptionItem::fromJson(json(text)), WJsonDecodeError) << text;
}

TEST(WOptionItem, CopyWithChangesOnlyTheNameAndSharesSideButtons)
{
    WOptionItem item;
    item.id = QStringLiteral("t_1");
    item.name = QStringLiteral("old");
    item.subActions = { WOptionSubAction { QStringLiteral("edit"), QStringLiteral("✎"), Qt::white, Qt::black } };
    const WOptionItem copy = item.copyWith(QStringLiteral("new"));
    EXPECT_EQ(copy.name, QStringLiteral("new"));
    EXPECT_EQ(copy.id, item.id);
    // Qt lists are implicitly shared, so this checks that both items point at the same buffer.
    // Comparing contents would also pass for a deep copy.
    EXPECT_TRUE(copy.subActions.isSharedWith(item.subActions));
    EXPECT_FALSE(WActionOption {}.isDestructiveAction);
}

TEST(WAppItemModel, WritesEveryKeyInOrder)
{
    const WAppItemModel app = WAppItemModel::fromJson(json(R"({"url":"https://a","title":"A"})"));
    // Output order is fixed by the model, not by the input, which gave url first. Missing fields
    // are written as null rather than left out.
    EXPECT_EQ(WJson::dump(app.toJson()), R"({"title":"A","description":null,"url":"https://a","icon":null})");
    EXPECT_THROW(WAppItemModel::fromJson(json(R"({"icon":5})")), WJsonDecodeError);
}

TEST(WImageModel, ReadsEitherFileNameSpellingAndWritesSnakeCase)
{
    // When both spellings are present the snake case key wins, so "a.png" is read and "b.png" is
    // ignored.
    EXPECT_EQ(
        WImageModel::fromJson(json(R"({"file_name":"a.png","fileName":"b.png"})")).fileName, QStringLiteral("a.png"));
    const WImageModel camel = WImageModel::fromJson(json(R"({"key":"k","fileName":"b.png","url":"u"})"));
    EXPECT_EQ(camel.fileName, QStringLiteral("b.png"));
    EXPECT_EQ(WJson::dump(camel.toJson()), R"({"url":"u","file_name":"b.png","key":"k"})");
    EXPECT_THROW(WImageModel::fromJson(json(R"({"url":1})")), WJsonDecodeError);
    EXPECT_THROW(WImageModel::fromJson(json(R"({"fileName":1})")), WJsonDecodeError);
}

TEST(WKitEnums, TextFormIsTypeDotName)
{
    EXPECT_EQ(toString(WMediaTypeEnum::photo), QStringLiteral("WMediaTypeEnum.photo"));
    // Section -1 takes the text after the last dot, which must equal the bare name:
    // "WMediaTypeEnum.camera" gives "camera".
    EXPECT_EQ(toString(WMediaTypeEnum::camera).section(QLatin1Char('.'), -1), nameOf(WMediaTypeEnum::camera));
    EXPECT_EQ(toString(WAppLink::term), QStringLiteral("WAppLink.term"));
    EXPECT_EQ(toString(WButtonLegacyType::filled), QStringLiteral("WButtonLegacyType.filled"));
    EXPECT_EQ(
        toString(WCustomBouncingScrollPhysicsSide::bottom), QStringLiteral("WCustomBouncingScrollPhysicsSide.bottom"));
    EXPECT_EQ(toInt(WStat::unset), -1);
    // WStat differs from the enums above: its text is the bare name without a type prefix.
    EXPECT_EQ(toString(WStat::success), QStringLiteral("success"));
}

TEST(WRecorderMethodChannelResult, DecodesTheReplyAndTellsErrors)
{
    // This entry point takes JSON text, while fromJson takes a parsed value. The nested data
    // prints without quotes, so {"code":3} becomes {code: 3}.
    const auto error = WRecorderMethodChannelResult::fromRawJson(
        QStringLiteral(R"({"type":"error","data":{"code":3},"message":"no mic"})"));
    EXPECT_TRUE(WRecorderMethodChannelResultExtension::isError(error));
    EXPECT_EQ(error.toString(), QStringLiteral("MethodChannelResult{type: error, data: {code: 3}, message: no mic}"));

    // An empty message is valid and prints as nothing after the colon; missing data prints as
    // null.
    const auto ok = WRecorderMethodChannelResult::fromJson(json(R"({"type":"success","message":""})"));
    EXPECT_FALSE(WRecorderMethodChannelResultExtension::isError(ok));
    EXPECT_EQ(ok.toString(), QStringLiteral("MethodChannelResult{type: success, data: null, message: }"));

    // Both type and message are required and must be text, unlike data, which may be absent.
    for (const char* text : { R"({"message":"m"})", R"({"type":"error"})", R"({"type":1,"message":"m"})" })
        EXPECT_THROW(WRecorderMethodChannelResult::fromJson(json(text)), WJsonDecodeError) << text;
}
