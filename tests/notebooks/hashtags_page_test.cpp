// The hashtag vocabulary page against the stand-in server: defaults until the settings record
// exists, creation on the first change, updates in place after that.
#include "hashtags_fixture.h"

#include "notebooks/hashtags/hashtag_card.h"
#include "notebooks/hashtags/hashtags_page.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/sheets/rename_sheet.h"

#include <QLineEdit>

using namespace notebookstest;

namespace {

// JSON arrays compare in order, so an expected list built here checks the order of the tags as
// well as their presence.
Json hashtagsJsonList(const QStringList& tags)
{
    Json list = Json::array();
    for (const QString& tag : tags)
        list.push_back(tag.toStdString());
    return list;
}

// Opens the vocabulary page and enters tags through its sheet; the settings record, if a test
// wants one, must be seeded first.
class HashtagsPageTest : public HashtagsFixture {
protected:
    HashtagsPage* openPage() { return push(new HashtagsPage); }

    // Types `text` into the tag sheet on top and confirms it.
    void enterTag(const QString& text)
    {
        // A failed ASSERT in a helper ends the helper and not the test, so the caller's next
        // checks still run and report as well.
        ASSERT_TRUE(testsupport::waitUntil([&] { return top<TagSheet>() != nullptr; }));
        top<TagSheet>()->field()->setText(text);
        top<TagSheet>()->submit();
        kittest::drainEvents();
    }
};

} // namespace

TEST_F(HashtagsPageTest, WithoutARecordTheDefaultsShowAndDeletingOneCreatesTheRecord)
{
    HashtagsPage* page = openPage();
    // The defaults are shown although nothing is stored: the holder is empty and no request has
    // been made.
    EXPECT_EQ(chipTexts(page->chips()), QStringList({ "#Project", "#Task", "#Todo", "#Idea", "#Study", "+" }));
    EXPECT_FALSE(page->tagSwitch()->value());

    tap(chipOf(page->chips(), "#Todo"));
    ASSERT_TRUE(answerAlert(true));
    // Waits for the id and not just for a record, because the id shows that the server has
    // answered the creation.
    ASSERT_TRUE(testsupport::waitUntil([&] { return settings->settings() && settings->settings()->id; }));
    kittest::drainEvents();

    const QList<LoggedRequest> posts = settingsRequests("POST");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().path, "/rest/zub_settings");
    // The body has no "tag_enabled", because the switch was never touched. It holds the full
    // remaining list, not just the tag that went.
    EXPECT_EQ(posts.first().json["data"],
        (Json { { "tags", hashtagsJsonList({ "#Project", "#Task", "#Idea", "#Study" }) } }));
    EXPECT_EQ(settings->tags(), QStringList({ "#Project", "#Task", "#Idea", "#Study" }));
    EXPECT_EQ(chipTexts(page->chips()), QStringList({ "#Project", "#Task", "#Idea", "#Study", "+" }));
    EXPECT_FALSE(WLoadingUtils::isShowing()) << "the loading overlay is gone";

    // A dismissed confirmation deletes nothing.
    tap(chipOf(page->chips(), "#Idea"));
    ASSERT_TRUE(answerAlert(false));
    EXPECT_EQ(settings->tags().size(), 4);
    // Still the one creation from above: the dismissed dialog has sent nothing.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HashtagsPageTest, SwitchingOnWithoutARecordCreatesItWithTheDefaults)
{
    HashtagsPage* page = openPage();
    tap(page->tagSwitch());
    ASSERT_TRUE(testsupport::waitUntil([&] { return settings->settings() && settings->settings()->id; }));
    kittest::drainEvents();
    const QList<LoggedRequest> posts = settingsRequests("POST");
    ASSERT_EQ(posts.size(), 1);
    // The user changed the switch alone, yet the shown defaults are stored with it. The new record
    // then holds the same tags the page displays.
    EXPECT_EQ(posts.first().json["data"],
        (Json { { "tag_enabled", true }, { "tags", hashtagsJsonList(HashtagsPage::defaultTags()) } }));
    EXPECT_TRUE(page->tagSwitch()->value());
    // The static query agrees with the page's own switch.
    EXPECT_TRUE(HashtagsPage::tagEnabled());
}

TEST_F(HashtagsPageTest, WithARecordChangesUpdateInPlaceAndASecondCancelsTheFirst)
{
    // Seeded without the switch, so the first change has to add "tag_enabled" to a record that
    // lacks it.
    const SettingsModel record = seedSettings({ "#A", "#B" }, std::nullopt);
    // The request counts below start from zero.
    server.clearLog();
    HashtagsPage* page = openPage();
    EXPECT_EQ(chipTexts(page->chips()), QStringList({ "#A", "#B", "+" }));

    // The first update hangs at the server; the second one replaces it.
    server.script(QStringLiteral("PUT"), QStringLiteral("/rest/zub_settings"), Scripted::delay(60'000).times(1));
    tap(page->tagSwitch());
    // The first update has reached the server and is held there for up to 60 seconds, so the next
    // change meets a save that is still running.
    ASSERT_TRUE(testsupport::waitUntil([&] { return settingsRequests("PUT").size() == 1; }));
    // Kept here because the page drops or replaces its own token later, and the test must still
    // see this one cancelled.
    const WCancelTokenPtr first = page->saveToken();
    ASSERT_TRUE(first);
    EXPECT_TRUE(HashtagsPage::tagEnabled()) << "the local record changes at once";

    tap(chipOf(page->chips(), "#A"));
    ASSERT_TRUE(answerAlert(true));
    EXPECT_TRUE(first->isCancelled());
    // Two logged updates show that the second was sent; the empty token shows that no save is
    // running any more.
    ASSERT_TRUE(testsupport::waitUntil([&] { return settingsRequests("PUT").size() == 2 && !page->saveToken(); }));

    const QList<LoggedRequest> puts = settingsRequests("PUT");
    const QString path = QStringLiteral("/rest/zub_settings/%1").arg(*record.id);
    EXPECT_EQ(puts.at(0).path, path);
    EXPECT_EQ(puts.at(0).json["id"], *record.id);
    EXPECT_EQ(
        puts.at(0).json["data"], (Json { { "tag_enabled", true }, { "tags", hashtagsJsonList({ "#A", "#B" }) } }));
    EXPECT_EQ(puts.at(1).path, path);
    // The second body still has the switch on, although the update that first carried it was
    // cancelled. Each save sends the whole local record, so "#A" is gone and the earlier change is
    // not lost.
    EXPECT_EQ(puts.at(1).json["data"], (Json { { "tag_enabled", true }, { "tags", hashtagsJsonList({ "#B" }) } }));
    EXPECT_TRUE(settingsRequests("POST").isEmpty());
    EXPECT_EQ(settings->tags(), QStringList({ "#B" }));
    // The server's own record ends with the second update, whatever became of the first.
    EXPECT_EQ(
        server.record(QStringLiteral("zub_settings"), *record.id)->at("data")["tags"], hashtagsJsonList({ "#B" }));
}

TEST_F(HashtagsPageTest, TenTagsShowNoPlusAndAnEleventhGivesTheLimitToast)
{
    QStringList ten;
    for (int i = 1; i <= 10; ++i)
        ten.append(QStringLiteral("#T%1").arg(i));
    seedSettings(ten, true);
    HashtagsPage* page = openPage();
    // Ten tags fill the vocabulary, so the list ends without a "+".
    EXPECT_EQ(chipTexts(page->chips()), ten);
    EXPECT_EQ(addChipOf(page->chips()), nullptr);

    // Nine: the "+" chip opens the sheet; the tenth arrives from elsewhere before the entry does.
    seedSettings(ten.mid(0, 9), true);
    server.clearLog();
    // The page was opened with ten tags and now has an add chip, so it follows the holder without
    // being opened again.
    ASSERT_NE(addChipOf(page->chips()), nullptr);
    tap(addChipOf(page->chips()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<TagSheet>() != nullptr; }));
    // Puts ten tags under the same id while the sheet is open. The missing "+" can no longer
    // prevent an eleventh, so the limit has to be checked again when the entry arrives.
    settings->setSettings(SettingsModel::fromJson(Json { { "id", *settings->settings()->id },
        { "data", { { "tag_enabled", true }, { "tags", hashtagsJsonList(ten) } } } }));
    enterTag(QStringLiteral("Eleven"));
    // The sheet closes although the tag is refused; the reason is given in the toast.
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<TagSheet>() == nullptr; }));
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::toast), hashtagsLimitText());
    EXPECT_EQ(hashtagsLimitText(), "You can create up to 10 hashtags.");
    EXPECT_EQ(settings->tags(), ten);
    // The refusal happens before anything is sent.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HashtagsPageTest, ANewTagIsAppendedAndAFailedCreationShowsTheError)
{
    // The failure is scripted for one request, so the second attempt below gets a normal answer.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_settings"),
        Scripted::apiError(7, QStringLiteral("settings are resting")).times(1));
    HashtagsPage* page = openPage();
    tap(addChipOf(page->chips()));
    enterTag(QStringLiteral("  Travel "));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlayText(WOverlayRequest::Kind::error).has_value(); }));
    EXPECT_EQ(settingsRequests("POST").size(), 1);
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::error), "settings are resting");
    // The failed creation leaves no local record behind, so the page shows the defaults again,
    // without the new tag.
    EXPECT_FALSE(settings->settings());
    EXPECT_EQ(chipTexts(page->chips()), QStringList({ "#Project", "#Task", "#Todo", "#Idea", "#Study", "+" }));

    // Again, with the server answering: the tag goes last, with its "#".
    WLoadingUtils::dismiss();
    tap(addChipOf(page->chips()));
    // Typed without "#"; the stored tag below is "#Travel".
    enterTag(QStringLiteral("Travel"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return settings->settings() && settings->settings()->id; }));
    // The failed attempt is in the log too, so the last POST is the one to compare.
    EXPECT_EQ(settingsRequests("POST").last().json["data"],
        (Json { { "tags", hashtagsJsonList({ "#Project", "#Task", "#Todo", "#Idea", "#Study", "#Travel" }) } }));
}
