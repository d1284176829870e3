// The full content views by source type: layouts, the PDF line and cover, the image grid's
// columns, deleting images from the grid and from the preview, and the video layout's links.
#include "src_views_fixture.h"

#include "data/catalog/app_message_keys.h"
#include "kit/w_i18n.h"
#include "recording/views/realtime_transcript.h"
#include "sources/details/image_preview_page.h"
#include "sources/views/audio_content.h"
#include "sources/views/source_details.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"

#include <QUrlQuery>

using namespace sourcestest;
using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

// Builds source views in an offscreen-style test window and checks what they show and which calls
// they make, mostly through the views' own handlers. Each test makes a view through details(),
// which reads the fixture's notebook at that moment, so a change to the notebook has to come
// before the view is built. Handlers that ask a question are started with watch(), answered with
// answerAlert() and then awaited with settled(), in that order. Changes to stored images are read
// back from the provider through storedImages(), not from the view. The tests delete their views
// themselves before going on.
class SourceContentViewsTest : public SrcViewsFixture {
protected:
    // With no onDelete the view is left to its own deletion, which the preview tests follow into
    // the provider. With one, the test gets the image, its index and the list instead.
    SourceDetails* details(const SourceModel& source, SourceDetails::OnDeleteImage onDelete = {})
    {
        return place(new SourceDetails(source, notebook, QMarginsF(20, 0, 20, 0), {}, std::move(onDelete), 0));
    }
    // Dereferences the lookup without a check, so the source must have been stored under this id
    // first. The provider's keys are the ids as decimal text.
    QList<SourceImage> storedImages(qint64 id) const
    {
        return lazySourceImages(*provider->getItemByKey(QString::number(id)));
    }
};

} // namespace

TEST_F(SourceContentViewsTest, LayoutByType)
{
    struct Case {
        SourceModel source;
        SourceDetails::Layout layout;
        // Zero leaves the number of blocks unchecked, as for audio and video.
        int blocks;
        QStringList shows;
        QStringList hides;
    };
    NotebookModel withSnippet = notebook;
    const QList<Case> cases {
        { audio(), SourceDetails::Layout::audio, 0, {}, {} },
        { video(), SourceDetails::Layout::youtube, 0, {}, {} },
        { image(), SourceDetails::Layout::image, 2, {}, {} },
        // Link, snippet, tags and the page's text.
        { web(), SourceDetails::Layout::web, 4, { "https://blog.example/release", "Weekly planning", "The <b>new</b> editor" }, {} },
        // Cover row, snippet with tags; never the document's text.
        { pdf(), SourceDetails::Layout::pdf, 2, { "Quarterly report.pdf", "12 pages - 2.0 KB", "Weekly planning" },
            { "SECRET DOCUMENT TEXT" } },
        { text(), SourceDetails::Layout::text, 3, { "Weekly planning", "Ship the **beta**" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.type->toStdString());
        // A new view for each case, deleted at the end of the pass, so that the text gathered
        // below comes from one source type.
        SourceDetails* view = details(c.source);
        EXPECT_EQ(view->layout(), c.layout);
        if (c.blocks > 0) {
            EXPECT_EQ(view->blocks().size(), c.blocks);
        }
        // Gathered once for both lists: each entry of shows must occur somewhere in it and each
        // entry of hides nowhere.
        const QString shown = allText(view);
        for (const QString& text : c.shows)
            EXPECT_TRUE(shown.contains(text)) << text.toStdString();
        for (const QString& text : c.hides)
            EXPECT_FALSE(shown.contains(text)) << text.toStdString();
        if (c.layout == SourceDetails::Layout::audio) {
            EXPECT_NE(qobject_cast<AudioContent*>(view->content()), nullptr);
        }
        delete view;
    }

    // Without a snippet the web page keeps an empty snippet section; a text source has none.
    notebook.snippet.reset();
    // The notebook was changed before this call because details() hands it over at construction.
    // The web view still counts 4 blocks, while the text view below drops from 3 to 2.
    SourceDetails* webView = details(web());
    EXPECT_EQ(webView->blocks().size(), 4);
    delete webView;
    SourceDetails* textView = details(text());
    EXPECT_EQ(textView->blocks().size(), 2);
    delete textView;
    // A blank-free snippet of one space is not blank.
    notebook.snippet = QStringLiteral(" ");
    // The third block is back, so the section depends on the snippet being non-empty and not on
    // what a trim would leave of it.
    textView = details(text());
    EXPECT_EQ(textView->blocks().size(), 3);
    delete textView;
}

// The page's text holds a b element. With raw HTML off the tags must survive as visible characters
// instead of turning into formatting.
TEST_F(SourceContentViewsTest, WebTextIsShownWithItsHtmlAsText)
{
    SourceDetails* view = details(web());
    QList<MyMarkdown*> views = view->findChildren<MyMarkdown*>();
    // Must hold before first() is used below, since first() on an empty list is undefined.
    ASSERT_EQ(views.size(), 1);
    EXPECT_FALSE(views.first()->options().rawHtml);
    QString shown;
    // The text is spread over one document per block. A block without a document adds nothing
    // instead of being dereferenced.
    for (int i = 0; i < views.first()->blockCount(); ++i)
        shown += views.first()->blockDocument(i) ? views.first()->blockDocument(i)->toPlainText() : QString();
    EXPECT_TRUE(shown.contains(QStringLiteral("<b>new</b>"))) << shown.toStdString();
    delete view;
}

TEST_F(SourceContentViewsTest, PdfLineAndCover)
{
    // Pages, bytes and the expected line. A missing part takes the separator with it, and two
    // missing parts give an empty line. Sizes count in steps of 1024: 2048 bytes read 2.0 KB and 3
    // * 1048576 read 3.0 MB. One page takes the singular.
    const QList<std::tuple<std::optional<qint64>, std::optional<qint64>, QString>> lines {
        { 12, 2048, QStringLiteral("12 pages - 2.0 KB") },
        { std::nullopt, 2048, QStringLiteral("2.0 KB") },
        { 3, std::nullopt, QStringLiteral("3 pages") },
        { std::nullopt, std::nullopt, QString() },
        { 1, 3 * 1048576, QStringLiteral("1 page - 3.0 MB") },
    };
    for (const auto& [pages, bytes, expected] : lines)
        EXPECT_EQ(SourceDetailsRules::pdfInfoLine(pdf(703, pages, bytes)), expected);

    // No cover: the default picture at 32/74 of the tile, centred.
    PdfFileImage tile(std::nullopt, std::nullopt, 74);
    EXPECT_TRUE(tile.showsDefault());
    EXPECT_EQ(tile.image()->params().source, QStringLiteral("images/default_pdf_cover.webp"));
    // Centred means (74 - 32) / 2 = 21 on both axes.
    EXPECT_EQ(tile.image()->geometry(), QRect(21, 21, 32, 32));
    // The picture loads asynchronously. Waiting for the end of loading, whatever the outcome, lets
    // the next line tell a failed load from a slow one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return tile.image()->state() != WImage::State::loading; }));
    EXPECT_EQ(tile.image()->state(), WImage::State::loaded);
    // The first argument is the cache key and the second the address. Having them is enough to
    // leave the default picture, before anything has been loaded.
    PdfFileImage cover(QStringLiteral("source/pdf/cover.jpg"), QStringLiteral("https://cdn.example/cover.jpg"), 44);
    EXPECT_FALSE(cover.showsDefault());
    EXPECT_EQ(cover.image()->params().cacheKey, QStringLiteral("source/pdf/cover.jpg"));
}

TEST_F(SourceContentViewsTest, GridColumnsFollowTheWindowWidth)
{
    // Both values fit one column per full 343 of width with a minimum of one: 342 holds none and
    // still gives 1, and 343 * 3.5 = 1200.5 gives 3.
    EXPECT_EQ(SourceDetailsRules::gridColumns(342), 1);
    EXPECT_EQ(SourceDetailsRules::gridColumns(343 * 3.5), 3);
    for (const auto& [width, columns] : QList<QPair<int, int>> { { 340, 1 }, { 1200, 3 } }) {
        // The window comes before the view so that the grid is laid out at this width from the
        // start. The number of tiles stays 3 in both passes; just the columns change.
        openWindow(QSize(width, 800));
        SourceDetails* view = details(image());
        ASSERT_NE(view->imageGrid(), nullptr);
        EXPECT_EQ(view->imageGrid()->columns(), columns) << width;
        EXPECT_EQ(view->imageGrid()->tiles().size(), 3);
        delete view;
    }
}

// The view asks first and calls onDelete after a yes. The callback here records the index and
// removes nothing, so the same image can be offered twice.
TEST_F(SourceContentViewsTest, SingleViewAsksBeforeDeleting)
{
    QList<int> deleted;
    SourceDetails* view = details(image(), [&](const SourceImage&, int index, const QList<SourceImage>&) { deleted << index; });
    const QList<SourceImage> images = lazySourceImages(image());
    // The handler stays suspended on its alert, so it is watched rather than awaited here;
    // awaiting it would block before the answer could be given.
    auto refused = watch(view->handleDeleteImage(images[1], 1, images));
    ASSERT_TRUE(answerAlert(false));
    ASSERT_TRUE(settled(refused));
    EXPECT_TRUE(deleted.isEmpty());
    auto confirmed = watch(view->handleDeleteImage(images[1], 1, images));
    ASSERT_TRUE(answerAlert(true));
    ASSERT_TRUE(settled(confirmed));
    EXPECT_EQ(deleted, QList<int> { 1 });

    // Without a navigator neither a tap nor the delete button does anything.
    WKeys::instance().navigatorKey.unmount(nav);
    // Nobody answers an alert here, so the call has to finish by itself.
    await(view->handleDeleteImage(images[0], 0, images));
    view->handleTapImage(0, images);
    QApplication::processEvents();
    // The one route is the base page: neither call has pushed a dialog or a preview.
    EXPECT_EQ(routeCount(), 1);
    // WKeys is one shared instance, so the navigator goes back for the code that runs after this.
    WKeys::instance().navigatorKey.mount(nav);
    delete view;
}

// Positions shift after the first deletion. Of images 0, 1, 2, 3 the preview removes 1 and holds
// 0, 2, 3, so its position 2 is now image 3. Using that position on the original list would remove
// image 2 instead.
TEST_F(SourceContentViewsTest, TwoDeletionsInOnePreviewRemoveTheChosenImages)
{
    const SourceModel source = image(706, 4);
    // The source must be in the provider, since the deletions are checked there.
    store(source);
    const QList<SourceImage> images = lazySourceImages(source);
    SourceDetails* view = details(source);
    view->handleTapImage(1, images);
    // The preview is pushed asynchronously, so top() is null until the route is up.
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<ImagePreviewPage>() != nullptr; }));
    ImagePreviewPage* preview = top<ImagePreviewPage>();
    EXPECT_TRUE(preview->isDeletable());
    EXPECT_EQ(preview->currentIndex(), 1);

    // The second image, then the last one (now at position 2).
    auto first = watch(preview->handleDelete());
    ASSERT_TRUE(answerAlert(true));
    ASSERT_TRUE(settled(first));
    EXPECT_EQ(preview->items().size(), 3);
    EXPECT_EQ(preview->currentIndex(), 1);
    // The preview drops its item before the store is known to have followed. The second deletion
    // starts once the store holds 3 images, so each step is checked by itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return storedImages(706).size() == 3; }));
    preview->showPage(2);
    auto second = watch(preview->handleDelete());
    ASSERT_TRUE(answerAlert(true));
    ASSERT_TRUE(settled(second));
    ASSERT_TRUE(testsupport::waitUntil([&] { return storedImages(706).size() == 2; }));
    // Compares the images and not just their number: 1 and 3 are gone, 0 and 2 remain in their
    // order.
    EXPECT_EQ(storedImages(706), (QList<SourceImage> { images[0], images[2] }));
    delete view;
}

// The question is still asked and answered with yes; the refusal comes afterwards, from the store.
TEST_F(SourceContentViewsTest, TheLastImageIsRefusedWithItsToast)
{
    const SourceModel source = image(707, 1);
    store(source);
    SourceDetails* view = details(source);
    view->handleTapImage(0, lazySourceImages(source));
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<ImagePreviewPage>() != nullptr; }));
    auto deleting = watch(top<ImagePreviewPage>()->handleDelete());
    ASSERT_TRUE(answerAlert(true));
    ASSERT_TRUE(settled(deleting));
    // The page closes after its last image; the store keeps the image and says why.
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<ImagePreviewPage>() == nullptr; }));
    // The toast arrives on its own schedule, so it is waited for and not read right after the page
    // has closed.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return toastShown(wTr(Msg::handlersNoteSourceShouldPreserveAtLeastOneImage)); }));
    EXPECT_EQ(storedImages(707).size(), 1);
    delete view;
}

TEST_F(SourceContentViewsTest, VideoSegmentsOpenTheVideoAtTheirStart)
{
    SourceDetails* view = details(video());
    auto* content = qobject_cast<YoutubeContent*>(view->content());
    ASSERT_NE(content, nullptr);
    EXPECT_NE(content->linkBlock(), nullptr);
    // The third segment starts at 90 seconds, which the launched address carries as t=90.
    content->handleTapTimeLine(segments()[2]);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !launcher->launches.empty(); }));
    EXPECT_EQ(QUrlQuery(launcher->launches.front().first).queryItemValue(QStringLiteral("t")), QStringLiteral("90"));
    delete view;

    // An empty address: no link block, and a tap does nothing.
    launcher->launches.clear();
    // The same type of content is built for an empty address, so the tap below reaches the same
    // handler as before.
    view = details(video(708, QString()));
    content = qobject_cast<YoutubeContent*>(view->content());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->linkBlock(), nullptr);
    content->handleTapTimeLine(segments()[2]);
    // An absent launch can't be waited for. A few rounds of events give a launch that was queued
    // the chance to show up.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(launcher->launches.empty());
    delete view;
}

TEST_F(SourceContentViewsTest, Snapshots)
{
    for (bool dark : { false, true }) {
        // Made before the window and the views, and kept in this variable for the whole pass, so
        // that everything drawn in it uses the one theme.
        std::unique_ptr<WThemeModeSwitcher> switcher = dark ? sourceviewstest::SourceViewsUi::darkMode() : nullptr;
        openWindow(QSize(900, 700));
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        const QList<QPair<QString, SourceModel>> sources { { "text", text() }, { "web", web() }, { "pdf", pdf() },
            { "image", image() }, { "video", video() }, { "audio", audio() } };
        for (const auto& [name, source] : sources) {
            SourceDetails* view = details(source);
            // Lets queued layout and drawing work finish before the picture is taken.
            for (int i = 0; i < 10; ++i)
                QApplication::processEvents();
            testsupport::writeSnapshot(root.get(), QStringLiteral("source_details_") + name + suffix);
            delete view;
        }
        auto* preview = new ImagePreviewPage(SourceDetailsRules::previewItems(lazySourceImages(image(709, 4))), 2, true);
        // The dialog's task runs until the pop at the end of the pass, so it is watched and not
        // awaited here.
        auto shown = watch(WNavigatorUtils::showDialog(nav, preview, { .useSafeArea = false }));
        // The current image is null until its page has been built, and the checks below
        // dereference it.
        ASSERT_TRUE(testsupport::waitUntil([&] { return preview->currentImage() != nullptr; }));
        // A preview opened at index 2 of 4 shows the third image.
        EXPECT_EQ(preview->currentIndex(), 2);
        EXPECT_EQ(preview->currentImage()->params().source, preview->items().at(2).url);
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        testsupport::writeSnapshot(root.get(), QStringLiteral("image_preview") + suffix);
        // Takes the preview off so that the next theme starts from the base page.
        nav->pop();
        QApplication::processEvents();
    }
}
