// The slug claim page and the profile editor sheet against the stand-in server.
#include "publish_fixture.h"

#include "export/publish/publish_editor_sheet.h"
#include "export/publish/publish_namespace_page.h"
#include "export/publish/publish_options_sheet.h"
#include "shell/services/export_services.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/t_share_tile.h"
#include "ui_kit/widgets/w_container.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace publishtest;

namespace {

// Drives the pages through their widgets and checks three places: the overlay, the server's log
// and the profile holder.
class PublishPagesTest : public PublishFixture {
protected:
    // The namespace page opened through the export services, as the publish entry points do.
    std::shared_ptr<testsupport::TaskOutcome<bool>> openNamespacePage()
    {
        // Watched and not awaited, because the task finishes only when the page closes and the
        // test has to act on the open page first.
        auto outcome = testsupport::watch(Services::get<ExportServices>().showPublishNamespacePage(host));
        kittest::drainEvents();
        return outcome;
    }
    // Turns the result of checkSlug into one comparable string: "ok" when it accepts, otherwise
    // the error's type and message, such as "error: " plus the translated text.
    static QString slugError(const QString& typed)
    {
        try {
            PublishNamespacePage::checkSlug(typed);
        } catch (const WException& error) {
            return error.type + ": " + error.message;
        }
        return QStringLiteral("ok");
    }
};

} // namespace

TEST_F(PublishPagesTest, SlugRules)
{
    const QString tooShort = "error: " + wTr(Msg::pagePublishNamespaceAtLeastThreeCharactersRequired);
    const QString invalid = "error: " + wTr(Msg::pagePublishNamespaceInvalidSlug);
    // Length is judged after trimming: "   ab   " has eight characters but counts as two. "a b"
    // has three, so it passes the length rule and fails on the inner blank. The accented letter
    // shows that only plain Latin letters pass, while digits, hyphens and capitals are fine.
    const std::pair<const char*, QString> cases[] = {
        { "ab", tooShort },
        { "   ab   ", tooShort },
        { "abc", "ok" },
        { "a b", invalid },
        { "a_b", invalid },
        { "caf\u00e9", invalid },
        { "a.b", invalid },
        { "me!", invalid },
        { "AB-12-cd", "ok" },
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(slugError(QString::fromUtf8(typed)), expected) << typed;
    EXPECT_EQ(PublishNamespacePage::checkSlug("  AB-12  "), "AB-12") << "trimmed, capitals kept";
}

TEST_F(PublishPagesTest, TheFieldTakesFiftyCharactersAndTheLabelNamesTheSite)
{
    auto* page = push(new PublishNamespacePage);
    // One key more than the limit, so the last one must be swallowed. Real key events are used
    // because the limit concerns what a user can type.
    QTest::keyClicks(page->field(), QString(51, QLatin1Char('a')));
    EXPECT_EQ(page->field()->text().size(), 50);
    EXPECT_EQ(page->field()->placeholderText(), "your name");
    EXPECT_EQ(page->label()->text(), "/p/ ") << "no web host in the tests' deployment";
}

TEST_F(PublishPagesTest, AValidSlugCreatesTheProfileAndClosesThePageWithTrue)
{
    auto outcome = openNamespacePage();
    auto* page = top<PublishNamespacePage>();
    ASSERT_NE(page, nullptr);

    // A refusal is a toast; nothing is sent.
    page->field()->setText(" x ");
    // " x " is one character once trimmed, so the check fails before a request is made.
    testsupport::tapCentre(page->button());
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::toast), wTr(Msg::pagePublishNamespaceAtLeastThreeCharactersRequired));
    EXPECT_TRUE(requestsTo("zub_publish", "POST").isEmpty());

    page->field()->setText("My-Space");
    // Return submits just as the button does; the two halves of this test cover both ways.
    QTest::keyClick(page->field(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done; }));
    // Two separate checks: that the task delivered a value at all, and then that the value is
    // true.
    ASSERT_TRUE(outcome->value);
    EXPECT_TRUE(*outcome->value);
    const QList<LoggedRequest> posts = requestsTo("zub_publish", "POST");
    ASSERT_EQ(posts.size(), 1);
    // The slug is sent with its capitals, not lowered.
    EXPECT_EQ(posts.first().json["slug"], "My-Space");
    ASSERT_TRUE(provider->profile());
    EXPECT_EQ(provider->profile()->slug, "My-Space");
    EXPECT_EQ(top<PublishNamespacePage>(), nullptr);
}

TEST_F(PublishPagesTest, ATakenSlugShowsTheServersMessageAndKeepsThePage)
{
    // The record belongs to user 999, not to the signed-in user 7, so the name is taken by
    // somebody else.
    server.addRecord("zub_publish", { { "uid", 999 }, { "slug", "taken" } });
    auto outcome = openNamespacePage();
    auto* page = top<PublishNamespacePage>();
    page->field()->setText("taken");
    testsupport::tapCentre(page->button());
    // The refusal comes from the server, so the toast has to be waited for, unlike the local check
    // on a short slug, which shows its toast at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlayText(WOverlayRequest::Kind::toast).has_value(); }));
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::toast), "This name is already taken");
    // Compares pointers: it must be the same page with the typed text still in it, not a reopened
    // one.
    EXPECT_EQ(top<PublishNamespacePage>(), page);
    EXPECT_EQ(page->field()->text(), "taken");
    EXPECT_FALSE(outcome->done);
    EXPECT_FALSE(provider->profile());

    // Leaving the page answers false.
    WNavigatorUtils::safePop(page);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done; }));
    // value_or(true) makes a missing value fail as well, so only a delivered false passes.
    EXPECT_FALSE(outcome->value.value_or(true));
}

TEST_F(PublishPagesTest, EditorOpensWithTheHeldTextsAndSavesOnlyRealChanges)
{
    seedProfile("space", "My page", "About me");
    // The sheet fills its fields from the profile that seedProfile put in the holder, so seeding
    // has to come first.
    auto* editor = sheet(new PublishEditorSheet);
    EXPECT_EQ(editor->titleField()->text(), "My page");
    EXPECT_EQ(editor->bioField()->toPlainText(), "About me");
    EXPECT_EQ(editor->titleField()->maxLength(), 250);

    // Unchanged (blanks around do not count): the success notice, nothing sent.
    editor->titleField()->setText("  My page ");
    // The held title is "My page" and the field trims to the same text, so save finds no
    // difference and skips the request but still reports success.
    await(editor->save());
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::success), wTr(Msg::commonSuccessfully));
    EXPECT_TRUE(requestsTo("zub_publish", "PUT").isEmpty());

    // A bio of blanks: required.
    editor->bioField()->setPlainText("   ");
    await(editor->save());
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::toast), wTr(Msg::commonTextIsRequired));
    EXPECT_TRUE(requestsTo("zub_publish", "PUT").isEmpty());

    editor->bioField()->setPlainText(" New bio\nsecond line ");
    await(editor->save());
    const QList<LoggedRequest> puts = requestsTo("zub_publish", "PUT");
    // Exactly one PUT in the whole test so far, which also confirms that the two saves before it
    // sent nothing.
    ASSERT_EQ(puts.size(), 1);
    // The title field still reads "  My page " from the first step; it goes out trimmed. In the
    // bio, only the outer blanks are cut and the line break inside stays.
    EXPECT_EQ(puts.first().json["title"], "My page");
    EXPECT_EQ(puts.first().json["description"], "New bio\nsecond line");
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::success), wTr(Msg::commonSuccessfully));
    EXPECT_EQ(provider->profile()->description, "New bio\nsecond line");
    EXPECT_EQ(top<PublishEditorSheet>(), editor) << "the sheet stays open";
    EXPECT_EQ(editor->bioLines(), 2);

    // A failed save is the server's message; the holder keeps what it had.
    server.script("PUT", "/rest/zub_publish", Scripted::apiError(1, "Too long"));
    // A real change is needed here, or save would skip the request and the scripted error would
    // not be reached.
    editor->titleField()->setText("Other");
    await(editor->save());
    EXPECT_EQ(overlayText(WOverlayRequest::Kind::toast), "Too long");
    EXPECT_EQ(provider->profile()->title, "My page");
}

TEST_F(PublishPagesTest, TheBioStopsAtFiveHundredCharactersAndGrowsToFiveLines)
{
    seedProfile("space", "T", "B");
    auto* editor = sheet(new PublishEditorSheet);
    // Set from code, not typed, so the limit has to hold for text that arrives in one piece, such
    // as a paste: 600 characters become 500.
    editor->bioField()->setPlainText(QString(600, QLatin1Char('b')));
    EXPECT_EQ(editor->bioField()->toPlainText().size(), 500);
    // Seven lines are stored but the reported height is capped at five; going back to one line
    // shows that the field shrinks again.
    editor->bioField()->setPlainText("1\n2\n3\n4\n5\n6\n7");
    EXPECT_EQ(editor->bioLines(), 5);
    editor->bioField()->setPlainText("one");
    EXPECT_EQ(editor->bioLines(), 1);
}

TEST_F(PublishPagesTest, TheOptionsSheetClosesWithTheTappedTilesId)
{
    const QStringList ids { "slide", "podcast", "blog" };
    // A tap closes the sheet, so each id needs a freshly opened one.
    for (const QString& id : ids) {
        auto outcome = testsupport::watch(Services::get<ExportServices>().showPublishOptionsSheet(host));
        kittest::drainEvents();
        auto* sheet = top<PublishOptionsSheet>();
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->tiles().size(), 3);
        QStringList shown;
        for (TShareTile* tile : sheet->tiles())
            shown.append(tile->item().id);
        EXPECT_EQ(shown, ids);
        EXPECT_EQ(sheet->tiles().at(0)->item().title, wTr(Msg::sheetPublishSlideDeck));
        EXPECT_EQ(sheet->tiles().at(1)->item().title, wTr(Msg::sheetPublishPodcast));
        EXPECT_EQ(sheet->tiles().at(2)->item().title, wTr(Msg::sheetPublishBlogPost));
        // The id's place in the list is also the tile's place, as the check on the shown ids has
        // just confirmed; "podcast" taps tile 1.
        testsupport::tapCentre(sheet->tiles().at(int(ids.indexOf(id))));
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done; }));
        // The outer optional says that the task finished with a result, the inner one holds the
        // choice. A tapped tile fills both.
        EXPECT_EQ(outcome->value, std::optional<std::optional<QString>>(id));
        EXPECT_EQ(top<PublishOptionsSheet>(), nullptr);
    }

    // Closed by its close button: no choice.
    auto outcome = testsupport::watch(Services::get<ExportServices>().showPublishOptionsSheet(host));
    kittest::drainEvents();
    auto* sheet = top<PublishOptionsSheet>();
    ASSERT_NE(sheet, nullptr);
    testsupport::tapCentre(sheet->findChild<CommonClosableSheet*>()->closeButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done; }));
    // Here the outer optional is set and the inner one is empty: the sheet did answer, and the
    // answer is that nothing was chosen.
    ASSERT_TRUE(outcome->value.has_value());
    EXPECT_EQ(*outcome->value, std::nullopt);
}
