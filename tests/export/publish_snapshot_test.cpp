// The publishing pages and the editor sheet, light and dark, for review; each also checks the
// look it resolved.
#include "publish_fixture.h"

#include "export/publish/publish_details_page.h"
#include "export/publish/publish_editor_sheet.h"
#include "export/publish/publish_namespace_page.h"
#include "export/publish/publish_options_sheet.h"
#include "export/publish/publish_post_list.h"
#include "kit/theme/w_theme_context.h"
#include "shell/layout/page_layout.h"
#include "support/manual_clock.h"
#include "support/snapshot.h"
#include "support/web_host_in_force.h"
#include "ui_kit/sheets/t_share_tile.h"
#include "ui_kit/tiles/empty.h"
#include "ui_kit/widgets/w_paint_color.h"
#include "ui_kit/widgets/w_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QPlainTextEdit>

#include "kit/net/w_http_client.h"

using namespace publishtest;

namespace {

// Each test drives real pages inside the fixture's navigator and takes a picture with snap()
// before or between its checks. A test that needs the history filled calls loadOnce() first, and
// one that wants the page still loading leaves that call out.
class PublishSnapshotTest : public PublishFixture {
protected:
    void snap(const QString& name, bool dark)
    {
        // Queued events run first, so the picture shows the window after pending layout and paint
        // work and not halfway through it.
        kittest::drainEvents();
        const QImage image = testsupport::writeSnapshot(
            navigator.get(), QStringLiteral("publish_%1_%2").arg(name, dark ? "dark" : "light"));
        EXPECT_FALSE(image.isNull()) << name.toStdString();
    }
    // The page's first load answered.
    void loadOnce(PublishPostList* list)
    {
        // The manual clock is stepped by hand, once by 16 ms, before the wait. The wait ends on
        // any state other than loading, an error included, so the failed-load test can use this
        // helper too.
        clock.advance(std::chrono::milliseconds(16));
        // A fatal assertion leaves only this helper and the calling test runs on, so callers still
        // have to check the list's state or row count themselves.
        ASSERT_TRUE(testsupport::waitUntil([&] { return list->stat() != WStat::loading; }));
        // Handling one event can post further ones, so several rounds are drained before the list
        // is looked at.
        for (int i = 0; i < 5; ++i)
            kittest::drainEvents();
    }
    // `in` has to be an ancestor of `view`, as mapTo() requires. QRect::center() rounds down: a
    // view filling a 400 px window has its centre at 199 while width() / 2 is 200, so the checks
    // built on this allow 2 px.
    static int centreX(QWidget* view, QWidget* in) { return view->mapTo(in, view->rect().center()).x(); }
    static int leftX(QWidget* view, QWidget* in) { return view->mapTo(in, QPoint(0, 0)).x(); }

    testsupport::ManualClock clock;
};

} // namespace

TEST_F(PublishSnapshotTest, PagesAndSheetInLightAndDark)
{
    const testsupport::WebHostInForce site(QStringLiteral("https://ostrel.example"));
    server.store().postLoadingPolls = -1;
    // The posts are added in this order and listed newest first, so entry i ends up at row 4 - i.
    // The post with stat 3 is row 4, and the long title, added third, is row 2.
    const std::pair<qint64, const char*> states[]
        = { { 3, "Weekly planning podcast in the making" }, { 0, "Draft blog post" },
              { 1,
                  "Quarterly review slides with a title long enough to be cut at the end of the row, as the row shows "
                  "one line of its title only" },
              { -1, "Failed infographic" }, { 2, "Offline post" } };
    qint64 type = 1;
    for (const auto& [stat, title] : states)
        server.addRecord("zub_posts", { { "uid", kUserId }, { "title", title }, { "stat", stat }, { "type", type++ } });

    // Both rounds run the same steps on the same data, so whatever a round removes or seeds has to
    // be put back before the next one.
    for (const bool dark : { false, true }) {
        // Empty in the light round. In the dark round it is made before any page is pushed, so
        // that the pages resolve dark colours, and it goes at the end of the loop body together
        // with the mode.
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<PublishModeStore>());
        // Fetched after the switcher is in place, so the expected colours belong to the round's
        // own mode.
        const WColorTheme& colors = myColorTheme();

        // The claim page: one centred column, the site's host before the input.
        await(provider->removeLocalWithClean());
        openNavigator();
        auto* claim = push(new PublishNamespacePage);
        claim->field()->setText(QStringLiteral("my-space"));
        EXPECT_EQ(claim->resolveLook().background, dark ? colors.sheet : colors.background);
        EXPECT_EQ(claim->resolveLook().explanation, colors.text.withOpacity(0.4));
        // The scheme is dropped from the site's address, and the blank at the end belongs to the
        // label, keeping the path apart from the input.
        EXPECT_EQ(claim->label()->text(), "ostrel.example/p/ ");
        snap(QStringLiteral("namespace_page"), dark);
        QWidget* heading = claim->findChild<QWidget*>("heading");
        EXPECT_NEAR(centreX(heading, navigator.get()), navigator->width() / 2, 2);
        EXPECT_NEAR(centreX(claim->button(), navigator.get()), navigator->width() / 2, 2);
        EXPECT_EQ(claim->button()->width(), claim->findChild<QWidget*>("slugBox")->width());
        EXPECT_GT(claim->button()->y(), claim->findChild<QWidget*>("note")->y()) << "the button sits low";

        // The editor sheet over the page.
        seedProfile("my-space", "My notes in public", "Lecture notes, podcasts and slides\nfrom my week.");
        // Seeded only now, since the claim page above is shown without a profile. The line break
        // in the bio is what makes bioLines() 2 below.
        openNavigator();
        auto* editor = sheet(new PublishEditorSheet);
        snap(QStringLiteral("editor_sheet"), dark);
        // Both edges are mapped into the sheet's coordinates, so the comparison holds even when
        // the two fields have different parents.
        EXPECT_EQ(leftX(editor->titleField(), editor), leftX(editor->bioField(), editor));
        EXPECT_EQ(editor->bioLines(), 2);
        EXPECT_GT(editor->saveButton()->y(), editor->bioField()->y());

        // The details page with a post in every state.
        openNavigator();
        auto* page = push(new PublishDetailsPage);
        loadOnce(page->list());
        const QList<QWidget*> rows = page->list()->rows();
        // Fatal, because the fixed indexes 2 and 4 used below would be out of range with fewer
        // rows.
        ASSERT_EQ(rows.size(), 5);
        snap(QStringLiteral("details_page"), dark);
        // Unlike on the claim page, the slug follows the path directly here, with no blank between
        // them.
        EXPECT_EQ(page->header()->findChildren<WText*>().first()->text(), "ostrel.example/p/my-space");
        EXPECT_EQ(leftX(rows.first(), navigator.get()), leftX(page->header(), navigator.get()));
        EXPECT_EQ(rows.first()->width(), page->header()->width());
        // Newest first: other, error, published, draft, being made.
        EXPECT_NE(rows.at(4)->findChild<QWidget*>("stateSpinner"), nullptr);
        // The tag looks are resolved from the stat alone, without a row. The calls belong inside
        // the loop, as the colours for -1 and 0 are compared with the current mode's theme.
        const PublishStateTagLook published = PublishPostList::resolveTag(1);
        EXPECT_EQ(published.color, WColor(0xFF34C759));
        EXPECT_EQ(published.background, WColor(0xFF34C759).withOpacity(0.1));
        EXPECT_EQ(PublishPostList::resolveTag(-1).color, colors.error);
        EXPECT_EQ(PublishPostList::resolveTag(0).color, colors.hintText);
        EXPECT_EQ(PublishPostList::resolveTag(2).text, QString());
        // A post without a stat gets the same colour as a published one, not the draft's hint
        // colour.
        EXPECT_EQ(PublishPostList::resolveTag(std::nullopt).color, WColor(0xFF34C759));
        EXPECT_TRUE(PublishPostList::resolveTag(3).spinner);
        auto* longTitle = rows.at(2)->findChild<WText*>("title");
        ASSERT_NE(longTitle, nullptr);
        // Fatal, since first() on the next line needs a line to read. The title is far wider than
        // the row, so a single drawn line means it was cut and not wrapped.
        ASSERT_EQ(longTitle->drawnLines().size(), 1);
        EXPECT_TRUE(longTitle->drawnLines().first().endsWith(QChar(0x2026))) << "cut with an ellipsis";

        // An empty history: the empty text and no footer.
        server.clearLog();
        // Only the posts go and the profile stays, so the details page still opens and its first
        // load succeeds with nothing in it.
        for (const Json& post : server.records("zub_posts"))
            server.store().remove("zub_posts", post["id"].get<qint64>());
        // A newly pushed page does its own first load against the emptied store, so the rows of
        // the earlier page play no part.
        openNavigator();
        auto* empty = push(new PublishDetailsPage);
        loadOnce(empty->list());
        snap(QStringLiteral("empty_history"), dark);
        // qobject_cast gives null for a missing widget as well as for one of another type, so this
        // one check covers both.
        EXPECT_NE(qobject_cast<Empty*>(empty->list()->statView()->shown()), nullptr);
        EXPECT_EQ(empty->list()->footer(), nullptr);

        // Back for the dark round.
        type = 1;
        // The order and the restarted type counter match the first seeding, so the row indexes
        // used above hold in the dark round too.
        for (const auto& [stat, title] : states)
            server.addRecord(
                "zub_posts", { { "uid", kUserId }, { "title", title }, { "stat", stat }, { "type", type++ } });
    }
}

// Checks the sheet's structure through its tiles and section, in both modes. Nothing is seeded
// here, as the three tiles do not depend on posts.
TEST_F(PublishSnapshotTest, OptionsSheetInLightAndDark)
{
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<PublishModeStore>());
        openNavigator();
        auto* options = sheet(new PublishOptionsSheet);
        snap(QStringLiteral("options_sheet"), dark);
        // One square group of three rows, one under the other, with a divider between each pair.
        auto* section = options->findChild<OptionsSection*>();
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->dividers().size(), 2);
        const QList<TShareTile*>& tiles = options->tiles();
        // Fatal, as the loop and the icon checks below index the tiles 0 to 2.
        ASSERT_EQ(tiles.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(tiles.at(i)->look().radius, 0);
            EXPECT_EQ(tiles.at(i)->look().trailing, QString());
            // Each tile is measured against the first one, so all three share one left edge; for i
            // = 0 the check holds trivially.
            EXPECT_EQ(leftX(tiles.at(i), options), leftX(tiles.at(0), options));
            EXPECT_EQ(tiles.at(i)->width(), section->width());
            if (i > 0) {
                EXPECT_GT(tiles.at(i)->y(), tiles.at(i - 1)->y());
            }
        }
        EXPECT_TRUE(tiles.at(0)->look().iconIsAsset);
        EXPECT_EQ(tiles.at(1)->look().iconGlyph, QStringLiteral("🔊"));
        EXPECT_EQ(tiles.at(2)->look().iconGlyph, QStringLiteral("📑"));
    }
}

// Covers the two states in which the history has no rows. The loading page is pictured without
// loadOnce(), while the failed one is waited for until its state leaves loading.
TEST_F(PublishSnapshotTest, DetailsPageLoadingAndFailedInLightAndDark)
{
    const testsupport::WebHostInForce site(QStringLiteral("https://ostrel.example"));
    // Once is enough for both rounds, since neither of them changes the profile.
    seedProfile("my-space");
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<PublishModeStore>());
        const WColorTheme& colors = myColorTheme();

        // Before the first answer: the spinner in the middle of the history area.
        openNavigator();
        auto* loading = push(new PublishDetailsPage);
        PublishPostList* list = loading->list();
        snap(QStringLiteral("details_loading"), dark);
        // Checked after the snapshot, which drains events, so it also proves that the picture was
        // taken before the load ended.
        EXPECT_EQ(list->stat(), WStat::loading);
        ASSERT_NE(list->statView(), nullptr);
        // The retry belongs to the error view; the failed page below looks for the same object
        // name and must find it.
        EXPECT_EQ(list->statView()->findChild<QWidget*>("WStatBuilderRetry"), nullptr);
        EXPECT_NEAR(
            centreX(list->statView()->shown(), navigator.get()), centreX(loading->header(), navigator.get()), 2);

        // A failed first load: the error view with its retry, under the header.
        server.script("GET", "/rest/zub_posts", Scripted::http(500).times(1));
        openNavigator();
        auto* failed = push(new PublishDetailsPage);
        loadOnce(failed->list());
        snap(QStringLiteral("details_failed"), dark);
        EXPECT_EQ(failed->list()->stat(), WStat::error);
        QWidget* retry = failed->list()->statView()->findChild<QWidget*>("WStatBuilderRetry");
        ASSERT_NE(retry, nullptr);
        EXPECT_NEAR(centreX(retry, navigator.get()), centreX(failed->header(), navigator.get()), 2);
        // Both points are mapped into the navigator, as the two widgets have different parents.
        // The header's height as y is the first pixel row below it, so the retry has to start
        // lower than that.
        EXPECT_GT(retry->mapTo(navigator.get(), QPoint(0, 0)).y(),
            failed->header()->mapTo(navigator.get(), QPoint(0, failed->header()->height())).y());
        EXPECT_EQ(failed->list()->footer(), nullptr);
        const QList<WText*> texts = failed->list()->statView()->findChildren<WText*>();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.first()->text(), wTr(Msg::commonSomethingWentWrong));
        // The colour is compared with the round's own theme, so an error text left in the light
        // colour would fail in the dark round.
        EXPECT_EQ(texts.first()->effectiveColor(), wPaintColor(colors.text)) << "readable in both modes";
    }
}
