// Publishing a notebook through its road against the stand-in server, with the real options
// sheets and outline editors: the minimum length, the claim and kind steps, each kind's sheet,
// the outline of a slide deck, the exact post body, cancels, failures and a page closed while
// the post is made.
#include "notebooks/notebook_actions_fixture.h"

#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_navigator_utils.h"
#include "notes/templates/outline_section.h"
#include "notes/templates/template_page.h"
#include "outputs/brainrot/brainrot_config_sheet.h"
#include "outputs/outputs_services_impl.h"
#include "outputs/podcast/podcast_config_sheet.h"
#include "outputs/publish/publish_road.h"
#include "outputs/slides/blog_config_sheet.h"
#include "outputs/slides/outline_sheets.h"
#include "outputs/slides/slide_config_sheet.h"

#include <QAbstractButton>
#include <QPointer>

using namespace nbactionstest;

namespace {

const QString kPosts = QStringLiteral("/rest/zub_posts");
const QString kOutline = QStringLiteral("/rest/zub_outline");
// "Made with Ostrel" and the blank line before the source's text.
constexpr int kHeaderLength = 18;

// Runs the real OutputServices and option sheets, while the fixture's `exporter` stands in for the
// export side: it holds the profile, counts the claim pages and kinds sheets asked for, and lists
// the posts it was told to open. A test starts publish without waiting, drives the sheets found by
// shown, and then calls finish; a road that ends without a sheet can go straight into finish.
class PublishRoadTest : public NotebookActionsFixture {
protected:
    // The base goes first, because it sets up the provider and the services used below.
    void SetUp() override
    {
        NotebookActionsFixture::SetUp();
        Services::set<OutputServices>(std::make_shared<OutputServicesImpl>());
        model = notebook(60, QStringLiteral("Lecture"));
        model.snippet = QStringLiteral("About cells");
        // Awaited so that the notebook is in the local list before a test publishes it; the model
        // that comes back is the one kept.
        model = await(provider->addToLocal(model));
    }

    // A text source whose copy text (with the header) is `length` characters long.
    void sourceOfCopyLength(int length, qint64 nid = 60)
    {
        SourceModel source;
        // Gives each notebook's source its own id: 600 for notebook 60 and 610 for 61. The
        // exact-body test expects this 600 as `sid`.
        source.id = nid * 10;
        source.nid = nid;
        source.type = QStringLiteral("text2");
        // The header counts towards the length: for 500 the content is 500 - 18 = 482 letters. A
        // length below 18 would make the count negative.
        source.content = QString(length - kHeaderLength, QLatin1Char('a'));
        await(sources->addToLocal(source));
    }

    // Returns at once with a watcher whose `done` turns true when the road ends, so the test can
    // work the sheets meanwhile. Without a page the fixture's `host` is used.
    std::shared_ptr<testsupport::TaskOutcome<void>> publish(std::optional<OutputKind> kind, QWidget* page = nullptr)
    {
        // Publishes whatever `model` holds at the time, so a test switches notebooks by assigning
        // it.
        return testsupport::watch(Services::get<OutputServices>().publish(page ? page : host, model, kind));
    }

    // Waits for the road to end and the overlay to settle.
    void finish(const std::shared_ptr<testsupport::TaskOutcome<void>>& running)
    {
        // The road may be waiting for a sheet to close, so time is stepped on each try. An open
        // sheet that nobody submits or dismisses would keep it from ending.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            WUiClock::instance().advance(16);
            return running->done;
        }));
        kittest::drainEvents();
    }

    // The visible view of that type once it shows, else nullptr.
    template <class T> T* shown()
    {
        T* found = nullptr;
        testsupport::waitUntil([&] {
            WUiClock::instance().advance(16);
            // Cleared on each try, so that a sheet closed in the meantime is not returned.
            found = nullptr;
            for (T* view : root->findChildren<T*>())
                if (view->isVisible())
                    found = view;
            return found != nullptr;
        });
        return found;
    }

    // Lets a closed sheet's route go before the next one opens.
    void settleSheets() { WUiClock::instance().advance(4000); }

    // Null when the overlay shows no panel or a panel of another kind, such as a toast.
    WCustomLoading* customLoading() const
    {
        QWidget* panel = WLoadingOverlay::instance().panel();
        return panel ? panel->findChild<WCustomLoading*>() : nullptr;
    }

    // Looks only at the latest post, and at() throws if there is none or it has no `data`, so
    // callers check the count first.
    Json postData() const { return server.last(kPosts, QStringLiteral("POST")).json.at("data"); }

    NotebookModel model;
};

} // namespace

// Tries both sides of the limit: 499 characters end with a toast, 500 lead on to the sheet.
TEST_F(PublishRoadTest, TheCopyTextMustReachTheMinimumWithItsHeader)
{
    // 18 characters of header and 481 of content, one short of the minimum.
    sourceOfCopyLength(499);
    finish(publish(OutputKind::blog));
    EXPECT_EQ(overlayText(), QStringLiteral("The content is too short to publish. It needs at least 500 characters."));
    EXPECT_EQ(root->findChild<BlogConfigSheet*>(), nullptr);
    // Without a method the count covers every request to that path.
    EXPECT_EQ(server.count(kPosts), 0);

    // A second notebook is used so that the short source of the first does not count here.
    model = await(provider->addToLocal(notebook(61, QStringLiteral("Other"))));
    sourceOfCopyLength(500, 61);
    auto running = publish(OutputKind::blog);
    BlogConfigSheet* options = shown<BlogConfigSheet>();
    ASSERT_TRUE(options);
    // Taken before submit, since the sheet may be gone once the road has ended.
    const Json chosen = options->data();
    options->submit();
    finish(running);
    ASSERT_EQ(server.count(kPosts, QStringLiteral("POST")), 1);
    const Json body = server.last(kPosts, QStringLiteral("POST")).json;
    EXPECT_EQ(body.at("type"), 3);
    EXPECT_EQ(body.at("nid"), 61);
    const Json data = body.at("data");
    for (const auto& [key, value] : chosen.items())
        EXPECT_EQ(data.at(key), value) << key;
    // The posted text includes the header: 18 + 482 = 500.
    EXPECT_EQ(data.at("original_text").get<std::string>().size(), 500u);
    // One entry means that the finished post was handed to the export side to be opened exactly
    // once.
    ASSERT_EQ(exporter->posts.size(), 1);
    EXPECT_EQ(exporter->posts.first().type, 3);
}

// Separates the silent endings, with no source or a kind that cannot be a post, from the case
// where a source exists but has no text to copy, which gets a toast.
TEST_F(PublishRoadTest, NothingToPublishEndsQuietlyOrWithItsToast)
{
    // No source, or an output that is no post: nothing happens.
    for (const OutputKind kind : { OutputKind::blog, OutputKind::quiz }) {
        finish(publish(kind));
        // No request means that the overlay shows neither a loading indicator nor a toast.
        EXPECT_EQ(WLoadingOverlay::instance().currentRequest(), std::nullopt);
    }
    sourceOfCopyLength(600);
    for (const OutputKind kind : { OutputKind::quiz, OutputKind::flash })
        finish(publish(kind));
    // The server's whole log is empty, so none of the four silent calls above sent anything.
    EXPECT_TRUE(server.requests().isEmpty());

    // An image cannot be copied.
    model = await(provider->addToLocal(notebook(62, QStringLiteral("Pictures"))));
    addSource(R"({"id":620,"nid":62,"type":"image","content":"[]"})");
    finish(publish(OutputKind::blog));
    // A different message from the one for a text that is too short: here there is no text at all.
    EXPECT_EQ(overlayText(), QStringLiteral("There is nothing to publish yet."));
    EXPECT_EQ(root->findChild<BlogConfigSheet*>(), nullptr);
    EXPECT_EQ(exporter->optionSheets, 0);
}

// Runs publish several times in one test, so the counters add up: a number that stays the same
// after a run shows that the run stopped early.
TEST_F(PublishRoadTest, TheClaimThenTheKindsSheetDecideAndAPodcastPostsWithItsNamedSheet)
{
    sourceOfCopyLength(600);
    // Without a profile, and with a fake claim page that creates none, the road must stop before
    // the options sheet.
    exporter->profile.reset();
    finish(publish(OutputKind::blog));
    EXPECT_EQ(exporter->namespacePages, 1);
    EXPECT_EQ(root->findChild<BlogConfigSheet*>(), nullptr);

    // Claimed, no kind given: the kinds sheet asks; no choice ends the flow.
    exporter->createsProfile = true;
    // No kind is passed, so the road has to ask for one once the claim has succeeded.
    finish(publish(std::nullopt));
    EXPECT_EQ(exporter->namespacePages, 2);
    EXPECT_EQ(exporter->optionSheets, 1);
    EXPECT_EQ(server.count(kPosts), 0);

    // The fake kinds sheet answers with this name, which the road must turn into the podcast's own
    // options sheet and post type 2.
    exporter->chosenType = QStringLiteral("podcast");
    auto running = publish(std::nullopt);
    PodcastConfigSheet* options = shown<PodcastConfigSheet>();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->title(), QStringLiteral("Podcast"));
    EXPECT_EQ(options->mode(), PodcastConfigMode::simple);
    options->handleSubmit();
    finish(running);
    ASSERT_EQ(server.count(kPosts, QStringLiteral("POST")), 1);
    EXPECT_EQ(server.last(kPosts, QStringLiteral("POST")).json.at("type"), 2);
    EXPECT_EQ(exporter->posts.size(), 1);
    settleSheets();

    // A dismissed options sheet ends it too.
    running = publish(OutputKind::brainrot);
    BrainrotConfigSheet* video = shown<BrainrotConfigSheet>();
    ASSERT_TRUE(video);
    // Closes the sheet without submitting it, as a user dismissing it would.
    WNavigatorUtils::safePop(video);
    finish(running);
    // Still the one podcast post from before, so the dismissed video sent nothing.
    EXPECT_EQ(server.count(kPosts, QStringLiteral("POST")), 1);
    EXPECT_EQ(exporter->posts.size(), 1);
}

// An infographic shares the slide deck's sheet but must skip the outline step, so neither an
// outline request nor an `outline` entry may appear.
TEST_F(PublishRoadTest, AnInfographicTakesItsSheetsDefaultsWithoutAnOutline)
{
    sourceOfCopyLength(600);
    auto running = publish(OutputKind::infographic);
    SlideConfigSheet* options = shown<SlideConfigSheet>();
    ASSERT_TRUE(options);
    // The sheet class is the same for both kinds; this flag tells which of them it was opened for.
    EXPECT_TRUE(options->isInfographic());
    options->submit();
    finish(running);
    EXPECT_EQ(server.count(kOutline), 0);
    ASSERT_EQ(server.count(kPosts, QStringLiteral("POST")), 1);
    EXPECT_EQ(server.last(kPosts, QStringLiteral("POST")).json.at("type"), 4);
    const Json data = postData();
    const Json defaults = SlideConfigSheet::defaults(true);
    // Each default must be in the post with its own value, while added entries such as the text
    // are not compared here.
    for (const auto& [key, value] : defaults.items())
        EXPECT_EQ(data.at(key), value) << key;
    EXPECT_FALSE(data.contains("outline"));
}

// Compares whole bodies instead of single entries, so a field that is added, lost or renamed on
// the way to the server makes it fail.
TEST_F(PublishRoadTest, ASlideDeckAsksForTheOutlineAndPostsTheExactBody)
{
    sourceOfCopyLength(600);
    auto running = publish(OutputKind::slide);
    SlideConfigSheet* sheet = shown<SlideConfigSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->isInfographic());
    sheet->submit();

    OutlineListSheet* outline = shown<OutlineListSheet>();
    ASSERT_TRUE(outline);
    // Exactly one outline request by the time the editor shows, so opening it does not ask twice.
    ASSERT_EQ(server.count(kOutline, QStringLiteral("POST")), 1);
    // The same text that the road builds from the source: the 18 characters of header and 582
    // letters, 600 in all.
    const std::string copy = "Made with Ostrel\n\n" + std::string(600 - kHeaderLength, 'a');
    Json options = SlideConfigSheet::defaults(false);
    options["original_text"] = copy;
    options["language"] = "en-US";
    // The outline is asked for with the sheet's options plus the text and the language, and
    // nothing more.
    EXPECT_EQ(server.last(kOutline, QStringLiteral("POST")).json.at("data"), options);
    ASSERT_EQ(outline->sections().size(), 3);
    // Spaces around one entry and a blank one check the clean-up: the first is trimmed, the second
    // dropped, and the untouched third remains as "Summary".
    outline->sections().first()->field()->setPlainText(QStringLiteral("  Why cells matter "));
    outline->sections().at(1)->field()->setPlainText(QStringLiteral(" "));
    outline->submit();
    finish(running);

    ASSERT_EQ(server.count(kPosts, QStringLiteral("POST")), 1);
    Json body = server.last(kPosts, QStringLiteral("POST")).json;
    // The post's data is what the outline was asked with, plus the edited outline.
    Json data = options;
    data["outline"] = "Why cells matter\nSummary";
    const Json expected = { { "title", "Lecture" }, { "snippet", "About cells" }, { "nid", 60 }, { "sid", 600 },
        { "type", 1 }, { "data", data }, { "v", 3 } };
    // at() is used so that a missing field throws instead of passing unnoticed.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(body.at(it.key()), it.value()) << it.key();
    // Beside them only the common fields every request carries.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        body.erase(it.key());
    // The outline request carries the same common fields, so with its `data` removed it is the
    // model for what may be left of the post's body.
    Json common = server.last(kOutline, QStringLiteral("POST")).json;
    common.erase("data");
    EXPECT_EQ(body, common);
    ASSERT_EQ(exporter->posts.size(), 1);
    EXPECT_EQ(exporter->posts.first().type, 1);
}

// Covers an answer whose list is empty: the text in `outline` is then edited as one piece, in
// another sheet.
TEST_F(PublishRoadTest, AnEmptyOutlineListOpensTheSingleEditorAndItsDismissalEnds)
{
    sourceOfCopyLength(600);
    // `theme` is an extra entry, there to show that unknown parts of the answer are passed on to
    // the post.
    server.setData(QStringLiteral("POST"), kOutline,
        { { "outline", "Intro" }, { "outline_list", Json::array() }, { "theme", "dark" } });
    auto running = publish(OutputKind::slide);
    shown<SlideConfigSheet>()->submit();
    OutlineSheet* editor = shown<OutlineSheet>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->field()->toPlainText(), QStringLiteral("Intro"));
    // Dismissing the outline editor ends the road although the options were already submitted.
    WNavigatorUtils::safePop(editor);
    finish(running);
    EXPECT_EQ(server.count(kPosts), 0);
    settleSheets();

    // Every entry of the answer but the list joins the options.
    running = publish(OutputKind::slide);
    shown<SlideConfigSheet>()->submit();
    editor = shown<OutlineSheet>();
    ASSERT_TRUE(editor);
    editor->field()->setPlainText(QStringLiteral("Edited intro"));
    editor->submit();
    finish(running);
    ASSERT_EQ(server.count(kPosts, QStringLiteral("POST")), 1);
    const Json data = postData();
    // Comes only from the server's outline answer, as no sheet was given it.
    EXPECT_EQ(data.at("theme"), "dark");
    // The edited text replaces the "Intro" that the server sent.
    EXPECT_EQ(data.at("outline"), "Edited intro");
    EXPECT_FALSE(data.contains("outline_list"));
}

// Two ways for the post request to end without a post: the user cancels it, or the server refuses
// it. Each has its own toast and opens nothing.
TEST_F(PublishRoadTest, CancellingTheIndicatorShowsTheCancelToastAndAFailureTheServersMessage)
{
    sourceOfCopyLength(600);
    // Ten minutes, so the answer cannot come before the cancel. It applies to one request only and
    // leaves the second half of the test free for its own answer.
    server.script(QStringLiteral("POST"), kPosts, Scripted::delay(600000).times(1));
    auto running = publish(OutputKind::blog);
    shown<BlogConfigSheet>()->submit();
    // The request must be under way before the cancel, or the test would cancel nothing. The clock
    // is not moved here.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count(kPosts, QStringLiteral("POST")) == 1; }));
    ASSERT_NE(customLoading(), nullptr);
    // The cancel button appears only after this delay, so the manual clock is moved by exactly
    // that much.
    WUiClock::instance().advance(WLoadingUtils::kAsyncLoadingCancelDelayMs);
    ASSERT_TRUE(customLoading()->cancelButton()->isVisible());
    customLoading()->cancelButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return running->done; }));
    EXPECT_EQ(overlayText(), QStringLiteral("Cancelled"));
    EXPECT_TRUE(exporter->posts.isEmpty());
    settleSheets();

    // The server's own message has to reach the toast word for word.
    server.script(QStringLiteral("POST"), kPosts, Scripted::apiError(-3, QStringLiteral("quota reached")).times(1));
    running = publish(OutputKind::blog);
    shown<BlogConfigSheet>()->submit();
    finish(running);
    EXPECT_EQ(overlayText(), QStringLiteral("quota reached"));
    EXPECT_TRUE(exporter->posts.isEmpty());
}

// The road outlives the page it was started from, so it must neither touch the deleted widget nor
// leave the loading indicator standing.
TEST_F(PublishRoadTest, ClosingThePageWhileThePostIsMadeIsSafe)
{
    sourceOfCopyLength(600);
    // A plain label stands in for the notebook page; all the road needs is a widget inside the
    // window.
    auto* page = new QLabel(QStringLiteral("notebook"), host);
    // The answer is held back until releaseHeld, which fixes the order: request sent, page
    // deleted, answer received.
    server.script(QStringLiteral("POST"), kPosts, Scripted::hold());
    auto running = publish(OutputKind::blog, page);
    shown<BlogConfigSheet>()->submit();
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count(kPosts, QStringLiteral("POST")) == 1; }));

    delete page;
    server.releaseHeld();
    finish(running);
    // Having no overlay is fine and so is a toast; only a loading indicator that nobody would
    // close is ruled out.
    const std::optional<WOverlayRequest> shownNow = WLoadingOverlay::instance().currentRequest();
    EXPECT_TRUE(!shownNow || shownNow->kind != WOverlayRequest::Kind::loading);
    // The window's navigator still stands: the new post opens there.
    ASSERT_EQ(exporter->posts.size(), 1);
    EXPECT_EQ(exporter->posts.first().type, 3);
}
