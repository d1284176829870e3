// The source details page: one source in full or several as open tiles, the title rule and the
// tailing control, the share sheet, the speaker rename and the image handlers of the list.
#include "shell/services/notebook_services.h"
#include "shell/sub_page_alignment.h"
#include "src_views_fixture.h"
#include "support/services/bare_services.h"

#include "recording/views/realtime_transcript.h"
#include "sources/details/image_preview_page.h"
#include "sources/details/share_sheet.h"
#include "sources/details/source_details_page.h"
#include "sources/views/player_wrapper.h"
#include "sources/views/source_details.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/sheets/rename_sheet.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <QLineEdit>
#include <QScrollBar>

using namespace sourcestest;
using namespace NoteSourceModelExtension;

namespace {

// Drives the source details page through its handlers while sources are added to the provider and
// notebooks change underneath it. The page follows the provider: one source gives a single view,
// more give tiles, and the switch happens on an open page after store() and a few rounds of
// events. Sheets and dialogs are routes on the navigator, so a test starts the handler with
// watch(), waits until the route is on top, acts on it and waits for the handler to settle. Since
// the provider's content decides the page's form, tests that run once per theme replace the
// provider between passes.
class SourceDetailsPageTest : public SrcViewsFixture {
protected:
    // Each choice made in the share sheet is recorded as id and timestamp flag, with the flag
    // written as 0 or 1: copying without timestamps gives "copy:0".
    SourceDetailsPage* open(const SourceModel& source)
    {
        return place(new SourceDetailsPage(source, notebook, [this](const TranscriptSheetResult& choice) {
            actions << QStringLiteral("%1:%2").arg(choice.id).arg(choice.withTimestamp);
        }));
    }
    // One round isn't always enough, since handling an event can post further ones. Used where
    // there is no single condition to wait for.
    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    }
    QStringList actions;
};

} // namespace

TEST_F(SourceDetailsPageTest, OneSourceThenSeveral)
{
    store(text(801));
    SourceDetailsPage* page = open(text(801));
    // The single view and the tiles exclude each other: here the view is set and the tiles are
    // empty, and after the second source it is the other way round.
    ASSERT_NE(page->singleView(), nullptr);
    EXPECT_TRUE(page->tiles().isEmpty());
    EXPECT_EQ(page->shownTitle(), QStringLiteral("Design review"));

    // A source without a title still needs a heading of its own in the list, checked below as
    // "Untitled".
    SourceModel untitled = web(802);
    untitled.title.reset();
    store(untitled);
    // The page isn't reopened. It has to notice the new source by itself while these events run.
    settle();
    EXPECT_EQ(page->singleView(), nullptr);
    ASSERT_EQ(page->tiles().size(), 2);
    for (MyExpansionTile* tile : page->tiles())
        EXPECT_TRUE(tile->isExpanded());
    EXPECT_TRUE(page->tileTitles().contains(QStringLiteral("Untitled")));
    EXPECT_NE(page->tailing(), nullptr);

    // Three sources keep the title and the control; four show "All sources" and none.
    store(pdf(803));
    settle();
    EXPECT_EQ(page->shownTitle(), QStringLiteral("Design review"));
    EXPECT_NE(page->tailing(), nullptr);
    store(video(804));
    settle();
    // Rules out that the title changed for some other reason than the fourth source.
    EXPECT_EQ(page->sources().size(), 4);
    EXPECT_EQ(page->shownTitle(), QStringLiteral("All sources"));
    EXPECT_EQ(page->tailing(), nullptr);
    delete page;
}

TEST_F(SourceDetailsPageTest, TailingControlByType)
{
    // Audio and video: the ellipsis opens the share sheet, whose choice reaches the callback.
    for (const SourceModel& source : { audio(810), video(811) }) {
        // Opened without storing the source, so the page shows the one it was given.
        SourceDetailsPage* page = open(source);
        // Audio and video have no menu entries, unlike the images and texts further down.
        EXPECT_TRUE(page->menuIds().isEmpty());
        // Settles when the sheet closes, so it is watched while the test picks an item.
        auto sheet = watch(page->openShareSheet());
        ASSERT_TRUE(testsupport::waitUntil([&] { return top<ShareSheet>() != nullptr; }));
        QStringList ids;
        for (const CommonShareItem& item : top<ShareSheet>()->items())
            ids << item.id;
        // The export entry is for audio alone; a video gets the first two.
        EXPECT_EQ(ids, isAudio(source) ? QStringList({ "share", "copy", "export_audio" }) : QStringList({ "share", "copy" }));
        // Position 1 is "copy" in both lists, so one line serves audio and video.
        top<ShareSheet>()->choose(top<ShareSheet>()->items().at(1));
        ASSERT_TRUE(settled(sheet));
        EXPECT_EQ(routeCount(), 1);
        delete page;
    }
    // One entry per pass of the loop, which shows that the choice reached the callback once each
    // time.
    EXPECT_EQ(actions, (QStringList { "copy:0", "copy:0" }));

    // The title counts the source's images against the limit: 3 of 10.
    SourceDetailsPage* page = open(image(812, 3));
    EXPECT_EQ(page->menuIds(), (QStringList { "add", "share" }));
    EXPECT_EQ(page->menuTitles().first(), QStringLiteral("Add image (3/10)"));
    delete page;
    page = open(text(813));
    EXPECT_EQ(page->menuIds(), (QStringList { "edit", "copy", "share" }));
    delete page;
    // Asks for the items directly, without a page or an open sheet: an image source has a single
    // way of sharing.
    EXPECT_EQ(ShareSheet::itemsFor(image(814, 1)).size(), 1);
}

// An unchanged name has to end the handler like a real rename does, but without an upload and
// without a change to the stored lines.
TEST_F(SourceDetailsPageTest, RenamingToTheSameNameClosesTheSheet)
{
    store(audio(820));
    SourceDetailsPage* page = open(audio(820));
    auto renaming = watch(page->handleTapSpeaker(QStringLiteral("Ana"), 0, { "Ana", "Bo" }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<RenameSheet>() != nullptr; }));
    // The field starts with the current name, so submitting at once sends the same name back.
    EXPECT_EQ(top<RenameSheet>()->field()->text(), QStringLiteral("Ana"));
    top<RenameSheet>()->submit();
    ASSERT_TRUE(settled(renaming));
    EXPECT_EQ(routeCount(), 1);
    // No request may go out for a rename that changes nothing.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 0);
    EXPECT_EQ(lazyAudioTranscripts(*provider->getItemByKey(QStringLiteral("820"))), segments());
    delete page;
}

TEST_F(SourceDetailsPageTest, TheSpeakerListRenamesEveryLineOfTheSpeakerAndItsSheetSaysSo)
{
    store(audio(821));
    SourceDetailsPage* page = open(audio(821));
    auto renaming = watch(page->handleTapSpeaker(QStringLiteral("Ana"), 0, { "Ana", "Bo" }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<RenameSheet>() != nullptr; }));
    // Looked up by object name because the sheet holds several texts.
    auto* note = top<RenameSheet>()->findChild<WText*>(QStringLiteral("note"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Renames Ana on every line of the transcript."));
    top<RenameSheet>()->field()->setText(QStringLiteral("Ana Ruiz"));
    top<RenameSheet>()->submit();
    ASSERT_TRUE(settled(renaming));
    // Read from the provider after the handler has settled, so this checks what was stored and not
    // what the page happens to draw.
    const QList<AudioTranscript> now = lazyAudioTranscripts(*provider->getItemByKey(QStringLiteral("821")));
    ASSERT_EQ(now.size(), 3);
    EXPECT_EQ(now[0].speaker, QStringLiteral("Ana Ruiz"));
    EXPECT_EQ(now[1].speaker, QStringLiteral("Bo"));
    EXPECT_EQ(now[2].speaker, QStringLiteral("Ana Ruiz"));
    delete page;
}

namespace {

// The notebook store as the page sees it: a list, and the change signal.
class ChangingNotebooks : public testsupport::BareNotebookServices {
public:
    // Can be filled directly, which raises no signal; set() is the way to change it under an open
    // page.
    QList<NotebookModel> notebooks;
    QList<NotebookModel> list() const override { return notebooks; }
    // The list is replaced before the signal, so a listener that calls list() in answer already
    // gets the new notebooks.
    void set(QList<NotebookModel> now)
    {
        notebooks = std::move(now);
        emit changed();
    }
};

} // namespace

// What a user met: a hashtag saved on the hashtag page opened from here did not show here.
TEST_F(SourceDetailsPageTest, AHashtagSavedMeanwhileShowsOnThePage)
{
    auto notebooks = std::make_shared<ChangingNotebooks>();
    // Filled before the page opens, so the page starts from the notebook with its old hashtags.
    notebooks->notebooks = { notebook };
    Services::set<NotebookServices>(notebooks);
    store(audio(822));
    SourceModel source = audio(822);
    // Ties the source to the notebook in the list; the updated notebook further down keeps this
    // id.
    source.nid = notebook.id;
    SourceDetailsPage* page = open(source);
    const auto shows = [&](const QString& text) { return allText(page).contains(text); };
    settle();
    EXPECT_TRUE(shows(QStringLiteral("#design")));
    // The starting point: without it the last check could pass on a hashtag that had been there
    // all along.
    EXPECT_FALSE(shows(QStringLiteral("roadmap")));
    NotebookModel tagged = notebook;
    tagged.tag_list = QStringList { QStringLiteral("#design"), QStringLiteral("#planning"), QStringLiteral("#roadmap") };
    // Emits the change signal. The page was handed the old notebook when it was built, so it has
    // to take the new hashtags from the service.
    notebooks->set({ tagged });
    settle();
    EXPECT_TRUE(shows(QStringLiteral("roadmap")));
    delete page;
}

// In the list a deletion goes straight to the store, where the single view asks first. The preview
// opened from the list correspondingly offers no deletion.
TEST_F(SourceDetailsPageTest, ListDeletesAtOnceAndItsPreviewOffersNoDelete)
{
    const SourceModel pictures = image(830, 3);
    store(pictures);
    store(text(831));
    SourceDetailsPage* page = open(pictures);
    // The second stored source is what puts the page into its list form.
    ASSERT_EQ(page->tiles().size(), 2);
    const QList<SourceImage> images = lazySourceImages(pictures);
    page->handleDeleteImage(images[1], 1, images, pictures);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return lazySourceImages(*provider->getItemByKey(QStringLiteral("830"))).size() == 2; }));
    // An alert would have been a second route.
    EXPECT_EQ(routeCount(), 1); // nothing asked

    // Uses the list read before the deletion, which still has 3 entries, so index 2 is its last
    // image.
    page->handleTapImage(2, images);
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<ImagePreviewPage>() != nullptr; }));
    EXPECT_FALSE(top<ImagePreviewPage>()->isDeletable());
    EXPECT_EQ(top<ImagePreviewPage>()->currentIndex(), 2);
    nav->pop();
    settle();
    delete page;
}

// Every source has a title and a place in the list, but widgets exist just for the tiles around
// the visible part. The test closes a tile, then scrolls to the end and watches the number of live
// tiles on the way.
TEST_F(SourceDetailsPageTest, ManySourcesBuildOnlyTheTilesNearTheViewport)
{
    // Ids 870 to 929, which makes 60 sources.
    for (qint64 id = 870; id < 930; ++id) {
        SourceModel source = text(id);
        source.title = QStringLiteral("Source %1").arg(id);
        store(source);
    }
    SourceDetailsPage* page = open(text(870));
    settle();
    // All the titles are known at once, unlike the tiles counted below.
    EXPECT_EQ(page->tileTitles().size(), 60);
    auto* list = page->findChild<WMasonryGridView*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->itemCount(), 60);
    const int first = int(page->tiles().size());
    EXPECT_GT(first, 0);
    // An upper bound well under 60 and not an exact count, since the number depends on the height
    // of the tiles and the window.
    EXPECT_LT(first, 20);
    // A tile that closes takes less room: the ones under it move up.
    const int second = list->itemRect(1).top();
    page->tiles().first()->toggle();
    // Moves the interface clock past the closing animation, so the test needn't wait in real time.
    WUiClock::instance().advance(1000);
    settle();
    EXPECT_FALSE(page->tiles().first()->isExpanded());
    EXPECT_LT(list->itemRect(1).top(), second);
    // The rectangle is the list's calculation; the widget must really have been moved there too.
    // The list hasn't been scrolled yet, so both use the same origin.
    EXPECT_EQ(list->itemWidget(1)->y(), list->itemRect(1).top());
    // The tiles follow the list as it scrolls; those far behind are let go.
    QScrollBar* bar = list->verticalScrollBar();
    // Goes down one viewport at a time until the last item has its widget. The limit of 400 steps
    // ends the loop if that never happens, and the assertion after it then fails.
    for (int step = 0; step < 400 && !list->itemWidget(59); ++step) {
        bar->setValue(bar->value() + list->viewport()->height());
        settle();
        // processEvents() leaves deleteLater() requests pending when no event loop is running, so
        // they are delivered here by hand. Otherwise released tiles would pile up for the whole
        // scroll.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_LT(page->tiles().size(), 30);
    }
    ASSERT_NE(list->itemWidget(59), nullptr);
    // Closing the first tile has not spread to tiles built later.
    EXPECT_TRUE(page->tiles().last()->isExpanded());
    delete page;
}

TEST_F(SourceDetailsPageTest, AudioTileWithoutAudioShowsOnlySegments)
{
    SourceModel hidden = audio(840);
    // Set on the source before it is stored; the page must show the speakers in its tile all the
    // same.
    hidden.payload->hide_speaker = true;
    store(hidden);
    store(text(841));
    SourceDetailsPage* page = open(hidden);
    ASSERT_EQ(page->tiles().size(), 2);
    // The audio source was stored first and its tile is taken from the end of the list.
    QWidget* body = page->tiles().last()->content();
    EXPECT_TRUE(body->findChildren<PlayerWrapper*>().isEmpty());
    const QList<RealtimeTranscript*> rows = body->findChildren<RealtimeTranscript*>();
    // One transcript widget holds the segments, so the check below needs just the first.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.first()->delegate()->options().showSpeaker);
    delete page;
}

TEST_F(SourceDetailsPageTest, Snapshots)
{
    for (bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> switcher = dark ? sourceviewstest::SourceViewsUi::darkMode() : nullptr;
        openWindow(QSize(900, 760));
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        // Nothing is stored yet in this pass, so the page has the single form.
        SourceDetailsPage* page = open(text(850));
        settle();
        testsupport::writeSnapshot(root.get(), QStringLiteral("source_details_page_one") + suffix);
        delete page;

        // The old provider is destroyed before the new one is made, and the new one is mounted so
        // that the page opened next finds it.
        provider.reset();
        provider = std::make_unique<SourceProvider>();
        WKeys::instance().mount(provider.get());
        store(audio(851));
        store(web(852));
        store(pdf(853));
        page = open(audio(851));
        settle();
        testsupport::writeSnapshot(root.get(), QStringLiteral("source_details_page_several") + suffix);

        auto sheet = watch(page->openShareSheet());
        ASSERT_TRUE(testsupport::waitUntil([&] { return top<ShareSheet>() != nullptr; }));
        settle();
        testsupport::writeSnapshot(root.get(), QStringLiteral("share_sheet") + suffix);
        // Closes the sheet before the page that opened it is deleted.
        nav->pop();
        settle();
        delete page;
        // Leaves the next theme an empty provider. With the three sources still in it, the page
        // for one source would come up as a list.
        provider.reset();
        provider = std::make_unique<SourceProvider>();
        WKeys::instance().mount(provider.get());
    }
}

// The sheet of the speaker list in light and dark: the line that says it renames every line of
// the speaker sits under the field, on its left edge, in the note colour, above the button.
TEST_F(SourceDetailsPageTest, TheSpeakerListsRenameSheetInLightAndDark)
{
    for (bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> switcher = dark ? sourceviewstest::SourceViewsUi::darkMode() : nullptr;
        openWindow(QSize(900, 760));
        store(audio(870));
        SourceDetailsPage* page = open(audio(870));
        // The sheet is dismissed at the end without a submit, and the handler must settle on that
        // as well.
        auto renaming = watch(page->handleTapSpeaker(QStringLiteral("Ana"), 0, { "Ana", "Bo" }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return top<RenameSheet>() != nullptr; }));
        settle();
        testsupport::writeSnapshot(
            root.get(), QStringLiteral("speaker_rename_every_line_sheet") + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
        RenameSheet* sheet = top<RenameSheet>();
        auto* note = sheet->findChild<WText*>(QStringLiteral("note"));
        ASSERT_NE(note, nullptr);
        // Field, note and button can have different parents, so their rectangles are compared in
        // the root widget's coordinates.
        const auto at = [&](QWidget* view) { return QRect(view->mapTo(root.get(), QPoint()), view->size()); };
        EXPECT_GT(at(note).top(), at(sheet->field()).bottom());
        EXPECT_LT(at(note).bottom(), at(sheet->confirmButton()).top());
        EXPECT_EQ(at(note).left(), at(sheet->field()).left());
        // At least as wide as the text asks for, so the line isn't cut off.
        EXPECT_GE(at(note).width(), note->sizeHint().width());
        EXPECT_LE(at(sheet->confirmButton()).bottom(), root->height());
        // A style without a colour yields a default WColor here instead of an exception, and the
        // checks below judge it.
        const WColor color = note->options().style->color.value_or(WColor());
        // An opacity of 40 percent: 0.4 * 255 = 102.
        EXPECT_EQ(color.alpha(), 102);
        // QColor::rgb() reports full opacity, so this compares the red, green and blue parts
        // alone; the opacity has its own check above.
        EXPECT_EQ(color.toQColor().rgb(), myColorTheme().text.toQColor().rgb());
        nav->pop();
        ASSERT_TRUE(settled(renaming));
        delete page;
        // Takes the stored source away, so the dark pass stores it afresh.
        provider.reset();
        provider = std::make_unique<SourceProvider>();
        WKeys::instance().mount(provider.get());
    }
}

// Over the whole window one source's content and the list of several start at the title's x,
// in both themes.
TEST_F(SourceDetailsPageTest, ContentStartsAtTheTitlesXOverTheWholeWindow)
{
    for (bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> switcher = dark ? sourceviewstest::SourceViewsUi::darkMode() : nullptr;
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        store(text(860));
        {
            // Shown as a sub page rather than through open(), since the alignment depends on the
            // frame around the page. The block ends the scope before the second page is made.
            auto* page = new SourceDetailsPage(text(860), notebook, {});
            const auto scope = subpagetest::showAsSubPage(page);
            ASSERT_NE(page->singleView(), nullptr);
            subpagetest::expectTitleAlignedWith(scope.get(), page->frame(),
                subpagetest::firstContent(page->singleView()),
                QStringLiteral("source_details_page_one_aligned_%1").arg(theme));
        }
        store(web(861));
        {
            // The same source is opened again; the second one in the provider is what turns the
            // page into a list.
            auto* page = new SourceDetailsPage(text(860), notebook, {});
            const auto scope = subpagetest::showAsSubPage(page);
            ASSERT_FALSE(page->tiles().isEmpty());
            subpagetest::expectTitleAlignedWith(scope.get(), page->frame(), page->tiles().first(),
                QStringLiteral("source_details_page_several_aligned_%1").arg(theme));
            // The list lies on the page's background: below its last tile it has the colour of the
            // header beside the title.
            const QImage image = scope->grab().toImage();
            // The middle of the first tile gives a column that crosses both the header and the
            // area under the list.
            const int x = page->tiles().first()->mapTo(scope.get(), page->tiles().first()->rect().center()).x();
            const QWidget* title = page->frame()->titleText();
            const int headerY = title->mapTo(scope.get(), QPoint(0, title->height() / 2)).y();
            // Two points in that column, 20 pixels above the bottom and at half the title's
            // height. A list that painted a background of its own would differ at the lower one.
            EXPECT_EQ(image.pixelColor(x, scope->height() - 20).rgb(), image.pixelColor(x, headerY).rgb())
                << theme.toStdString();
        }
        // Both sources have to go, or the next theme's first block would find two and have no
        // single view.
        provider.reset();
        provider = std::make_unique<SourceProvider>();
        WKeys::instance().mount(provider.get());
    }
}
