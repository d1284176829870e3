/*
 * Exercises the helpers that derive values from a notebook record: the pin toggle, the display
 * title, the request body, the share link and the suggestion list. The tests build records in
 * memory, call a helper and compare the result. Some helpers also write into the record they are
 * given, so those tests read its fields after the call as well. The title test replaces the clock
 * shared by the whole process and withdraws it at its end.
 */
#include "notebooks_fixture.h"

#include "data/extensions/notebook_model_extension.h"
#include "kit/crypto/w_crypto_utils.h"
#include "kit/w_json.h"
#include "notebooks/store/notebook_display_title.h"

using namespace notebookstest;
namespace E = NotebookModelExtension;

namespace {

NotebookModel withStat(std::optional<qint64> stat)
{
    NotebookModel model;
    model.stat = stat;
    return model;
}

SourceModel sourceOf(const QString& type, std::optional<QString> content = std::nullopt)
{
    SourceModel source;
    source.id = 1;
    source.nid = 1;
    source.type = type;
    source.content = std::move(content);
    return source;
}

} // namespace

// For the non-negative starts the toggle adds or removes one: 6 becomes 7 and then 6 again. A
// negative start does not come back to itself: -1 goes to -7 and from then on alternates between
// -3 and -7.
TEST(NotebookPin, TogglesWalkThePinEncoding)
{
    // Each row: the start, then the stat after each toggle and whether it is pinned there.
    struct Walk {
        std::optional<qint64> start;
        QList<qint64> steps;
        QList<bool> pinned;
    };
    const QList<Walk> walks {
        { std::nullopt, { 1, 0 }, { true, false } },
        { 6, { 7, 6 }, { true, false } },
        { -1, { -7, -3, -7 }, { true, false, true } },
    };
    for (const Walk& walk : walks) {
        NotebookModel model = withStat(walk.start);
        EXPECT_FALSE(E::isPinned(model));
        for (qsizetype i = 0; i < walk.steps.size(); ++i) {
            // Each result is the input of the next toggle, so a row checks a chain of states
            // rather than separate calls.
            model.stat = E::getToggleStat(model);
            EXPECT_EQ(model.stat, walk.steps.at(i)) << "from " << walk.start.value_or(999) << " step " << i;
            EXPECT_EQ(E::isPinned(model), walk.pinned.at(i)) << "stat " << *model.stat;
        }
    }
    // An odd negative value is not enough to count as pinned: -7 is pinned, -5 is not.
    EXPECT_FALSE(E::isPinned(withStat(-5)));
}

TEST(NotebookDisplayTitle, FollowsTitleThenFirstSource)
{
    // Both the code under test and the expected text for a notebook without a time depend on now,
    // so the clock must stand still.
    WDayUtils::setClockForTesting([] { return testNowMs(); });
    NotebookModel untitled = notebook(1);
    untitled.created_time = localTime(2026, 3, 9);
    NotebookModel emptyTitle = notebook(1);
    // The title is present but empty, which differs from having no title: the empty text is
    // returned and the source is not consulted.
    emptyTitle.title = QString();
    // The two lengths sit on either side of the limit: 99 characters are used whole as the title,
    // 100 give the untitled label.
    const QString text99(99, QLatin1Char('a'));
    const QString text100(100, QLatin1Char('b'));

    EXPECT_EQ(NotebookTitles::getDisplayTitle(notebook(1, QStringLiteral("Kept")), sourceOf("text2", "x")), "Kept");
    EXPECT_EQ(NotebookTitles::getDisplayTitle(emptyTitle, sourceOf("text2", "x")), QString());
    EXPECT_EQ(NotebookTitles::getDisplayTitle(untitled, sourceOf("text2", text99)), text99);
    EXPECT_EQ(NotebookTitles::getDisplayTitle(untitled, sourceOf("pdf2", text99)), text99);
    EXPECT_EQ(NotebookTitles::getDisplayTitle(untitled, sourceOf("text2", text100)), "common.untitled");
    EXPECT_EQ(NotebookTitles::getDisplayTitle(untitled, sourceOf("text", text99)), "common.untitled");
    EXPECT_EQ(NotebookTitles::getDisplayTitle(untitled, std::nullopt), "common.untitled");

    // Untitled audio: the notebook's time, or nothing without the time stamp.
    const SourceModel audio = sourceOf("audio2");
    EXPECT_EQ(NotebookTitles::getDisplayTitle(untitled, audio, false), QString());
    EXPECT_EQ(NotebookTitles::getDisplayTitle(untitled, audio),
        WDayUtils::HmyMd(untitled.created_time->toQDateTime(), "en_US"));
    // With no creation time set, the audio title falls back to the current time, here the test
    // clock's.
    NotebookModel timeless = notebook(1);
    EXPECT_EQ(NotebookTitles::getDisplayTitle(timeless, audio),
        WDayUtils::HmyMd(QDateTime::fromMSecsSinceEpoch(testNowMs(), Qt::LocalTime), "en_US"));
    WDayUtils::setClockForTesting({});
}

TEST(NotebookRequestForm, EmptyTagListSendsEmptyTags)
{
    NotebookModel model = notebook(3, QStringLiteral("T"));
    model.suggestion_list = QStringList { "a" };
    // Clearing the tags leaves tags null but tag_list present and empty. The request turns that
    // into an empty string, so the server is told to clear them, whereas a null uid is dropped.
    E::setTagList(model, {});
    EXPECT_EQ(model.tags, std::nullopt);
    EXPECT_EQ(model.tag_list, QStringList());
    const Json request = E::toRequest(model);
    EXPECT_EQ(request.value("tags", Json()), Json(""));
    EXPECT_FALSE(request.contains("suggestion_list"));
    EXPECT_FALSE(request.contains("uid")) << "null entries are left out";

    E::setTagList(model, { "work", "idea" });
    EXPECT_EQ(model.tags, QStringLiteral("work,idea"));
    EXPECT_EQ(E::toRequest(model)["tags"], Json("work,idea"));
}

TEST(NotebookShare, LinkFillsEveryPlaceholder)
{
    NotebookModel model = notebook(42);
    model.uid = 7;
    const QString id = WCryptoUtils::instance().wEncode(7, 42);
    EXPECT_EQ(E::getShareId(model), id);
    // The template names {share_id} twice, so replacing just the first occurrence would leave a
    // visible placeholder at the end.
    EXPECT_EQ(E::getShareLink(model, "https://x/{share_id}/{uid}/{nid}/{share_id}"), "https://x/" + id + "/7/42/" + id);
    // A notebook without ids puts -1 in both places, and the share id is encoded from the same -1
    // pair.
    EXPECT_EQ(E::getShareLink(notebook(std::nullopt), "{uid}:{nid}"), "-1:-1");
    EXPECT_EQ(E::getShareId(notebook(std::nullopt)), WCryptoUtils::instance().wEncode(-1, -1));
    EXPECT_TRUE(E::getShareLink(model).endsWith("/notes/" + id + "?from=app")) << E::getShareLink(model).toStdString();

    model.share_stat = 3;
    EXPECT_TRUE(E::webSharable(model));
    model.share_stat = 2;
    EXPECT_FALSE(E::webSharable(model));
}

TEST(NotebookSuggestions, LazyListReadsOnlyAJsonArray)
{
    struct Case {
        std::optional<QString> suggestion;
        QStringList expected;
        // Whether the parsed list stays in the record after the call. Text that is not an array is
        // kept as an empty list, while empty or absent text leaves the field unset.
        bool kept;
    };
    const QList<Case> cases {
        { R"(["Why?","How?"])", { "Why?", "How?" }, true },
        { "not json", {}, true },
        { R"({"a":1})", {}, true },
        { "", {}, false },
        { std::nullopt, {}, false },
    };
    for (const Case& c : cases) {
        NotebookModel model = notebook(1);
        model.suggestion = c.suggestion;
        EXPECT_EQ(E::lazySuggestionList(model), c.expected) << c.suggestion.value_or("<none>").toStdString();
        EXPECT_EQ(model.suggestion_list.has_value(), c.kept);
    }
    NotebookModel listed = notebook(1);
    listed.suggestion = R"(["ignored"])";
    listed.suggestion_list = QStringList { "first" };
    // A list already in the record wins, and the JSON text beside it is not read.
    EXPECT_EQ(E::lazySuggestionList(listed), QStringList { "first" });

    NotebookModel set = notebook(1);
    E::setSuggestions(set, { "a", "b" });
    EXPECT_EQ(set.suggestion, QStringLiteral(R"(["a","b"])"));
    EXPECT_EQ(E::roughNoteStorageKey(notebook(-12)), "zub_rough_-12");
}
