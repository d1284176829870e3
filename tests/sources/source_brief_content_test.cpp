// The brief card's content by source type, expanded and collapsed, and the multiple-source rows.
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "source_brief_fixture.h"

#include "kit/ui/w_navigator_utils.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "sources/details/image_preview_page.h"
#include "platform/media/i_audio_player.h"
#include "sources/views/player_wrapper.h"

using namespace sourcestest;

namespace {

// Builds source brief cards from made-up sources and checks the texts, tiles, players and rows
// they show, then where taps lead. A test shapes a source, passes it through params and pane to
// get a live card, and reads the card's content back as text or by searching its widgets. The
// cards share the fixture's notebook, holder and page, so the snippet has to be set before pane
// runs, and a card's holder is deleted once its widgets are no longer needed. Tests that open
// details also reset the process-wide sub page controller.
class SourceBriefContentTest : public SourceBriefFixture {
protected:
    // The texts the card's content shows, in the given form.
    QString contentOf(const SourceModel& source, bool expanded)
    {
        // The missing second argument means no source list, so the card is built for this source
        // alone; compare the multiple-source test, which passes a list there.
        SourceDetailsBrief* view = pane(params(source, std::nullopt, expanded));
        const QString texts = shown(view->content());
        // The texts are already copied into a string, so the card can go; view dangles from here
        // on. Without this, each case of a table test would leave its card behind when the next
        // one is built.
        delete holder;
        return texts;
    }
    // Replaces the transcript lines of a source; an empty list gives a silent recording.
    static SourceModel withSegments(SourceModel source, QList<AudioTranscript> segments)
    {
        SourceTraits::setLazyAudioTranscripts(source, std::move(segments));
        // The script is cleared along with the segments, so text held there cannot stand in for
        // the lines a case has just replaced or removed.
        source.script.reset();
        return source;
    }
};

// One row of the content table. The source is a function, so each model is made only when its case
// runs. The present and absent texts are case-sensitive substrings of the card's whole text, and
// an empty list checks nothing on that side.
struct ContentCase {
    const char* name;
    std::function<SourceModel()> source;
    // No value and a blank value are different inputs: collapsed text without a snippet falls back
    // to the body, while one with an empty snippet shows the tags and leaves the body out.
    // Collapsed audio goes to the transcript in both cases.
    std::optional<QString> snippet;
    bool expanded;
    QStringList present;
    QStringList absent;
};

} // namespace

TEST_F(SourceBriefContentTest, ShownTextsByTypeAndForm)
{
    const QString snippetText = QStringLiteral("Weekly planning with the design team.");
    const QString transcriptLine = QStringLiteral("Let us look at the release plan.");
    const SourceModel silent = withSegments(audio(), {});
    // Because matching is case-sensitive, "No transcript yet" does not count as the heading
    // "Transcript". The silent audio case looks for the heading with its line break, so it rejects
    // the heading standing as a line of its own.
    const QList<ContentCase> cases {
        // Text: expanded shows snippet, heading and content; a blank snippet puts tags after the content.
        { "text expanded", [] { return text(); }, snippetText, true,
            { "Snippet", snippetText, "Copied text", "Ship the **beta**", "#design" }, {} },
        { "text expanded, spaces", [] { return text(); }, QStringLiteral("   "), true,
            { "Ship the **beta**", "#design" }, { "Snippet", "Copied text" } },
        { "text collapsed", [] { return text(); }, snippetText, false, { snippetText, "#design" }, { "Ship the" } },
        { "text collapsed, no snippet", [] { return text(); }, std::nullopt, false, { "Plan  Ship the beta on Friday" },
            {} },
        { "text collapsed, empty snippet", [] { return text(); }, QString(), false, { "#design" },
            { "Ship the", "Snippet" } },
        // Web page: the link, then the page text flattened.
        { "web expanded", [] { return web(); }, snippetText, true,
            { "https://blog.example/release", snippetText, "Copied text", "Release  The <b>new</b> editor" }, {} },
        { "web collapsed, empty snippet", [] { return web(); }, QString(), false, { "https://blog.example/release" },
            { "Release", "Snippet" } },
        // PDF file: title and pages in both forms.
        { "pdf collapsed", [] { return pdf(); }, snippetText, false,
            { "Quarterly report.pdf", "12 pages", snippetText }, { "SECRET" } },
        // Video: the transcript heading stays even when the transcript is empty.
        { "video expanded", [] { return video(); }, snippetText, true, { "Transcript", transcriptLine }, {} },
        { "video expanded, empty", [this] { return withSegments(video(), {}); }, snippetText, true, { "Transcript" },
            {} },
        { "video collapsed", [] { return video(); }, snippetText, false, {}, { "Transcript" } },
        // Audio.
        { "audio expanded", [] { return audio(); }, snippetText, true, { snippetText, "Transcript", transcriptLine },
            { "No transcript yet" } },
        { "audio expanded, silent", [silent] { return silent; }, snippetText, true, { "No transcript yet" },
            { "Transcript\n" } },
        { "audio collapsed", [] { return audio(); }, snippetText, false, { snippetText }, { transcriptLine } },
        { "audio collapsed, no snippet", [] { return audio(); }, std::nullopt, false, { transcriptLine }, {} },
        // A blank snippet gives way to the transcript.
        { "audio collapsed, empty snippet", [] { return audio(); }, QString(), false, { transcriptLine },
            { "No transcript yet" } },
        { "audio collapsed, spaces", [] { return audio(); }, QStringLiteral("  "), false, { transcriptLine },
            { "No transcript yet" } },
        { "audio collapsed, silent", [silent] { return silent; }, std::nullopt, false, { "No transcript yet" }, {} },
        // Images: no images.
        { "image none", [this] { return image(770, 0); }, snippetText, true, { "No image found" }, {} },
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before contentOf builds the card, and overwritten on every pass, even with no value,
        // so a snippet from the previous case cannot leak into this one.
        notebook.snippet = c.snippet;
        const QString texts = contentOf(c.source(), c.expanded);
        // Expectations rather than assertions, so one run reports every missing or unwanted text
        // of a case and still goes on to the next case.
        for (const QString& text : c.present)
            EXPECT_TRUE(texts.contains(text)) << text.toStdString() << "\nin:\n" << texts.toStdString();
        for (const QString& text : c.absent)
            EXPECT_FALSE(texts.contains(text)) << text.toStdString() << "\nin:\n" << texts.toStdString();
    }
}

TEST_F(SourceBriefContentTest, AudioFailureAndTranscribingForms)
{
    SourceModel failed = audio();
    // The transcribe record must exist before its stat and message can be written through it.
    failed.payload->transcribe = Transcribe {};
    failed.payload->transcribe->stat = QStringLiteral("error");
    failed.payload->transcribe->error_message = QStringLiteral("Audio too short");
    EXPECT_TRUE(contentOf(failed, true).contains(QStringLiteral("Audio too short")));
    // With the status still "error" but no message, the card has to fall back to a general text.
    failed.payload->transcribe->error_message.reset();
    // The expected text is built from the same message keys, with the general error text filled
    // into the "error" placeholder, so the check does not depend on the wording.
    const QString fallback
        = wTr(Msg::detailsSourceTranscribeError, { { QStringLiteral("error"), wTr(Msg::messageTmpError) } });
    EXPECT_TRUE(contentOf(failed, false).contains(fallback)) << fallback.toStdString();

    // Transcribing without a local file or public address: no player, and without lines an empty area.
    SourceModel running = withSegments(audio(), {});
    running.payload->transcribe = Transcribe {};
    running.payload->transcribe->stat = QStringLiteral("loading");
    // The card is kept open here instead of going through contentOf, because the checks need its
    // widgets and not only its text.
    SourceDetailsBrief* view = pane(params(running));
    EXPECT_EQ(view->content()->findChildren<PlayerWrapper*>().size(), 0);
    EXPECT_EQ(shown(view->content()), QString());
    EXPECT_EQ(view->actionsRow(), nullptr);
    delete holder;

    // The lines heard while recording stay while the server transcribes, until its transcript
    // takes their place.
    SourceModel heard = audio();
    heard.payload->transcribe = Transcribe {};
    heard.payload->transcribe->stat = QStringLiteral("loading");
    // The status is the same as for the silent source above; only the lines differ, and they must
    // appear in both forms.
    for (const bool expanded : { true, false }) {
        const QString texts = contentOf(heard, expanded);
        EXPECT_TRUE(texts.contains(QStringLiteral("Transcript"))) << texts.toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Let us look at the release plan."))) << texts.toStdString();
    }

    // With a public address the player shows while transcribing.
    running.payload->public_url = QStringLiteral("source/audio/standup.m4a");
    view = pane(params(running));
    // findChildren looks below the content widget and skips the widget itself, so the cast adds
    // one when the content is the player. Either layout gives a total of 1.
    EXPECT_EQ(view->content()->findChildren<PlayerWrapper*>().size()
            + (qobject_cast<PlayerWrapper*>(view->content()) ? 1 : 0),
        1);
}

TEST_F(SourceBriefContentTest, ImageTilesAndOverflow)
{
    // Image count, tiles shown, relative tile widths and overflow label. The last tile also stands
    // for an image, so the label counts what lies beyond the first two: 4 images give 4 - 2 = "+2"
    // and 5 give "+3". Three images fit exactly and need no label.
    const QList<std::tuple<int, int, QList<int>, std::optional<QString>>> cases {
        { 1, 1, { 2 }, std::nullopt },
        { 2, 2, { 2, 1 }, std::nullopt },
        { 3, 3, { 1, 1, 1 }, std::nullopt },
        { 4, 3, { 1, 1, 1 }, QStringLiteral("+2") },
        { 5, 3, { 1, 1, 1 }, QStringLiteral("+3") },
    };
    for (const auto& [count, shownCount, weights, label] : cases) {
        SCOPED_TRACE(count);
        EXPECT_EQ(SourceBriefRules::shownImageCount(count), shownCount);
        EXPECT_EQ(SourceBriefRules::tileWeights(shownCount), weights);
        EXPECT_EQ(SourceBriefRules::overflowLabel(count), label);
        SourceDetailsBrief* view = pane(params(image(780 + count, count)));
        auto* row = view->content()->findChild<QWidget*>(QStringLiteral("briefTiles"));
        // The row is found by object name, so renaming it in the card stops the test here, before
        // the null pointer is used.
        ASSERT_NE(row, nullptr);
        QList<SourceCardMoreCell*> more = row->findChildren<SourceCardMoreCell*>();
        EXPECT_EQ(more.size(), label ? 1 : 0);
        if (label) {
            EXPECT_EQ(more.first()->label(), *label);
        }
        // 2 images: a wide first tile and a narrow second one.
        if (count == 2) {
            // Only direct children are tiles; a deeper search would also count the widgets inside
            // them.
            const QList<QWidget*> tiles = row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_EQ(tiles.size(), 2);
            // The weights 2 and 1 ask for a ratio of about 2, and the check accepts anything above
            // 1.5, which leaves room for spacing and rounding. A second tile 100 wide needs a
            // first one wider than 150.
            EXPECT_GT(tiles.at(0)->width(), tiles.at(1)->width() * 3 / 2);
        }
        delete holder;
    }
}

TEST_F(SourceBriefContentTest, MultipleSourceRows)
{
    using Visual = SourceBriefRules::SourceRow::Visual;
    // The variants below each drop or add one optional field, to show that a missing page count,
    // duration or link leaves the second line empty, and that a thumbnail changes the visual but
    // not the texts.
    SourceModel noPages = pdf(790, std::nullopt);
    SourceModel covered = pdf(791);
    covered.payload->thumbnail_url = QStringLiteral("source/pdf/cover.png");
    SourceModel silent = audio(792);
    silent.payload->duration.reset();
    SourceModel bareWeb = web(793);
    bareWeb.payload->remote_url.reset();
    SourceModel thumbVideo = video(794);
    thumbVideo.payload->thumbnail_url = QStringLiteral("https://img.example/v.jpg");
    SourceModel markdown = text(795);
    // Heading and bold marks and line breaks must all go, leaving the single line "Heading Bold
    // point".
    markdown.content = QStringLiteral("# Heading\n**Bold** point\n");
    // Source, visual, first line, second line and whether the row is a single text. Image rows
    // count the images beyond the first, so 3 images give "+2 Images" and 1 gives nothing; with 0
    // the visual changes to the missing image. A video without a thumbnail gets the globe, like a
    // web page.
    const QList<std::tuple<SourceModel, Visual, QString, QString, bool>> cases {
        { pdf(), Visual::pdfDefault, "Quarterly report.pdf", "12 pages", false },
        { noPages, Visual::pdfDefault, "Quarterly report.pdf", "", false },
        { covered, Visual::pdfCover, "Quarterly report.pdf", "12 pages", false },
        { audio(), Visual::play, "Standup recording", "2:00", false },
        { silent, Visual::play, "Standup recording", "", false },
        { image(796, 3), Visual::image, "Album - Nov 14, 2023", "+2 Images", false },
        { image(797, 1), Visual::image, "Album - Nov 14, 2023", "", false },
        { image(798, 0), Visual::imageMissing, "Album - Nov 14, 2023", "", false },
        { web(), Visual::globe, "Release blog", "https://blog.example/release", false },
        { bareWeb, Visual::globe, "Release blog", "", false },
        { video(), Visual::globe, "Launch talk", "https://www.youtube.com/watch?v=dQw4w9WgXcQ", false },
        { thumbVideo, Visual::videoThumb, "Launch talk", "https://www.youtube.com/watch?v=dQw4w9WgXcQ", false },
        { markdown, Visual::quote, "Heading Bold point", "", true },
    };
    for (const auto& [source, visual, line1, line2, single] : cases) {
        SCOPED_TRACE(line1.toStdString() + " / " + source.type->toStdString());
        const SourceBriefRules::SourceRow row = SourceBriefRules::sourceRow(source);
        EXPECT_EQ(row.visual, visual);
        EXPECT_EQ(row.line1, line1);
        EXPECT_EQ(row.line2, line2);
        EXPECT_EQ(row.singleText, single);
    }

    // The card lists every source in order, one divider between rows.
    QList<SourceModel> all { pdf(), audio(), image(799, 2), web(), video(), text() };
    SourceDetailsBrief* view = pane(params(all.first(), all));
    const QList<QWidget*> rows = view->content()->findChildren<QWidget*>(QStringLiteral("briefSourceRow"));
    // Asserted before the rows are read by index, since at() must not go past the end.
    ASSERT_EQ(rows.size(), all.size());
    EXPECT_TRUE(shown(rows.at(1)).contains(QStringLiteral("Standup recording")));
    EXPECT_TRUE(shown(rows.at(5)).contains(QStringLiteral("Plan  Ship the beta on Friday")));
    // The whole card opens the first source's details.
    auto& pages = MacDesktopSubPageController::instance();
    // The controller is a single shared instance, so a sub page left by an earlier test would
    // satisfy the wait below without any tap.
    pages.resetForTesting();
    SourceDetailsBriefParams embedded = params(all.first(), all);
    embedded.embedded = true;
    // The first card, and the row pointers taken from it, end here; the embedded card is built
    // fresh.
    delete holder;
    view = pane(embedded);
    tap(view->card());
    // Polls for the sub page, so the test also holds when the page opens some time after the tap.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pages.hasSubPage(); }));
    pages.resetForTesting();
}

TEST_F(SourceBriefContentTest, TileTapsPreviewTheImagesAndTheOverflowOpensTheDetails)
{
    auto& pages = MacDesktopSubPageController::instance();
    pages.resetForTesting();
    // Five images give three tiles: two plain ones and an overflow tile labelled "+3".
    SourceDetailsBriefParams made = params(image(820, 5));
    made.embedded = true;
    SourceDetailsBrief* view = pane(made);
    auto* row = view->content()->findChild<QWidget*>(QStringLiteral("briefTiles"));
    ASSERT_NE(row, nullptr);
    const QList<QWidget*> tiles = row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(tiles.size(), 3);

    tapInside(tiles.at(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<ImagePreviewPage>() != nullptr; }));
    EXPECT_EQ(top<ImagePreviewPage>()->currentIndex(), 1);
    // The preview gets all 5 images, not just those with a tile, and starts at the tapped one.
    EXPECT_EQ(top<ImagePreviewPage>()->items().size(), 5);
    EXPECT_TRUE(top<ImagePreviewPage>()->isDeletable());
    // The tile must keep the tap to itself: if the card took it as well, the details would open
    // behind the preview.
    EXPECT_FALSE(pages.hasSubPage());
    WNavigatorUtils::safePop(page);
    // Waits until the preview is really gone, so the next tap reaches the card and the last check
    // for a preview cannot find this one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<ImagePreviewPage>() == nullptr; }));

    // The overflow tile takes no tap of its own: the card opens the details.
    tapInside(tiles.at(2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pages.hasSubPage(); }));
    EXPECT_EQ(top<ImagePreviewPage>(), nullptr);
    // Leaves the shared controller empty for whichever test runs next.
    pages.resetForTesting();
}
