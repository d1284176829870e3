/*
 * Runs small stateless helpers over tables of records and compares what they return with fixed
 * expectations. Records are either built by setting optional fields or decoded from JSON text, so
 * an absent field is exercised as well as an unfamiliar value. Each table row carries its own
 * input, which is streamed into the failure message to tell which row broke. The tests share no
 * state and can run in any order.
 */
#include "data/extensions/notebook_model_extension.h"
#include "data/extensions/post_model_extension.h"
#include "data/extensions/rag_chat_model_extension.h"
#include "data/extensions/user_provider_extension.h"
#include "record_test_support.h"

#include <gtest/gtest.h>

using namespace recordtest;

TEST(NotebookModelExtension, PinTestAndToggle)
{
    // Each row is stat, pinned, toggled stat. From zero up, toggling flips the lowest bit: 2
    // becomes 3 and 3 becomes 2. A missing stat toggles to 1, as 0 does. Below zero, -7 and -3
    // swap, while -2 goes to -7, so toggling it twice ends at -3 and not back at -2.
    const std::tuple<std::optional<qint64>, bool, qint64> cases[] = {
        { -7, true, -3 },
        { -3, false, -7 },
        { -2, false, -7 },
        { 1, true, 0 },
        { 0, false, 1 },
        { 2, false, 3 },
        { 3, true, 2 },
        { std::nullopt, false, 1 },
    };
    for (const auto& [stat, pinned, toggled] : cases) {
        NotebookModel notebook;
        notebook.stat = stat;
        // 999 only marks a missing stat in the failure message; it is never given to the helper.
        EXPECT_EQ(NotebookModelExtension::isPinned(notebook), pinned) << stat.value_or(999);
        EXPECT_EQ(NotebookModelExtension::getToggleStat(notebook), toggled) << stat.value_or(999);
    }
}

TEST(RagChatModelExtension, WStatReadsTheStateCode)
{
    // Success is the fallback: a missing stat and the unfamiliar code 7 both read as success,
    // while -1 is kept apart as unset.
    const std::pair<std::optional<qint64>, WStat> cases[] = {
        { 0, WStat::loading },
        { 1, WStat::error },
        { 2, WStat::success },
        { -1, WStat::unset },
        { std::nullopt, WStat::success },
        { 7, WStat::success },
    };
    for (const auto& [stat, expected] : cases) {
        RagChatRecordModel record;
        record.stat = stat;
        EXPECT_EQ(RagChatModelExtension::wStat(record), expected) << stat.value_or(999);
    }
    // An explicit JSON null must decode to a missing stat, not to 0, which would read as loading.
    EXPECT_EQ(RagChatModelExtension::wStat(RagChatRecordModel::fromJson(json(R"({"stat":null})"))), WStat::success);
}

TEST(RagChatModelExtension, StateGettersFollowStatAndOutput)
{
    namespace RX = RagChatModelExtension;
    struct Case {
        std::optional<qint64> stat;
        std::optional<QString> output;
        bool loading, success, error, wsLoading, wsCreating;
    };
    // Output matters only while stat is 0. Missing or empty output gives wsLoading and " a" gives
    // wsCreating, but whitespace alone gives neither, although isLoading stays true. With -1 all
    // five getters are false.
    const Case cases[] = {
        { 0, std::nullopt, true, false, false, true, false },
        { 0, QString(), true, false, false, true, false },
        { 0, QStringLiteral(" \n "), true, false, false, false, false },
        { 0, QStringLiteral(" a"), true, false, false, false, true },
        { 1, QStringLiteral("a"), false, false, true, false, false },
        { 2, QStringLiteral("a"), false, true, false, false, false },
        { 3, std::nullopt, false, true, false, false, false },
        { std::nullopt, std::nullopt, false, true, false, false, false },
        { -1, std::nullopt, false, false, false, false, false },
    };
    for (const Case& c : cases) {
        RagChatRecordModel record;
        record.stat = c.stat;
        record.output = c.output;
        const QString label = QString::number(c.stat.value_or(999)) + QLatin1Char('/') + c.output.value_or(QStringLiteral("<none>"));
        EXPECT_EQ(RX::isLoading(record), c.loading) << label.toStdString();
        EXPECT_EQ(RX::isSuccess(record), c.success) << label.toStdString();
        EXPECT_EQ(RX::isError(record), c.error) << label.toStdString();
        EXPECT_EQ(RX::isWsLoading(record), c.wsLoading) << label.toStdString();
        EXPECT_EQ(RX::isWsCreating(record), c.wsCreating) << label.toStdString();
    }
}

TEST(PostModelExtension, ImagesRatioAndKindLabel)
{
    struct Case {
        const char* post;
        bool isImage;
        const char* label;
    };
    // The payload's type decides the label when present, otherwise the outer type does: type 5
    // with an empty payload still gets the brainrot label. isImage also looks at the outer type,
    // so type 2 around payload type 4 has the infographic label yet is no image. Unknown or
    // missing types get the slide label.
    const Case cases[] = {
        { R"({"type":1,"payload":{"type":4}})", true, "sheet.slide_config.theme.infographic" },
        { R"({"type":4})", true, "sheet.slide_config.theme.infographic" },
        { R"({"type":2,"payload":{"type":4}})", false, "sheet.slide_config.theme.infographic" },
        { R"({"type":1})", false, "sheet.publish.slide" },
        { R"({"type":5,"payload":{}})", false, "details.note.titles.brainrot" },
        { R"({"type":3})", false, "sheet.publish.blog" },
        { R"({})", false, "sheet.publish.slide" },
        { R"({"type":9})", false, "sheet.publish.slide" },
    };
    for (const Case& c : cases) {
        const PostModel post = PostModel::fromJson(json(c.post));
        EXPECT_EQ(PostModelExtension::isImage(post), c.isImage) << c.post;
        EXPECT_EQ(PostModelExtension::displayTextKey(post), QString::fromLatin1(c.label)) << c.post;
    }

    // Vertical is 9/16, or 0.5625. An unknown orientation, a missing config and a missing payload
    // all fall back to the horizontal 16/9.
    const std::pair<const char*, double> ratios[] = {
        { R"({"payload":{"config":{"orientation":"square"}}})", 1.0 },
        { R"({"payload":{"config":{"orientation":"vertical"}}})", 0.5625 },
        { R"({"payload":{"config":{"orientation":"horizontal"}}})", 16.0 / 9.0 },
        { R"({"payload":{"config":{"orientation":"diagonal"}}})", 16.0 / 9.0 },
        { R"({"payload":{}})", 16.0 / 9.0 },
        { R"({})", 16.0 / 9.0 },
    };
    for (const auto& [post, ratio] : ratios)
        EXPECT_DOUBLE_EQ(PostModelExtension::ratio(PostModel::fromJson(json(post))), ratio) << post;

    EXPECT_TRUE(PostModelExtension::images(PostModel {}).isEmpty());
    EXPECT_EQ(PostModelExtension::images(PostModel::fromJson(json(R"({"payload":{"images":["a"]}})"))),
        QStringList { QStringLiteral("a") });
}

TEST(UserProviderExtension, RoleOfTheLoadedUserElseTheStoredOne)
{
    const auto stored = std::optional(QStringLiteral("teacher"));
    EXPECT_EQ(UserProviderExtension::roleId(true, QStringLiteral("student"), stored), QStringLiteral("student"));
    // An empty role of a loaded user still wins; the stored role is used only when no user is
    // loaded.
    EXPECT_EQ(UserProviderExtension::roleId(true, QString(), stored), QString());
    EXPECT_EQ(UserProviderExtension::roleId(false, std::nullopt, stored), stored);
    EXPECT_EQ(UserProviderExtension::roleId(false, std::nullopt, std::nullopt), std::nullopt);
}

TEST(UserProviderExtension, LinkedRecorderNeedsALoadedUserWithALinkUid)
{
    EXPECT_TRUE(UserProviderExtension::linkedRecorder(true, 99));
    EXPECT_FALSE(UserProviderExtension::linkedRecorder(true, std::nullopt));
    // A link uid alone is not enough: the loaded flag must be true as well.
    EXPECT_FALSE(UserProviderExtension::linkedRecorder(false, 99));
}
