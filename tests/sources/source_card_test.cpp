// The source card: the cited span of a text, image cells and their preview, the video and audio
// citations on the fake player, the footer, and the context menu's items by source.
#include "src_views_fixture.h"

#include "recording/views/realtime_transcript.h"
#include "sources/details/image_preview_page.h"
#include "platform/media/i_audio_player.h"
#include "ui_kit/controls/w_svg_picture.h"

using namespace sourcestest;
using namespace NoteSourceModelExtension;

namespace {

// Checks the card at two levels: the rules are called directly with small values, and real cards
// are built on the fixture's page, tapped, and read back through their content, the fake player,
// the launcher or the navigator's routes. The card helper places each card at the same spot, so a
// test deletes one before it relies on the next. Citation times and player positions are in
// milliseconds, while handleSeek takes the seconds that transcript segments use.
class SourceCardTest : public SrcViewsFixture {
protected:
    SourceCard* card(const SourceModel& source, Citation citation = {})
    {
        auto* made = new SourceCard(std::move(citation), source, 300);
        made->setParent(page);
        // The height of 420 is provisional. The card gets its real width first, and after a few
        // rounds of events it is resized to the height its own hint asks for at that point.
        made->setGeometry(20, 20, 600, 420);
        made->show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        made->resize(600, made->sizeHint().height());
        QApplication::processEvents();
        return made;
    }
    static void tap(QWidget* view) { sourceviewstest::SourceViewsUi::tap(view); }
    static Citation cited(std::optional<qint64> start, std::optional<qint64> end = std::nullopt)
    {
        Citation citation;
        citation.start = start;
        citation.end = end;
        return citation;
    }
};

} // namespace

TEST_F(SourceCardTest, HighlightMarksTheCitedSpan)
{
    const QString text = QStringLiteral("0123456789abcdef");
    // Both ends count as cited, so 5 to 9 wraps five characters, "56789". The text has 16
    // characters, which makes 15 the last valid end: 5 to 15 closes the mark after the final
    // character, while 5 to 16 leaves the text as it was. A negative start, a reversed span and a
    // span whose ends are equal also leave it unchanged.
    const QList<std::tuple<qint64, qint64, QString>> cases {
        { 5, 9, QStringLiteral("01234`56789`abcdef") },
        { 0, 1, QStringLiteral("`01`23456789abcdef") },
        { 9, 5, text },
        { 5, 5, text },
        { 5, 16, text },
        { 5, 15, QStringLiteral("01234`56789abcdef`") },
        { -1, 3, text },
    };
    for (const auto& [start, end, expected] : cases)
        EXPECT_EQ(SourceCardRules::highlight(text, start, end), expected) << start << "-" << end;

    // The class name is needed because the local string named text hides the fixture's method.
    SourceModel source = SrcViewsFixture::text();
    source.content = text;
    SourceCard* view = card(source, cited(5, 9));
    auto* content = qobject_cast<SourceCardTextContent*>(view->content());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->shownText(), QStringLiteral("01234`56789`abcdef"));
    // The name joins the source id with the cited start and end, so two citations into one source
    // get different names.
    EXPECT_EQ(content->objectName(), QStringLiteral("701_5_9"));
    delete view;

    // No content: an empty area of the minimum height.
    source.content.reset();
    view = card(source, cited(5, 9));
    content = qobject_cast<SourceCardTextContent*>(view->content());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->shownText(), QString());
    EXPECT_GE(content->height(), 30);
    EXPECT_LE(content->height(), 40);
    delete view;
}

TEST_F(SourceCardTest, ImageCells)
{
    // The list holds one width share per cell and stops at three cells, however many images there
    // are.
    EXPECT_EQ(SourceCardRules::imageCellFlex(1), QList<int> { 2 });
    EXPECT_EQ(SourceCardRules::imageCellFlex(2), (QList<int> { 2, 1 }));
    EXPECT_EQ(SourceCardRules::imageCellFlex(3), (QList<int> { 1, 1, 1 }));
    EXPECT_EQ(SourceCardRules::imageCellFlex(5), (QList<int> { 1, 1, 1 }));
    EXPECT_EQ(SourceCardRules::moreLabel(3), std::nullopt);
    // The label counts the images beyond the three cells: 5 - 3 gives "+2", and exactly three
    // images give no label.
    EXPECT_EQ(SourceCardRules::moreLabel(5), QStringLiteral("+2"));

    // Two images split two to one, three in thirds.
    SourceCard* two = card(image(720, 2));
    ASSERT_EQ(two->imageCells().size(), 2);
    // Widths are whole pixels, so the ratio can only come close to 2.
    EXPECT_NEAR(double(two->imageCells()[0]->width()) / two->imageCells()[1]->width(), 2.0, 0.05);
    delete two;
    SourceCard* three = card(image(721, 3));
    ASSERT_EQ(three->imageCells().size(), 3);
    EXPECT_NEAR(three->imageCells()[0]->width(), three->imageCells()[2]->width(), 1);
    delete three;
    SourceModel none = base(722, "image");
    SourceCard* empty = card(none);
    EXPECT_TRUE(allText(empty).contains(QStringLiteral("No image found")));
    delete empty;

    // Five: two plain cells and a blurred "+2" that takes no tap; the blur is made once.
    const SourceModel five = image(723, 5);
    SourceCard* view = card(five);
    ASSERT_EQ(view->imageCells().size(), 3);
    auto* more = qobject_cast<SourceCardMoreCell*>(view->imageCells()[2]);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->label(), QStringLiteral("+2"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return more->hasBlur(); }));
    // The count is static and so covers all cards, not just this one.
    EXPECT_EQ(SourceCardMoreCell::cachedBlurCount(), 1);
    SourceCard* again = card(five);
    // There is no wait here: the second card for the same source must already have its blur when
    // the helper returns, and the count must stay at 1.
    EXPECT_TRUE(qobject_cast<SourceCardMoreCell*>(again->imageCells()[2])->hasBlur());
    EXPECT_EQ(SourceCardMoreCell::cachedBlurCount(), 1);
    delete again;
    tap(more);
    // One route is the page itself, so the tap on the blurred cell has opened nothing.
    EXPECT_EQ(routeCount(), 1);
    tap(view->imageCells()[0]);
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<ImagePreviewPage>() != nullptr; }));
    ImagePreviewPage* preview = top<ImagePreviewPage>();
    EXPECT_EQ(preview->currentIndex(), 0);
    // The preview receives all five images, not just those with a cell of their own, so the ones
    // behind "+2" can be reached from it.
    EXPECT_EQ(preview->items().size(), 5);
    EXPECT_FALSE(preview->isDeletable());
    EXPECT_EQ(preview->deleteButton(), nullptr);
    nav->pop();
    QApplication::processEvents();

    // Without a navigator a tap does nothing.
    WKeys::instance().navigatorKey.unmount(nav);
    // Called directly with an index, so that the missing navigator is the only thing that can stop
    // the preview from opening.
    view->handleTapImage(1);
    QApplication::processEvents();
    EXPECT_EQ(routeCount(), 1);
    // The key belongs to a shared instance, so the navigator is put back before the test ends.
    WKeys::instance().navigatorKey.mount(nav);
    delete view;
}

TEST_F(SourceCardTest, VideoCitationMarksTheEarlierSegment)
{
    SourceCard* view = card(video(), cited(60000));
    auto* content = qobject_cast<SourceCardYoutubeContent*>(view->content());
    ASSERT_NE(content, nullptr);
    // The cited 60000 ms fall between two segment starts. The row that began earlier, at 45 s, is
    // the one marked, not the next one to come.
    EXPECT_EQ(TranscriptRows::getHighlineIndex(content->transcript()->model()->transcripts(), 60000), 1);
    EXPECT_FALSE(content->transcript()->model()->isActive(0));
    EXPECT_TRUE(content->transcript()->model()->isActive(1));
    content->handleTapSegment(segments()[1]);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !launcher->launches.empty(); }));
    // The link opens at the tapped segment's own start in seconds, 45, and not at the cited 60.
    EXPECT_TRUE(launcher->launches.front().first.toString().contains(QStringLiteral("t=45")));
    delete view;

    launcher->launches.clear();
    view = card(video(706, QString()), cited(60000));
    qobject_cast<SourceCardYoutubeContent*>(view->content())->handleTapSegment(segments()[1]);
    QApplication::processEvents();
    EXPECT_TRUE(launcher->launches.empty());
    delete view;
}

TEST_F(SourceCardTest, AudioTapSeeksThenPlaysAndIsFoundByKey)
{
    const SourceModel source = audio();
    SourceCard* view = card(source, cited(45000));
    auto* content = qobject_cast<SourceCardAudioContent*>(view->content());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->playerBar(), nullptr); // no local file: the card never streams
    // The key is built afresh from the source and an equal citation, so the lookup goes by value
    // and needs no pointer to the card.
    EXPECT_EQ(SourceCardAudioContent::find(SourceCardAudioContent::keyOf(source, cited(45000))), content);
    // This is the player made last, so it must be read after the card is built and before another
    // one is.
    FakeAudioPlayer* player = players->latest;
    AudioTranscript noStart = segments()[1];
    noStart.start.reset();
    content->handleSeek(noStart.start.value_or(0));
    // Only the last two calls are compared, since opening at the citation has already made calls
    // of its own. The seek has to come before the resume, or playback would start at the old
    // position.
    EXPECT_EQ(player->calls.mid(player->calls.size() - 2), (QStringList { "seek 0", "resume" }));
    SourceCardAudioContent::find(SourceCardAudioContent::keyOf(source, cited(45000)))->handleSeek(90);
    // The 90 seconds handed in reach the player as 90000 milliseconds.
    EXPECT_EQ(player->calls.mid(player->calls.size() - 2), (QStringList { "seek 90000", "resume" }));
    EXPECT_EQ(content->positionMs(), 90000);
    delete view; // the player goes with the view
    // Deleting the card must also end the lookup, or a later find would return a pointer to a
    // destroyed view.
    EXPECT_EQ(SourceCardAudioContent::find(SourceCardAudioContent::keyOf(source, cited(45000))), nullptr);
}

// A citation into a recording opens the card at the cited moment: the player stands there without
// playing and the transcript marks the cited segment, also for a passage at the very start.
TEST_F(SourceCardTest, AnAudioCitationOpensAtTheCitedMomentAndMarksIt)
{
    struct Case {
        std::optional<qint64> start;
        qint64 position;
        int marked;
    };
    // The three positions land in three different rows: 60 s in the one that starts at 45 s, 0 in
    // the first and 95 s in the last. A start of 0 is a real citation and marks its row, unlike an
    // absent start.
    for (const Case& c : { Case { 60000, 60000, 1 }, Case { 0, 0, 0 }, Case { 95000, 95000, 2 } }) {
        SourceCard* view = card(audio(), cited(c.start));
        auto* content = qobject_cast<SourceCardAudioContent*>(view->content());
        ASSERT_NE(content, nullptr);
        FakeAudioPlayer* player = players->latest;
        EXPECT_EQ(content->positionMs(), c.position);
        // A citation at 0 expects no seek, because the player already stands there.
        EXPECT_EQ(player->calls.contains(QStringLiteral("seek %1").arg(c.position)), c.position > 0) << c.position;
        EXPECT_FALSE(player->calls.contains(QStringLiteral("resume"))) << "opening does not play";
        if (c.position > 0) {
            // A player that forgot the seek while loading is sent there again once loaded.
            player->reportPosition(0);
            player->reportLoaded();
            // One seek comes from opening the card and the second from the loaded report, which
            // arrives while the player claims to be at 0.
            EXPECT_EQ(player->calls.count(QStringLiteral("seek %1").arg(c.position)), 2);
        }
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(content->transcript()->model()->isActive(row), row == c.marked) << c.position << " row " << row;
        delete view;
    }
    // Without a start nothing is marked and the player stays at the beginning.
    SourceCard* view = card(audio(), cited(std::nullopt));
    auto* content = qobject_cast<SourceCardAudioContent*>(view->content());
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(content->transcript()->model()->isActive(row));
    delete view;
}

TEST_F(SourceCardTest, FooterShowsTheCreationTime)
{
    SourceCard* view = card(text());
    EXPECT_FALSE(view->footerText().isEmpty());
    delete view;
    SourceModel untimed = text();
    untimed.created_time.reset();
    view = card(untimed);
    EXPECT_TRUE(view->footerText().isEmpty());
    delete view;
}

TEST_F(SourceCardTest, ContextMenuByType)
{
    SourceModel local = text(730);
    local.is_local = true;
    SourceModel images = image(731, 3);
    // The lists are compared in order, so the position of an item matters as well as its presence.
    // The local text differs from the plain one only in losing "edit".
    const QList<std::tuple<SourceModel, QStringList, QStringList>> cases {
        { audio(), { "copy", "share", "export" }, { "Copy transcript", "Share transcript", "Export audio" } },
        { video(), { "copy", "share" }, { "Copy transcript", "Share transcript" } },
        { text(), { "edit", "copy", "share" }, { "Edit", "Copy text", "Share text" } },
        { local, { "copy", "share" }, { "Copy text", "Share text" } },
        { pdf(), { "share" }, { "Share text" } },
        { images, { "add", "share" }, { "Add image (3/10)", "Share image" } },
        { web(), { "copy", "share" }, { "Copy text", "Share text" } },
    };
    for (const auto& [source, ids, titles] : cases) {
        SCOPED_TRACE(source.type->toStdString());
        const QList<WContextMenuItemV2> items = SourceContextMenu::getMenu(source);
        QStringList gotIds;
        QStringList gotTitles;
        for (const WContextMenuItemV2& item : items) {
            gotIds << item.id;
            gotTitles << item.title;
            EXPECT_FALSE(item.destructive);
            EXPECT_TRUE(WIcon::exists(item.sfSymbol)) << item.sfSymbol.toStdString();
        }
        EXPECT_EQ(gotIds, ids);
        EXPECT_EQ(gotTitles, titles);
    }
    // A fourth image is a new key with a new title.
    SourceModel four = image(731, 4);
    // Both sources have the id 731, so the key has to depend on more than the id; with the same
    // key, the menu could keep the old count in its title.
    EXPECT_NE(SourceContextMenu::menuKey(four), SourceContextMenu::menuKey(images));
    EXPECT_EQ(SourceContextMenu::getMenu(four).first().title, QStringLiteral("Add image (4/10)"));

    // The view hands the chosen id on.
    QStringList chosen;
    // The callback captures the list above by reference, which is why the list is declared before
    // the menu and outlives it.
    auto* child = new QWidget;
    SourceContextMenu menu(text(), [&](const QString& id) { chosen << id; }, child);
    QMenu* built = menu.contextMenu()->buildMenu();
    ASSERT_EQ(built->actions().size(), 3);
    // Index 1 is "copy", because a text source lists edit, copy and share in that order.
    built->actions().at(1)->trigger();
    EXPECT_EQ(chosen, QStringList { "copy" });
    delete built;
}

TEST_F(SourceCardTest, Snapshots)
{
    for (bool dark : { false, true }) {
        // The theme is switched before the window is made and held for the whole iteration, so
        // each card is built in the theme it is drawn in.
        std::unique_ptr<WThemeModeSwitcher> switcher = dark ? sourceviewstest::SourceViewsUi::darkMode() : nullptr;
        openWindow(QSize(640, 460));
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        SourceModel longText = text();
        longText.content = QStringLiteral("The team agreed to ship the beta on Friday. Feedback goes to the shared board, "
                                          "and the next review is on Monday morning.");
        // The numbers cited for the text are character positions, 10 to 40, while those for the
        // video and audio are milliseconds.
        const QList<std::tuple<QString, SourceModel, Citation>> cards {
            { "text", longText, cited(10, 40) }, { "web", web(), {} }, { "image", image(740, 5), {} },
            { "video", video(), cited(60000) }, { "audio", audio(), cited(45000) } };
        for (const auto& [name, source, citation] : cards) {
            SourceCard* view = card(source, citation);
            // The size check guards the index, as most of these cards have no third image cell.
            // The cast then gives null for a plain cell, so only a blurred one is waited for.
            if (auto* more = view->imageCells().size() > 2 ? qobject_cast<SourceCardMoreCell*>(view->imageCells()[2]) : nullptr) {
                ASSERT_TRUE(testsupport::waitUntil([&] { return more->hasBlur(); }));
            }
            for (int i = 0; i < 10; ++i)
                QApplication::processEvents();
            testsupport::writeSnapshot(root.get(), QStringLiteral("source_card_") + name + suffix);
            // The picture takes in the whole window, so a card left behind would show up in the
            // next one.
            delete view;
        }
    }
}
