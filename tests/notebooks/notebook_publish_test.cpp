#include "notebook_actions_fixture.h"

#include "kit/ui/w_custom_loading.h"

#include <QAbstractButton>

using namespace nbactionstest;

namespace {

const QString kPosts = QStringLiteral("/rest/zub_posts");
const QString kOutline = QStringLiteral("/rest/zub_outline");
// "Made with Ostrel" and the blank line before the source's text.
constexpr int kHeaderLength = 18;

class NotebookPublishTest : public NotebookActionsFixture {
protected:
    void SetUp() override
    {
        NotebookActionsFixture::SetUp();
        model = notebook(60, QStringLiteral("Lecture"));
        model.snippet = QStringLiteral("About cells");
        model = await(provider->addToLocal(model));
        // The answer the options sheet gives; it comes back as "pages" in the slide test's request
        // data. Resetting it stands for a dismissed sheet.
        outputs->options = Json { { "pages", 5 } };
    }

    // A text source whose copy text (with the header) is `length` characters long.
    void sourceOfCopyLength(int length, qint64 nid = 60)
    {
        SourceModel source;
        // Derived from the notebook, so sources of different notebooks don't clash: notebook 60
        // gets source 600, the "sid" the slide test expects.
        source.id = nid * 10;
        source.nid = nid;
        source.type = QStringLiteral("text2");
        source.content = QString(length - kHeaderLength, QLatin1Char('a'));
        await(sources->addToLocal(source));
    }

    void publish(std::optional<QString> type, bool isInfographic = false)
    {
        // Waits for the whole flow, so it suits only runs that end without further input. The
        // cancel test has to start handlePublish itself.
        await(NotebookUtils::handlePublish(host, model, type, isInfographic));
        kittest::drainEvents();
    }

    WCustomLoading* customLoading() const
    {
        // Null both when no panel is open and when the open panel holds no such indicator, so
        // callers check before use.
        QWidget* panel = WLoadingOverlay::instance().panel();
        return panel ? panel->findChild<WCustomLoading*>() : nullptr;
    }

    // The notebook the next publish call works on; a test may replace it to publish another one.
    NotebookModel model;
};

} // namespace

TEST_F(NotebookPublishTest, TheCopyTextMustReachTheMinimumWithItsHeader)
{
    // 481 letters plus the 18 of the header make 499, one below the limit.
    sourceOfCopyLength(499);
    publish(QStringLiteral("blog"));
    EXPECT_EQ(overlayText(), QStringLiteral("The content is too short to publish. It needs at least 500 characters."));
    EXPECT_TRUE(outputs->seen.isEmpty());
    EXPECT_EQ(server.count(kPosts), 0);

    // A second notebook is needed because notebook 60 keeps its short source.
    model = await(provider->addToLocal(notebook(61, QStringLiteral("Other"))));
    // 482 letters plus 18 make exactly 500, which shows that the minimum itself is accepted.
    sourceOfCopyLength(500, 61);
    publish(QStringLiteral("blog"));
    EXPECT_EQ(outputs->seen, QStringList { "blog" });
    ASSERT_EQ(server.count(kPosts, QStringLiteral("POST")), 1);
    const Json data = server.last(kPosts, QStringLiteral("POST")).json.at("data");
    // size() counts bytes, which equals the character count here because the text is plain ASCII.
    EXPECT_EQ(data.at("original_text").get<std::string>().size(), 500u);
    EXPECT_EQ(exporter->posts.size(), 1);
}

TEST_F(NotebookPublishTest, NothingToPublishAndTheQuietEnds)
{
    // No source: nothing happens.
    publish(QStringLiteral("blog"));
    EXPECT_EQ(WLoadingOverlay::instance().currentRequest(), std::nullopt);

    // An image cannot be copied.
    addSource(R"({"id":601,"nid":60,"type":"image","content":"[]"})");
    publish(QStringLiteral("blog"));
    // Unlike a notebook with no source, one whose source gives no text ends with a message.
    EXPECT_EQ(overlayText(), QStringLiteral("There is nothing to publish yet."));
    EXPECT_TRUE(outputs->seen.isEmpty());
}

TEST_F(NotebookPublishTest, WithoutAProfileTheNamespacePageDecides)
{
    // Long enough to pass the length check, so only the missing profile can stop the first run.
    sourceOfCopyLength(600);
    exporter->profile.reset();
    publish(QStringLiteral("blog"));
    EXPECT_EQ(exporter->namespacePages, 1);
    EXPECT_TRUE(outputs->seen.isEmpty());

    exporter->createsProfile = true;
    publish(std::nullopt);
    // The first visit left no profile behind, so the page opens again.
    EXPECT_EQ(exporter->namespacePages, 2);
    // No type given: the post kinds sheet asks; no choice ends the flow.
    EXPECT_EQ(exporter->optionSheets, 1);
    EXPECT_TRUE(outputs->seen.isEmpty());

    exporter->chosenType = QStringLiteral("podcast");
    publish(std::nullopt);
    // A kind picked on the sheet is logged with a second word, while a type passed in, such as
    // "brainrot" below, stands alone.
    EXPECT_EQ(outputs->seen, QStringList { "podcast Podcast" });
    EXPECT_EQ(server.count(kPosts, QStringLiteral("POST")), 1);

    // A dismissed option sheet ends it too.
    outputs->options.reset();
    publish(QStringLiteral("brainrot"));
    EXPECT_EQ(outputs->seen.last(), QStringLiteral("brainrot"));
    // The single post is still the podcast's.
    EXPECT_EQ(server.count(kPosts, QStringLiteral("POST")), 1);
}

TEST_F(NotebookPublishTest, ImageIsAnInfographicWithoutOutline)
{
    sourceOfCopyLength(600);
    publish(QStringLiteral("image"), true);
    // With the infographic flag, "image" reaches the options sheet as a slide.
    EXPECT_EQ(outputs->seen, QStringList { "slide infographic" });
    EXPECT_EQ(server.count(kOutline), 0);
    ASSERT_EQ(server.count(kPosts, QStringLiteral("POST")), 1);
    // A plain slide posts type 1 instead, as the next test shows.
    EXPECT_EQ(server.last(kPosts, QStringLiteral("POST")).json.at("type"), 4);
}

TEST_F(NotebookPublishTest, SlideAsksForTheOutlineAndPostsTheExactBody)
{
    sourceOfCopyLength(600);
    publish(QStringLiteral("slide"));
    ASSERT_EQ(server.count(kOutline, QStringLiteral("POST")), 1);
    const std::string original(600 - kHeaderLength, 'a');
    const std::string copy = "Made with Ostrel\n\n" + original;
    const Json options = { { "pages", 5 }, { "original_text", copy }, { "language", "en-US" } };
    EXPECT_EQ(server.last(kOutline, QStringLiteral("POST")).json.at("data"), options);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(outputs->seen, (QStringList { "slide", "outline list Introduction|Key points|Summary" }));

    ASSERT_EQ(server.count(kPosts, QStringLiteral("POST")), 1);
    Json body = server.last(kPosts, QStringLiteral("POST")).json;
    Json data = options;
    // The post carries the edited text as one string, not the three headings the editor was opened
    // with.
    data["outline"] = "1. Edited";
    const Json expected = { { "title", "Lecture" }, { "snippet", "About cells" }, { "nid", 60 }, { "sid", 600 },
        { "type", 1 }, { "data", data }, { "v", 3 } };
    // Comparing key by key lets a failure name the field that differs.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(body.at(it.key()), it.value()) << it.key();
    // Beside them only the common fields every request carries.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        body.erase(it.key());
    // The outline request adds only "data" to the common fields. An unexpected extra field in the
    // post would therefore show up as a difference.
    Json common = server.last(kOutline, QStringLiteral("POST")).json;
    common.erase("data");
    EXPECT_EQ(body, common);
    ASSERT_EQ(exporter->posts.size(), 1);
    EXPECT_EQ(exporter->posts.first().type, 1);
}

TEST_F(NotebookPublishTest, AnEmptyOutlineListOpensTheSingleEditorAndABlankEditEnds)
{
    sourceOfCopyLength(600);
    // With no list entries the editor gets the "outline" string instead. The answer serves both
    // runs below.
    server.setData(QStringLiteral("POST"), kOutline,
        { { "outline", "Intro" }, { "outline_list", Json::array() }, { "theme", "dark" } });
    // Spaces and line breaks alone count as blank, so this run ends before the POST.
    outputs->outline = QStringLiteral("  \n ");
    publish(QStringLiteral("slide"));
    EXPECT_EQ(outputs->seen, (QStringList { "slide", "outline Intro" }));
    EXPECT_EQ(server.count(kPosts), 0);

    // Every entry of the answer but the list joins the options.
    outputs->outline = QStringLiteral("Edited intro");
    publish(QStringLiteral("slide"));
    ASSERT_EQ(server.count(kPosts, QStringLiteral("POST")), 1);
    const Json data = server.last(kPosts, QStringLiteral("POST")).json.at("data");
    EXPECT_EQ(data.at("theme"), "dark");
    EXPECT_EQ(data.at("outline"), "Edited intro");
    EXPECT_FALSE(data.contains("outline_list"));
}

TEST_F(NotebookPublishTest, CancellingTheIndicatorShowsTheCancelToastAndStoresNothing)
{
    sourceOfCopyLength(600);
    // Holds back only the first POST, leaving it unanswered while the test cancels.
    server.script(QStringLiteral("POST"), kPosts, Scripted::delay(600000).times(1));
    // Started without waiting, since publish would block before the button could be clicked.
    auto running = testsupport::watch(NotebookUtils::handlePublish(host, model, QStringLiteral("blog")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count(kPosts, QStringLiteral("POST")) == 1; }));
    ASSERT_NE(customLoading(), nullptr);
    // The cancel button is expected only after this delay, so the UI clock is moved forward
    // instead of really waiting.
    WUiClock::instance().advance(WLoadingUtils::kAsyncLoadingCancelDelayMs);
    ASSERT_TRUE(customLoading()->cancelButton()->isVisible());
    customLoading()->cancelButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return running->done; }));
    EXPECT_EQ(overlayText(), QStringLiteral("Cancelled"));
    EXPECT_TRUE(exporter->posts.isEmpty());

    // A failed creation shows the server's message.
    server.script(QStringLiteral("POST"), kPosts, Scripted::apiError(-3, QStringLiteral("quota reached")).times(1));
    publish(QStringLiteral("blog"));
    EXPECT_EQ(overlayText(), QStringLiteral("quota reached"));
    EXPECT_TRUE(exporter->posts.isEmpty());
}
