// Publishing a notebook through the app's root against the stand-in server: the claim page when no
// profile is held, the post kinds, each kind's sheets, the new post on "/zub_posts" and the page
// it opens in.
#include "data/extensions/post_model_extension.h"
#include "export/publish/publish_details_page.h"
#include "export/publish/publish_namespace_page.h"
#include "export/publish/publish_options_sheet.h"
#include "export/publish/publish_post_list.h"
#include "export/publish/publish_profile_provider.h"
#include "export/share/notebook_share_sheet.h"
#include "kit/net/w_http_client.h"
#include "kit/store/w_disk_store.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_day_utils.h"
#include "notebooks/actions/notebook_utils.h"
#include "notebooks/details/details_page.h"
#include "notebooks/store/notebook_provider.h"
#include "notes/create/note_create_utils.h"
#include "notes/templates/outline_section.h"
#include "notes/templates/template_page.h"
#include "outputs/slides/blog_config_sheet.h"
#include "outputs/slides/image_slide_details_page.h"
#include "outputs/slides/outline_sheets.h"
#include "outputs/slides/slide_config_sheet.h"
#include "outputs/slides/slide_image.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "shell/home/hp_content.h"
#include "shell/home/home_page.h"
#include "shell/home/mac_home_sidebar.h"
#include "shell/layout/page_layout.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "shell/services/export_services.h"
#include "shell/services/services.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_start.h"
#include "stand_in_server.h"
#include "support/app_install.h"
#include "support/app_start_reset.h"
#include "support/fake_host.h"
#include "support/navigator_taps.h"
#include "support/signed_in_user.h"
#include "support/task_outcome.h"
#include "support/wait.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/sheets/t_share_tile.h"
#include "ui_kit/widgets/w_container.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QLineEdit>

namespace {

using Json = nlohmann::ordered_json;
using testsupport::await;
using testsupport::waitUntil;

// The signed-in user, the notebook, the source and the held profile all carry this id, so the
// records the tests add belong to the account the app runs under.
constexpr qint64 kUser = 7;

// Each test calls openNotebook first: it starts the app and sets `root` and `notebook`, which the
// other helpers read. From then on the UI clock is manual, so a wait for something animated or
// timed has to call advance in its condition. The sheets and pages are the app's own, and a test
// checks a step by what the server logged, what is visible and what the fake launcher was asked to
// open.
class PublishEndToEndTest : public ::testing::Test {
protected:
    // The singletons outlive a single test, so what an earlier one left in them is cleared before
    // the user and the app are set up again.
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_TRUE(server.start());
        AppStart::resetForTests();
        Services::resetForTests();
        DetailsController::resetForTests();
        NotebookUtils::clearInitNoteCache();
        // Posts being made stay so: the pages opened here are looked at, not waited for.
        server.store().postLoadingPolls = -1;
        // The server has to be running by now, as the user is prepared on it.
        testsupport::prepareSignedInUser(
            server, QStringLiteral("publish_e2e"), { { "login_id", "publish-e2e-login" }, { "id", kUser } });
        testsupport::installApp(host, fakeHost);
        // The fixture keeps its own reference to the launcher it hands to the platform, so a test
        // can read `launches` afterwards.
        launcher = std::make_shared<WFakeUrlLauncher>();
        WPlatformServices::setUrlLauncher(launcher);
    }

    // The widgets go first, while the launcher and the services they may still use are in place;
    // only then are those taken away and the app start undone.
    void TearDown() override
    {
        WUiClock::instance().setManual(false);
        // Only direct children are listed, because deleting one also deletes its descendants; a
        // recursive list would hold pointers to widgets already gone.
        for (QWidget* child : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        // Events left by the deletions can queue further ones, so several rounds are run before
        // the services are reset.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        WLoadingUtils::dismiss();
        WPlatformServices::setUrlLauncher(nullptr);
        NoteCreateUtils::resetForTests();
        DetailsController::resetForTests();
        testsupport::undoAppStart();
    }

    // Moves the manual clock and then runs the event loop once, so that whatever the new time
    // triggered or queued is handled before the caller looks at the widgets.
    void advance(qint64 ms)
    {
        WUiClock::instance().advance(ms);
        QApplication::processEvents();
    }

    // The shown view of that type under the root once it shows, else nullptr.
    template <typename T> T* shown()
    {
        // Stays null when the wait runs out, so callers assert on the result instead of the helper
        // failing the test.
        T* found = nullptr;
        waitUntil([&] {
            // With a manual clock an opening animation stands still unless time is moved, so each
            // try steps it by 16 ms, about one frame at 60 Hz.
            advance(16);
            // Cleared on each try, so a view that was visible earlier but has since been hidden or
            // deleted is not returned.
            found = nullptr;
            // If several views of the type are visible, the last one in the order of findChildren
            // is returned.
            for (T* view : root->findChildren<T*>())
                if (view->isVisible())
                    found = view;
            return found != nullptr;
        });
        return found;
    }

    // Notebook 101 with one text source long enough to publish, opened from the home page.
    DetailsPage* openNotebook()
    {
        // The current time is used for both the created and the updated time of the notebook.
        const std::string stamp = WDateTime::fromMillisecondsSinceEpoch(QDateTime::currentMSecsSinceEpoch())
                                      .toIso8601String()
                                      .toStdString();
        // Kept in the fixture because publishFromShareSheet later builds its model from the same
        // JSON.
        notebook = { { "id", 101 }, { "uid", kUser }, { "title", "Biology" }, { "snippet", "About cells" },
            { "created_time", stamp }, { "updated_time", stamp } };
        // The sentence with its trailing space is 67 characters: ten copies make 670, which is
        // below 700, so an eleventh is added and the text ends at 737, well over the 500 needed to
        // publish.
        std::string content;
        while (content.size() < 700)
            content += "Cells make energy in mitochondria and build proteins in ribosomes. ";
        // The ids come back in the post body: `nid` 101 is the notebook and `sid` 11 is this
        // source. The text is plain ASCII, so its byte size is also its length in characters.
        const Json text = { { "id", 11 }, { "uid", kUser }, { "nid", 101 }, { "type", "text2" }, { "title", "Cells" },
            { "content", content }, { "payload", { { "text_length", content.size() } } } };
        // The same two records go to the server and to the local stores below, so the app finds
        // the same notebook and source on both sides.
        server.addRecord(QStringLiteral("zub_notebook"), notebook);
        server.addRecord(QStringLiteral("zub_source"), text);
        // The three functions write a model, read it back and give its key, here the id as text,
        // or "0" for a model without an id.
        WDiskStore<NotebookModel> notebooks(
            QStringLiteral("notebook"), [](const NotebookModel& n) { return n.toJson(); },
            [](const Json& j) { return NotebookModel::fromJson(j); },
            [](const NotebookModel& n) { return QString::number(n.id.value_or(0)); });
        // Awaited, as is the sources' list below, so that both are stored before the app starts.
        await(notebooks.setList({ NotebookModel::fromJson(notebook) }));
        WDiskStore<SourceModel> sources(
            QStringLiteral("source"), [](const SourceModel& s) { return s.toJson(); },
            [](const Json& j) { return SourceModel::fromJson(j); },
            [](const SourceModel& s) { return QString::number(s.id.value_or(0)); });
        await(sources.setList({ SourceModel::fromJson(text) }));

        // Nothing can be looked up under `host` until the start has finished, hence the await
        // before `root` is taken.
        await(AppStart::main(QPointer<QWidget>(&host)));
        root = host.findChild<AppRoot*>();
        if (!root || !waitUntil([&] { return root->findChild<HomePage*>() != nullptr; }))
            return nullptr;
        // The home page can stand before the provider has its list, and first() below needs a list
        // that is not empty.
        if (!waitUntil([&] { return NotebookProvider::find() && !NotebookProvider::find()->list().isEmpty(); }))
            return nullptr;
        // Switched only now: the waits above do not move the clock, so the start has to run on
        // real time. From here on time moves through advance.
        WUiClock::instance().setManual(true);
        // The handler is called directly, as a tap on the notebook's card would do; the stores
        // hold just this one notebook.
        root->findChild<HomePage*>()->handleTapNotebook(NotebookProvider::find()->list().first());
        return shown<DetailsPage>();
    }

    // A profile on the server and held (and cached) by the app, as after an earlier claim.
    void holdProfile(const char* slug)
    {
        // The provider is given the record that the server handed back, so the app and the server
        // hold the same profile.
        const Json record = server.addRecord("zub_publish", { { "uid", kUser }, { "slug", slug } });
        // The provider belongs to the running app, so this helper is called after openNotebook.
        PublishProfileProvider* provider = PublishProfileProvider::find();
        // A failed ASSERT in a helper leaves only the helper, not the test that called it.
        ASSERT_TRUE(provider);
        await(provider->setProfile(PublishProfileModel::fromJson(record)));
    }

    // Publishing `kind` from the notebook's share sheet, as its publish row does.
    void publishFromShareSheet(DetailsPage* page, const QString& kind)
    {
        // The sheet is opened through the app's export service, so the tap below takes the same
        // road as a user's tap on the tile.
        Services::get<ExportServices>().showNotebookShareSheet(page, NotebookModel::fromJson(notebook), std::nullopt);
        NotebookShareSheet* sheet = shown<NotebookShareSheet>();
        ASSERT_TRUE(sheet);
        // The tile is found by two keys, the output kind and the action, since one kind can be
        // shared in more than one way.
        TShareTile* tile = sheet->tile(kind, QStringLiteral("publish"));
        ASSERT_TRUE(tile);
        testsupport::tapCentre(tile);
    }

    // With a profile held, `kind` from the share sheet: its options sheet is the first step and
    // is submitted as it stands.
    void publishWithTheSheetsDefaults(DetailsPage* page, const QString& kind)
    {
        // This must come before the tap: without a profile the claim page would open in place of
        // the options sheet.
        holdProfile("cells");
        publishFromShareSheet(page, kind);
        SlideConfigSheet* options = shown<SlideConfigSheet>();
        ASSERT_TRUE(options) << "with a profile held the kind's sheet is the first step";
        // Nothing is changed in the sheet, so the post should carry its defaults; the infographic
        // test compares against them.
        options->submit();
    }

    // The body of the post the app created, once the server has it.
    Json createdPost()
    {
        // The post is sent only after sheets have closed and other requests may have been
        // answered, so the clock is stepped while the server's log is polled. On a timeout the
        // result is a null Json, which the callers' is_object check catches.
        if (!waitUntil([&] {
                advance(16);
                return !server.requests(QStringLiteral("/rest/zub_posts"), QStringLiteral("POST")).isEmpty();
            }))
            return Json();
        return server.last(QStringLiteral("/rest/zub_posts"), QStringLiteral("POST")).json;
    }

    // Members are destroyed in reverse order, so the server and the fake host outlive the `host`
    // widget declared after them.
    testserver::StandInServer server;
    testsupport::FakeHost fakeHost;
    QWidget host;
    // Not owned here: it points into the widget tree under `host`, is null until openNotebook has
    // run, and dangles once TearDown has deleted the children.
    AppRoot* root = nullptr;
    Json notebook;
    std::shared_ptr<WFakeUrlLauncher> launcher;
};

} // namespace

// Follows the longest path: claim page, kinds sheet, options sheet, post, details page. Each step
// is asserted before the next is driven, because the next widget exists only if the previous step
// worked.
TEST_F(PublishEndToEndTest, WithoutAProfileTheClaimComesFirstThenTheKindItsSheetAndTheDetailsPage)
{
    DetailsPage* page = openNotebook();
    ASSERT_TRUE(page);
    // Makes sure that the claim page below appears because no profile is held.
    ASSERT_FALSE(PublishProfileProvider::find()->profile());
    page->controller()->handleOnAction(QStringLiteral("publish"));

    PublishNamespacePage* claim = shown<PublishNamespacePage>();
    ASSERT_TRUE(claim);
    claim->field()->setText(QStringLiteral("Cell-Notes"));
    testsupport::tapCentre(claim->button());

    PublishOptionsSheet* kinds = shown<PublishOptionsSheet>();
    ASSERT_TRUE(kinds);
    // The claim must have reached the server by the time the kinds sheet is visible, so the log is
    // read without a further wait.
    const Json profile = server.last(QStringLiteral("/rest/zub_publish"), QStringLiteral("POST")).json;
    // A null default turns a missing key into a failed comparison instead of an exception; the
    // checks on the post body do the same.
    EXPECT_EQ(profile.value("slug", Json()), "Cell-Notes");
    ASSERT_TRUE(PublishProfileProvider::find()->profile());
    EXPECT_EQ(PublishProfileProvider::find()->profile()->slug, QStringLiteral("Cell-Notes"));
    // Fatal, because at(2) below needs three tiles.
    ASSERT_EQ(kinds->tiles().size(), 3);
    testsupport::tapCentre(kinds->tiles().at(2)); // the blog post

    BlogConfigSheet* options = shown<BlogConfigSheet>();
    ASSERT_TRUE(options);
    // Read before submit, as the sheet may be gone afterwards.
    const Json chosen = options->data();
    options->submit();

    const Json sent = createdPost();
    ASSERT_TRUE(sent.is_object());
    // The `type` numbers checked in these tests are 3 for a blog, 4 for an infographic and 1 for a
    // slide deck.
    EXPECT_EQ(sent.value("type", Json()), 3);
    EXPECT_EQ(sent.value("nid", Json()), 101);
    EXPECT_EQ(sent.value("sid", Json()), 11);
    EXPECT_EQ(sent.value("title", Json()), "Biology");
    const Json data = sent.value("data", Json::object());
    // Each option chosen must arrive unchanged; further keys, such as the source text and the
    // language, are allowed.
    for (const auto& [key, value] : chosen.items())
        EXPECT_EQ(data.value(key, Json()), value) << key;
    EXPECT_GE(data.value("original_text", Json("")).get<std::string>().size(), 500u);
    EXPECT_TRUE(data.contains("language"));

    // The details page with the new post, which it opens at once: being made, by its manage link.
    PublishDetailsPage* details = shown<PublishDetailsPage>();
    ASSERT_TRUE(details);
    // The server's last post record is the one just created, and its id is what ties the page's
    // list to it.
    const qint64 id = server.records("zub_posts").back()["id"].get<qint64>();
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        return !details->list()->posts().isEmpty();
    }));
    EXPECT_EQ(details->list()->posts().first().id, id);
    // 3 is the state of a post still being made; it stays so because SetUp set the polls to -1.
    // The infographic test sees it become 1.
    EXPECT_EQ(details->list()->posts().first().stat, 3);
    ASSERT_TRUE(waitUntil([&] { return !launcher->launches.empty(); }));
    // Only the start of the path is compared, since what follows differs from post to post.
    EXPECT_TRUE(launcher->launches.front().first.path().startsWith(QStringLiteral("/publish-private/manage/")));
}

TEST_F(PublishEndToEndTest, AnInfographicGoesThroughItsSheetAndOpensInTheViewer)
{
    DetailsPage* page = openNotebook();
    ASSERT_TRUE(page);
    publishWithTheSheetsDefaults(page, QStringLiteral("image"));
    // The argument true asks for the infographic defaults; the same sheet class serves slide decks
    // with false.
    const Json chosen = SlideConfigSheet::defaults(true);

    const Json sent = createdPost();
    ASSERT_TRUE(sent.is_object());
    EXPECT_EQ(sent.value("type", Json()), 4);
    const Json data = sent.value("data", Json::object());
    for (const auto& [key, value] : chosen.items())
        EXPECT_EQ(data.value(key, Json()), value) << key;
    EXPECT_TRUE(data.contains("original_text"));
    EXPECT_TRUE(data.contains("language"));
    EXPECT_FALSE(data.contains("outline")) << "an infographic has no outline";

    ImageSlideDetailsPage* viewer = shown<ImageSlideDetailsPage>();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->post().id, server.records("zub_posts").back()["id"].get<qint64>());
    // Unlike a blog or a deck, an infographic opens inside the app, so no link may have been
    // launched.
    EXPECT_TRUE(launcher->launches.empty());

    // Made at the next poll: the viewer shows the stand-in's picture.
    server.store().postLoadingPolls = 0;
    // The steps are 500 ms instead of 16 so that the next poll comes due after few tries. The
    // slide image is null until there is a picture, hence the check before it is used.
    ASSERT_TRUE(waitUntil([&] {
        advance(500);
        return viewer->slideImage() && viewer->slideImage()->view()->image()->state() == WImage::State::loaded;
    }));
    EXPECT_EQ(viewer->post().stat, 1);
    EXPECT_EQ(PostModelExtension::images(viewer->post()).size(), 1);
}

TEST_F(PublishEndToEndTest, BackFromTheNewInfographicGoesToThePublishingSpaceThenTheNotebookWithTheLibraryIntact)
{
    DetailsPage* notebookPage = openNotebook();
    ASSERT_TRUE(notebookPage);
    publishWithTheSheetsDefaults(notebookPage, QStringLiteral("image"));

    // Guarded pointers, because going back may delete a page; a plain pointer could not be tested
    // after that.
    const QPointer<ImageSlideDetailsPage> viewer = shown<ImageSlideDetailsPage>();
    ASSERT_TRUE(viewer);
    // Looked up without asking for visibility, since at this point the page lies beneath the
    // viewer.
    const QPointer<PublishDetailsPage> space = root->findChild<PublishDetailsPage*>();
    ASSERT_TRUE(space);
    EXPECT_TRUE(testsupport::seenAtCentre(viewer)) << "the publishing space must not lie over the post it opened";

    // The first back leaves the viewer for the publishing space under it.
    ASSERT_TRUE(viewer->frame()->backControl());
    testsupport::tapCentre(viewer->frame()->backControl());
    // Either outcome counts as having left: the viewer deleted, or still there but hidden.
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        return !viewer || !viewer->isVisible();
    }));
    // Checked again, as closing the viewer must not have taken the page below with it.
    ASSERT_TRUE(space);
    EXPECT_TRUE(space->isVisible());
    EXPECT_TRUE(testsupport::seenAtCentre(space));

    // The next one leaves it for the notebook: no page is left over the content area.
    testsupport::tapCentre(space->frame()->backControl());
    // Waits for the controller to hold no sub page at all, which is stricter than the publishing
    // space being hidden.
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        return !MacDesktopSubPageController::instance().hasSubPage();
    }));
    advance(16);
    EXPECT_TRUE(notebookPage->isVisible());
    // Visibility alone does not show that a page is on top, so the widget seen at its centre is
    // checked as well.
    EXPECT_TRUE(testsupport::seenAtCentre(notebookPage));

    // All notebooks shows the library with its card and the New button.
    HomePage* home = root->findChild<HomePage*>();
    ASSERT_TRUE(home);
    testsupport::tapCentre(home->sidebar()->allNotebooksItem());
    // The grid may not exist yet when the library appears, so it is tested for null before its
    // visibility.
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        return home->library()->isVisible() && home->library()->grid() && home->library()->grid()->isVisible();
    }));
    EXPECT_TRUE(testsupport::seenAtCentre(home->library()->grid()));
    EXPECT_TRUE(home->newButtonPresent());
}

// Takes the extra step that only a deck has: after the options sheet the app asks the server for
// an outline and lets the user edit it before posting.
TEST_F(PublishEndToEndTest, ASlideDeckSendsTheEditedOutline)
{
    DetailsPage* page = openNotebook();
    ASSERT_TRUE(page);
    publishWithTheSheetsDefaults(page, QStringLiteral("slide"));

    OutlineListSheet* outline = shown<OutlineListSheet>();
    ASSERT_TRUE(outline);
    // The outline is asked for with the source text, and the request must already be logged, as
    // the sheet shows its answer.
    const testserver::LoggedRequest asked = server.last(QStringLiteral("/rest/zub_outline"), QStringLiteral("POST"));
    EXPECT_TRUE(asked.json.value("data", Json::object()).contains("original_text"));
    ASSERT_EQ(outline->sections().size(), 3);
    // The first section gets spaces around its text, the second becomes blank and the third keeps
    // "Summary" from the server.
    outline->sections().first()->field()->setPlainText(QStringLiteral("  Why cells matter "));
    outline->sections().at(1)->field()->setPlainText(QStringLiteral(" "));
    outline->submit();

    const Json sent = createdPost();
    ASSERT_TRUE(sent.is_object());
    EXPECT_EQ(sent.value("type", Json()), 1);
    // The first entry is trimmed, the blank one is dropped and the rest are joined by line breaks,
    // so three sections become two lines.
    EXPECT_EQ(sent.value("data", Json::object()).value("outline", Json()), "Why cells matter\nSummary");
    // A slide deck is made as a web page: the details page opens its manage link.
    ASSERT_TRUE(shown<PublishDetailsPage>());
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        return !launcher->launches.empty();
    }));
    EXPECT_TRUE(launcher->launches.front().first.path().startsWith(QStringLiteral("/publish-private/manage/")));
}

// The counterpart of the first test: the same action on the notebook page, but with a profile held
// it goes straight to the kinds sheet.
TEST_F(PublishEndToEndTest, ABlogFromTheKindsSheetWithAProfileHeld)
{
    DetailsPage* page = openNotebook();
    ASSERT_TRUE(page);
    holdProfile("cells");
    page->controller()->handleOnAction(QStringLiteral("publish"));
    PublishOptionsSheet* kinds = shown<PublishOptionsSheet>();
    ASSERT_TRUE(kinds) << "no claim page with a profile held";
    // The whole tree is searched, so even a hidden claim page would fail this.
    EXPECT_EQ(root->findChild<PublishNamespacePage*>(), nullptr);
    testsupport::tapCentre(kinds->tiles().at(2));
    BlogConfigSheet* options = shown<BlogConfigSheet>();
    ASSERT_TRUE(options);
    options->submit();
    const Json sent = createdPost();
    EXPECT_EQ(sent.value("type", Json()), 3);
    ASSERT_TRUE(shown<PublishDetailsPage>());
}
