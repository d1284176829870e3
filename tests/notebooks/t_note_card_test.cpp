// The note card: its values resolved from the note (tables), the frame's loading behaviour and
// the Markdown preview's reuse, and snapshots of every kind.
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "notebooks/content/t_note_card.h"
#include "notebooks/content/t_note_card_values.h"
#include "support/services/bare_services.h"

#include "data/catalog/data_resources.h"
#include "data/extensions/note_model_extension.h"
#include "data/extensions/note_stat.h"
#include "export/md_export_services.h"
#include "export/view/md_block_view.h"
#include "export/view/my_markdown.h"
#include "kit/w_i18n.h"
#include "kit/w_kit_resources.h"
#include "kit/w_locale.h"
#include "notes/todo/todo_list.h"
#include "support/snapshot.h"
#include "support/themed_background.h"
#include "support/wait.h"
#include "ui_kit/controls/animated_views.h"
#include "ui_kit/controls/w_toggles.h"
#include "ui_kit/theme_fixture.h"
#include "ui_kit/tiles/t_expansion_tile.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace NCV = TNoteCardValues;

// Runs several rounds because handling one event can post another, such as a layout request. It
// doesn't block or wait for a timer that isn't due yet, so a test that depends on delayed work has
// to wait for it by other means.
void noteCardDrain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The kind comes from the bits in stat alone, as no content or payload is set. The default id 7 is
// what the tile key "id_7" is later checked against, and notes built by the helpers below share
// it, so a card takes two of them for the same note at different stages.
NoteModel cardNoteOf(qint64 stat, qint64 id = 7)
{
    NoteModel note;
    note.id = id;
    note.nid = 3;
    note.stat = stat;
    note.title = QStringLiteral("Card %1").arg(stat);
    return note;
}

// An outputStat of "loading" makes a text that is still being generated; without one the text
// counts as done. The answer is stored already decoded, so a test that needs packed content must
// send the note through the store map first.
NoteModel cardTextNote(qint64 stat, const QString& answer, std::optional<QString> outputStat = std::nullopt)
{
    NoteModel note = cardNoteOf(stat);
    Output output;
    output.answer = answer;
    output.stat = outputStat;
    NoteModelExtension::setLazyData(note, output);
    return note;
}

// The status decides what the card shows: "loading" gives a spinner and a refresh-only menu,
// "error" the error text, and "success" the podcast itself. The message matters only for the error
// text.
NoteModel cardPodcastNote(std::optional<QString> status, std::optional<QString> message = std::nullopt)
{
    NoteModel note = cardNoteOf(NoteStat::podcast);
    PodcastModel podcast;
    podcast.status = status;
    podcast.message = message;
    podcast.transcript_list = { QStringLiteral("speaker-1: Welcome to the show."),
        QStringLiteral("speaker-2: Today we talk about tides.") };
    note.podcast = podcast;
    return note;
}

// Without a status the video counts as ready, just as with "success"; only "loading" and "error"
// change the card.
NoteModel cardShortVideoNote(std::optional<QString> status, std::optional<QString> message = std::nullopt)
{
    NoteModel note = cardNoteOf(NoteStat::brainrot);
    BrainrotModel video;
    video.status = status;
    video.message = message;
    video.summary = QStringLiteral("Ninety seconds on how the moon pulls the sea.");
    note.brainrot = video;
    return note;
}

// An empty question still leaves one quiz in the list, which is a different case from a note
// without quizzes; the card must show no body for it.
NoteModel cardQuizNote(const QString& question)
{
    NoteModel note = cardNoteOf(NoteStat::quiz);
    QuizModel quiz;
    quiz.question = question;
    quiz.options = { QStringLiteral("a"), QStringLiteral("b") };
    NoteModelExtension::setLazyQuizList(note, { quiz });
    return note;
}

NoteModel cardFlashNote(const QString& question)
{
    NoteModel note = cardNoteOf(NoteStat::flash);
    FlashModel card;
    card.question = question;
    card.answer = QStringLiteral("back");
    NoteModelExtension::setLazyFlashList(note, { card });
    return note;
}

// Zero items stores an empty list, for which the card has no body.
NoteModel cardTodoNote(int items)
{
    NoteModel note = cardNoteOf(NoteStat::todo);
    QList<TodoModel> list;
    for (int i = 0; i < items; ++i) {
        TodoModel item;
        item.title = QStringLiteral("Task %1").arg(i + 1);
        // Only the first task is complete, so a list of two or more shows both states of the box.
        item.is_complete = i == 0;
        list.append(item);
    }
    NoteModelExtension::setLazyTodoList(note, list);
    return note;
}

// Keeps the order of the items, so comparing the result checks the menu's order as well as its
// content.
QStringList cardMenuIds(const QList<WContextMenuItemV2>& items)
{
    QStringList ids;
    for (const auto& item : items)
        ids.append(item.id);
    return ids;
}

// Sets up the theme, the resources and the English texts that a card needs before it can be built.
// Some of this is process-wide, so TearDown has to put it back for the suites that run after this
// one.
class NoteCardTest : public ThemeTest {
protected:
    void SetUp() override
    {
        ThemeTest::SetUp();
        AppTheme::instance().init(false);
        // Tests cast the card's preview to MyMarkdown, which belongs to the export module, so the
        // Markdown export services replace the bare ones here; TearDown registers a bare set
        // again.
        Services::set<ExportServices>(std::make_shared<MdExportServices>());
        initKitResources();
        initDataResources();
        // Changing the locale finishes later, so it is awaited: the tests compare with English
        // texts such as "Something went wrong: voice unavailable", and a card built too early
        // could miss them.
        testsupport::await(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
    }
    void TearDown() override
    {
        Services::set<ExportServices>(std::make_shared<testsupport::BareExportServices>());
        // Later suites of this executable read message keys untranslated.
        WI18n::instance().resetForTesting();
        // The switcher has to go while the theme fixture it acts on is still set up.
        dark.reset();
        ThemeTest::TearDown();
    }
    // Null while a test runs in the light theme. Once set, it keeps the dark theme on until
    // TearDown, so loops over both themes must take light first.
    std::unique_ptr<WThemeModeSwitcher> dark;
};

} // namespace

TEST_F(NoteCardTest, TitleColourByKindInLightAndDark)
{
    struct Row {
        qint64 stat;
        quint32 light;
        quint32 dark;
    };
    // Extra bits must not change the colour: a pinned quiz keeps the quiz green and a meeting
    // summary the summary blue. A stat of 0 falls through to the same yellow as a chart.
    const Row rows[] = {
        { NoteStat::flash, 0xFF34C759, 0xFF34C759 },
        { NoteStat::quiz | NoteStat::pinned, 0xFF34C759, 0xFF34C759 },
        { NoteStat::summary, 0xFF588BFB, 0xFF007AFF },
        { NoteStat::summary | NoteStat::meeting, 0xFF588BFB, 0xFF007AFF },
        { NoteStat::mindmap, 0xFFFF813B, 0xFFFF6A16 },
        { NoteStat::todo, 0xFFFF813B, 0xFFFF6A16 },
        { NoteStat::brainrot, 0xFFFF813B, 0xFFFF6A16 },
        { NoteStat::podcast, 0xFFFF813B, 0xFFFF6A16 },
        { NoteStat::chart, 0xFFEBA907, 0xFFE4AF0A },
        { 0, 0xFFEBA907, 0xFFE4AF0A },
    };
    for (const Row& row : rows) {
        const NoteModel note = cardNoteOf(row.stat);
        // The second argument is true for the light theme, so both colours can be checked without
        // switching the theme.
        EXPECT_EQ(NCV::titleColor(note, true), WColor(row.light)) << row.stat;
        EXPECT_EQ(NCV::titleColor(note, false), WColor(row.dark)) << row.stat;
    }
}

TEST_F(NoteCardTest, BodyByKind)
{
    struct Row {
        const char* name;
        NoteModel note;
        NCV::Body body;
    };
    NoteModel emptyFlash = cardNoteOf(NoteStat::flash);
    // The edge cases differ by kind. An empty summary still gets its Markdown body, while another
    // note with only white space gets none; a podcast without a payload still counts as a podcast,
    // since only the status "error" leads to the error text.
    const Row rows[] = {
        { "flash with a question", cardFlashNote(QStringLiteral("Front?")), NCV::Body::question },
        { "flash without cards", emptyFlash, NCV::Body::nothing },
        { "quiz with a question", cardQuizNote(QStringLiteral("Why tides?")), NCV::Body::question },
        { "quiz with a blank question", cardQuizNote(QString()), NCV::Body::nothing },
        { "mind map", cardNoteOf(NoteStat::mindmap), NCV::Body::image },
        { "chart", cardNoteOf(NoteStat::chart), NCV::Body::image },
        { "podcast failed", cardPodcastNote(QStringLiteral("error")), NCV::Body::errorText },
        { "podcast ready", cardPodcastNote(QStringLiteral("success")), NCV::Body::podcast },
        { "podcast without payload", cardNoteOf(NoteStat::podcast), NCV::Body::podcast },
        { "short video failed", cardShortVideoNote(QStringLiteral("error")), NCV::Body::errorText },
        { "short video ready", cardShortVideoNote(std::nullopt), NCV::Body::shortVideo },
        { "to-do with items", cardTodoNote(2), NCV::Body::todo },
        { "to-do without items", cardTodoNote(0), NCV::Body::nothing },
        { "summary", cardTextNote(NoteStat::summary, QStringLiteral("# Tides")), NCV::Body::summaryMarkdown },
        { "empty summary", cardTextNote(NoteStat::summary, QString()), NCV::Body::summaryMarkdown },
        { "other note with text", cardTextNote(0, QStringLiteral("chat answer")), NCV::Body::markdown },
        { "other note, blank text", cardTextNote(0, QStringLiteral("  \n")), NCV::Body::nothing },
        { "unreadable content",
            [] {
                // Content that can't be parsed as JSON must count as no content and leave the body
                // empty, not make the call fail.
                NoteModel note = cardNoteOf(0);
                note.content = QStringLiteral("{not json");
                return note;
            }(),
            NCV::Body::nothing },
    };
    for (const Row& row : rows) {
        // The rows are const, so the kind is asked of a copy that may keep what it decodes.
        NoteModel note = row.note;
        EXPECT_EQ(NCV::bodyKind(note), row.body) << row.name;
    }
    NoteModel flash = cardFlashNote(QStringLiteral("Front?"));
    EXPECT_EQ(NCV::questionText(flash), QStringLiteral("Front?"));
}

TEST_F(NoteCardTest, ErrorTextUsesThePayloadMessageOrTheGenericOne)
{
    // One note brings its own message and the other none, so the first shows "voice unavailable"
    // after the common prefix and the second the translated generic message. Using a podcast and a
    // short video covers both payload types.
    NoteModel withMessage = cardPodcastNote(QStringLiteral("error"), QStringLiteral("voice unavailable"));
    NoteModel without = cardShortVideoNote(QStringLiteral("error"));
    EXPECT_EQ(NCV::errorText(withMessage), QStringLiteral("Something went wrong: voice unavailable"));
    EXPECT_EQ(NCV::errorText(without), QStringLiteral("Something went wrong: ") + wTr(Msg::messageTmpError));
}

TEST_F(NoteCardTest, FooterByKind)
{
    struct Row {
        qint64 stat;
        NCV::Footer footer;
    };
    // The first flag follows the pinned bit, as the pinned summary and the pinned chart show. The
    // other two are off for the mind map and the chart and on for the rest. Only the short video
    // has "play all" as its label instead of "view more".
    const Row rows[] = {
        { NoteStat::brainrot, { Msg::commonPlayAll, false, true, true } },
        { NoteStat::summary | NoteStat::pinned, { Msg::commonViewMore, true, true, true } },
        { NoteStat::mindmap, { Msg::commonViewMore, false, false, false } },
        { NoteStat::chart | NoteStat::pinned, { Msg::commonViewMore, true, false, false } },
        { NoteStat::quiz, { Msg::commonViewMore, false, true, true } },
    };
    for (const Row& row : rows)
        EXPECT_EQ(NCV::footer(cardNoteOf(row.stat)), row.footer) << row.stat;
}

TEST_F(NoteCardTest, MenuByKind)
{
    struct Row {
        const char* name;
        NoteModel note;
        QStringList ids;
    };
    NoteModel local = cardTextNote(NoteStat::summary, QStringLiteral("x"));
    local.is_local = true;
    NoteModel localMindmap = cardNoteOf(NoteStat::mindmap);
    localMindmap.is_local = true;
    // A local note loses "edit": the summary goes from five entries to four, and the mind map from
    // three to two. A mind map has no copy or export. While a payload is loading, "refresh" is the
    // only entry; once it has failed, the usual entries are back, so the note can still be
    // deleted.
    const Row rows[] = {
        { "summary", cardTextNote(NoteStat::summary, QStringLiteral("x")),
            { "toggle", "edit", "copy", "export", "delete" } },
        { "local note", local, { "toggle", "copy", "export", "delete" } },
        { "quiz", cardQuizNote(QStringLiteral("q")), { "toggle", "copy", "export", "delete" } },
        { "mind map", cardNoteOf(NoteStat::mindmap), { "toggle", "edit", "delete" } },
        { "local mind map", localMindmap, { "toggle", "delete" } },
        { "chart", cardNoteOf(NoteStat::chart), { "toggle", "edit", "copy", "export", "delete" } },
        { "loading short video", cardShortVideoNote(QStringLiteral("loading")), { "refresh" } },
        { "loading podcast", cardPodcastNote(QStringLiteral("loading")), { "refresh" } },
        { "failed short video", cardShortVideoNote(QStringLiteral("error")), { "toggle", "copy", "export", "delete" } },
    };
    for (const Row& row : rows) {
        NoteModel note = row.note;
        EXPECT_EQ(cardMenuIds(NCV::menuItems(note)), row.ids) << row.name;
    }

    // The pinned bit changes the look of the first entry, not its id: it is still "toggle", but
    // now offers to remove the favourite.
    NoteModel pinned = cardNoteOf(NoteStat::summary | NoteStat::pinned);
    const auto items = NCV::menuItems(pinned);
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first().sfSymbol, QStringLiteral("star.slash"));
    EXPECT_EQ(items.first().title, wTr(Msg::commonRemoveFavorite));
    EXPECT_EQ(items.last().sfSymbol, QStringLiteral("trash"));
    EXPECT_TRUE(items.last().destructive);
    // Index 3 is "export" in the order toggle, edit, copy, export, delete, which holds because
    // this summary isn't local. Its visible title is the word for sharing.
    EXPECT_EQ(items[3].title, wTr(Msg::commonShare));
    EXPECT_EQ(items[3].sfSymbol, QStringLiteral("square.and.arrow.up"));
}

TEST_F(NoteCardTest, MenuMemoIsSharedByKeyAndSkipsLoadingShortVideos)
{
    // The two notes differ in text and id but agree in stat and in not being local, so they have
    // to end up with one key and one memo entry.
    NoteModel first = cardTextNote(NoteStat::summary | NoteStat::meeting, QStringLiteral("a"));
    NoteModel second = cardTextNote(NoteStat::summary | NoteStat::meeting, QStringLiteral("b"));
    second.id = 99;
    EXPECT_EQ(NCV::menuKey(first), QStringLiteral("s%1_lfalse_vtrue").arg(NoteStat::summary | NoteStat::meeting));
    // QList shares its buffer between copies until one is changed, and both results are const.
    // Equal constData() pointers therefore prove that they come from one stored list, which equal
    // items alone would not.
    const auto a = NCV::menuItems(first);
    const auto b = NCV::menuItems(second);
    // One list for both: the second card only looks it up.
    EXPECT_EQ(a.constData(), b.constData());
    EXPECT_TRUE(NCV::menuMemoized(NCV::menuKey(first)));

    // A missing stat has its own key, "snull", and so can't be mixed up with a stat of 0, whose
    // key starts with "s0".
    NoteModel unset = cardNoteOf(0);
    unset.stat.reset();
    EXPECT_EQ(NCV::menuKey(unset), QStringLiteral("snull_lfalse_vtrue"));

    // The memo is shared between notes and may hold entries from earlier calls. A stat of its own
    // gives this note a key nobody else has stored, so finding the key absent at the end shows
    // that this very call left the memo alone.
    NoteModel loading = cardShortVideoNote(QStringLiteral("loading"));
    loading.stat = NoteStat::brainrot | 0x40000000; // a stat no other case uses
    EXPECT_EQ(cardMenuIds(NCV::menuItems(loading)), QStringList { "refresh" });
    EXPECT_FALSE(NCV::menuMemoized(NCV::menuKey(loading)));
}

// The tile key decides whether a card keeps its frame when the note changes. A generating summary
// is keyed by id, so its frame survives the end of loading; the podcast, the short video and the
// rough notes are keyed by the loading flag, so their key changes at that moment and the frame is
// built again.
TEST_F(NoteCardTest, LoadingFlagAndTileKey)
{
    NoteModel generating = cardTextNote(NoteStat::summary, QStringLiteral("x"), QStringLiteral("loading"));
    NoteModel podcast = cardPodcastNote(QStringLiteral("loading"));
    NoteModel video = cardShortVideoNote(QStringLiteral("success"));
    NoteModel rough
        = cardTextNote(NoteStat::roughNotes | NoteStat::summary, QStringLiteral("x"), QStringLiteral("loading"));
    EXPECT_TRUE(NCV::loading(generating));
    EXPECT_TRUE(NCV::loading(podcast));
    // The status "success" is not loading, so this key ends in "false" although the note is of a
    // kind keyed by the flag.
    EXPECT_FALSE(NCV::loading(video));
    EXPECT_EQ(NCV::tileKey(generating), QStringLiteral("id_7"));
    EXPECT_EQ(NCV::tileKey(podcast), QStringLiteral("loading_true"));
    EXPECT_EQ(NCV::tileKey(video), QStringLiteral("loading_false"));
    EXPECT_EQ(NCV::tileKey(rough), QStringLiteral("loading_true"));
}

TEST_F(NoteCardTest, GeneratingSummaryIsClosedWithASpinnerAndStaysClosedWhenDone)
{
    QStringList changes;
    // The card is asked to open, but a loading note overrides that and starts closed.
    TNoteCard card({ .note = cardTextNote(NoteStat::summary, QStringLiteral("Draft"), QStringLiteral("loading")),
        .expanded = true,
        .onExpansionChanged = [&](bool open) { changes.append(open ? "open" : "closed"); } });
    card.resize(400, 400);
    card.show();
    noteCardDrain();
    EXPECT_FALSE(card.frame()->isExpanded());
    ASSERT_NE(card.frame()->spinner(), nullptr);
    EXPECT_EQ(card.frame()->spinner()->width(), 22);
    // While the note loads, toggling must do nothing at all: the frame stays closed and the
    // callback isn't called, as the empty list of changes shows.
    card.frame()->toggle();
    noteCardDrain();
    EXPECT_FALSE(card.frame()->isExpanded());
    EXPECT_TRUE(changes.isEmpty());

    // Done under the same id: the chevron is back, the card is still closed and now opens.
    card.setParams({ .note = cardTextNote(NoteStat::summary, QStringLiteral("Draft, done")),
        .expanded = true,
        .onExpansionChanged = [&](bool open) { changes.append(open ? "open" : "closed"); } });
    noteCardDrain();
    EXPECT_EQ(card.frame()->spinner(), nullptr);
    // The parameters ask for an open card again, yet it stays closed: the key "id_7" is unchanged,
    // so the old frame and its state are kept, and .expanded counts only when a frame is built.
    EXPECT_FALSE(card.frame()->isExpanded());
    card.frame()->toggle();
    EXPECT_TRUE(card.frame()->isExpanded());
    // The list has collected changes since the first set of parameters, so a single entry means
    // that neither the toggle during loading nor the end of loading was reported.
    EXPECT_EQ(changes, QStringList { "open" });
}

TEST_F(NoteCardTest, PodcastThatStopsLoadingIsBuiltAfreshInTheGivenState)
{
    TNoteCard card({ .note = cardPodcastNote(QStringLiteral("loading")), .expanded = true });
    EXPECT_FALSE(card.frame()->isExpanded());
    ASSERT_NE(card.contextMenu(), nullptr);
    // The one action is "refresh", the whole menu of a note that is loading.
    EXPECT_EQ(card.contextMenu()->buildMenu()->actions().size(), 1);
    // Counted before the change, so the check below is for exactly one new frame. The key goes
    // from "loading_true" to "loading_false", which replaces the frame, and the new one takes its
    // state from .expanded, unlike the summary in the test before.
    const int builds = card.frameBuilds();
    card.setParams({ .note = cardPodcastNote(QStringLiteral("success")), .expanded = true });
    EXPECT_EQ(card.frameBuilds(), builds + 1);
    EXPECT_TRUE(card.frame()->isExpanded());
    EXPECT_EQ(card.frame()->spinner(), nullptr);

    // The same change with .expanded false must end closed; this shows that the open state above
    // came from the parameters and not from loading having finished.
    card.setParams({ .note = cardPodcastNote(QStringLiteral("loading")), .expanded = false });
    card.setParams({ .note = cardPodcastNote(QStringLiteral("success")), .expanded = false });
    EXPECT_FALSE(card.frame()->isExpanded());
}

TEST_F(NoteCardTest, MarkdownIsParsedOncePerContentAndAStreamGrowsInPlace)
{
    NoteModel note = cardTextNote(NoteStat::summary, QStringLiteral("# Tides\n\nThe moon"), QStringLiteral("loading"));
    // The card is closed, but its preview exists already and can be followed without opening it.
    TNoteCard card({ .note = note, .expanded = false });
    card.resize(400, 600);
    card.show();
    noteCardDrain();
    auto* view = qobject_cast<MyMarkdown*>(card.markdownView());
    ASSERT_NE(view, nullptr);
    // Later counts are compared with this one, since building and showing the card may itself have
    // caused rebuilds.
    const int rebuilds = view->rebuildCount();

    // A rebuild with the same note (another card changed) leaves the preview alone.
    card.setParams({ .note = note, .expanded = false });
    noteCardDrain();
    EXPECT_EQ(card.markdownView(), view);
    EXPECT_EQ(view->rebuildCount(), rebuilds);

    // A streamed note: many pieces before a frame end up in one rebuild of the same view.
    for (int i = 0; i < 50; ++i) {
        // ws marks the note as streaming and ws_output holds the whole text so far, not just the
        // new piece. The text grows from one dot to fifty, and no events are handled in between,
        // so the fifty updates all arrive before the next frame.
        note.ws = true;
        note.ws_output = QStringLiteral("# Tides\n\nThe moon") + QString(i + 1, QLatin1Char('.'));
        card.setParams({ .note = note, .expanded = false });
    }
    EXPECT_EQ(card.markdownView(), view);
    // At most one more, not exactly one: the rebuild may still be waiting for the event loop,
    // which runs only in the next line.
    EXPECT_LE(view->rebuildCount(), rebuilds + 1);
    noteCardDrain();
    // The text with all fifty dots must be the one shown; joining the updates may drop the ones in
    // between but not the last.
    EXPECT_EQ(view->text(), note.ws_output.value());
}

TEST_F(NoteCardTest, TheNoteAsGivenStaysEqualOnceTheCardHasDecodedIt)
{
    // As the note store lists it: the content packed, nothing decoded.
    NoteModel given = cardTextNote(NoteStat::summary, QStringLiteral("# Tides\n\nThe moon"));
    // Going through the store map and back leaves the content packed and data unset. The assertion
    // after it guards the test's premise, because with a decoded note the card would have nothing
    // left to decode.
    given = NoteModelExtension::fromRequest(NoteModelExtension::toStoreMap(given));
    ASSERT_FALSE(given.data);
    TNoteCard card({ .note = given, .expanded = true });
    card.resize(400, 600);
    card.show();
    noteCardDrain();
    // Showing the summary makes the card decode the content, and that must not count as a
    // difference between notes. If it did, passing the same note again would look like a change
    // and build the footer anew; the unchanged footer pointer below shows that it doesn't.
    EXPECT_EQ(card.note(), given);
    QWidget* footer = card.footerRow();
    card.setParams({ .note = given, .expanded = true });
    EXPECT_EQ(card.footerRow(), footer);
    EXPECT_EQ(card.note(), given);
}

TEST_F(NoteCardTest, FooterAndMenuEmitActionIds)
{
    QStringList actions;
    int taps = 0;
    TNoteCard card({ .note = cardNoteOf(NoteStat::chart),
        .expanded = true,
        .onTap = [&] { ++taps; },
        .onAction = [&](const QString& id) { actions.append(id); } });
    QStringList symbols;
    // Only the icon buttons are collected here; the footer's text button is of another type and is
    // counted at the end.
    for (auto* button : card.footerRow()->findChildren<TNoteCardActionButton*>())
        symbols.append(button->symbol());
    // A chart's footer has no export or copy.
    EXPECT_EQ(symbols, QStringList { "star" });
    QStringList menu;
    for (QAction* action : card.contextMenu()->buildMenu()->actions()) {
        menu.append(action->text());
        // Triggering each action in turn sends its id through onAction, so the list checked below
        // proves both the menu's order and that each entry is connected to its own id.
        action->trigger();
    }
    EXPECT_EQ(actions, QStringList({ "toggle", "edit", "copy", "export", "delete" }));
    EXPECT_EQ(card.footerRow()->findChildren<TNoteCardTextButton*>().size(), 1);
}

TEST_F(NoteCardTest, Snapshots)
{
    struct Case {
        const char* name;
        // A function rather than a note, so each theme's pass builds its own and nothing a card
        // did to a note carries over.
        std::function<NoteModel()> note;
        bool expanded;
    };
    const QList<Case> cases {
        { "summary_open",
            [] {
                return cardTextNote(NoteStat::summary | NoteStat::pinned,
                    QStringLiteral("# Tides\n\nThe **moon** pulls the sea.\n\n- high tide\n- low tide\n\n"
                                   "See [the chart](https://example.com/tides)."));
            },
            true },
        { "summary_closed", [] { return cardTextNote(NoteStat::summary, QStringLiteral("Closed")); }, false },
        { "summary_generating",
            [] { return cardTextNote(NoteStat::summary, QStringLiteral("Dra"), QStringLiteral("loading")); }, true },
        { "quiz_open", [] { return cardQuizNote(QStringLiteral("Why are there two high tides a day?")); }, true },
        { "flash_open", [] { return cardFlashNote(QStringLiteral("What pulls the sea?")); }, true },
        { "mindmap_open", [] { return cardNoteOf(NoteStat::mindmap); }, true },
        { "chart_open", [] { return cardNoteOf(NoteStat::chart); }, true },
        { "podcast_open", [] { return cardPodcastNote(QStringLiteral("success")); }, true },
        { "podcast_error", [] { return cardPodcastNote(QStringLiteral("error"), QStringLiteral("voice unavailable")); },
            true },
        { "podcast_loading", [] { return cardPodcastNote(QStringLiteral("loading")); }, true },
        { "short_video_open", [] { return cardShortVideoNote(QStringLiteral("success")); }, true },
        { "short_video_error", [] { return cardShortVideoNote(QStringLiteral("error")); }, true },
        { "short_video_loading", [] { return cardShortVideoNote(QStringLiteral("loading")); }, true },
        { "todo_open", [] { return cardTodoNote(3); }, true },
        { "other_open", [] { return cardTextNote(0, QStringLiteral("A note saved from chat.")); }, true },
        { "empty_open", [] { return cardNoteOf(NoteStat::flash); }, true },
    };
    // Light has to come first: the switcher is held by the fixture and is not undone between
    // passes, so what follows it is dark until the test ends.
    for (const bool isDark : { false, true }) {
        if (isDark)
            dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<MemoryThemeModeStore>());
        for (const Case& item : cases) {
            QWidget page;
            testsupport::fillThemeBackground(page);
            auto* layout = new QVBoxLayout(&page);
            layout->setContentsMargins(16, 16, 16, 16);
            // The card is made without a parent; adding it to the layout makes the page its
            // parent, and the page on the stack deletes it at the end of each round.
            layout->addWidget(new TNoteCard({ .note = item.note(), .expanded = item.expanded }));
            // Takes up the space left over, so that a short card keeps its own height at the top
            // instead of being stretched over the page.
            layout->addStretch(1);
            // The name joins case and theme, as in note_card_quiz_open_dark, so no two images
            // share one. The check after it asks only that an image came out.
            const QImage shot = testsupport::writeSnapshot(&page,
                QStringLiteral("note_card_%1_%2").arg(item.name).arg(isDark ? "dark" : "light"), QSize(380, 440));
            EXPECT_FALSE(shot.isNull()) << item.name;
        }
    }
}

TEST_F(NoteCardTest, ToDoBoxesStartWhereMarkdownListTextStarts)
{
    const NoteModel summary = cardTextNote(NoteStat::summary, QStringLiteral("- high tide\n- low tide"));
    for (const bool isDark : { false, true }) {
        SCOPED_TRACE(isDark ? "dark" : "light");
        if (isDark)
            dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<MemoryThemeModeStore>());
        QWidget page;
        testsupport::fillThemeBackground(page);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(16, 16, 16, 16);
        // Both cards sit in the same layout with the same margins, so an x position measured
        // within one card can be compared with one measured within the other.
        auto* todoCard = new TNoteCard({ .note = cardTodoNote(3), .expanded = true });
        auto* listCard = new TNoteCard({ .note = summary, .expanded = true });
        layout->addWidget(todoCard);
        layout->addWidget(listCard);
        layout->addStretch(1);
        // The test never shows the page itself, so the snapshot at a fixed size comes before the
        // measuring: positions read from widgets that haven't been laid out would mean nothing.
        const QImage shot = testsupport::writeSnapshot(
            &page, QStringLiteral("note_card_todo_beside_list_%1").arg(isDark ? "dark" : "light"), QSize(380, 520));
        EXPECT_FALSE(shot.isNull());

        // The first bullet's text, in its card.
        double listText = -1;
        for (const MdBlockView* view : listCard->findChildren<MdBlockView*>()) {
            for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
                if (block.text() != QLatin1String("high tide"))
                    continue;
                // A list's indent can sit in the block's own rectangle or in the offset of its
                // first line, so the two are added. The sum is in the document's coordinates; the
                // view's place in the card is added next.
                const double left = view->document()->documentLayout()->blockBoundingRect(block).left()
                    + block.layout()->lineAt(0).x();
                listText = view->mapTo(listCard, QPoint(0, 0)).x() + left;
            }
        }
        // Still -1 if no block has the text "high tide", which would let the comparisons below
        // pass for the wrong reason.
        ASSERT_GT(listText, 0);
        auto* todo = todoCard->findChild<TodoList*>();
        ASSERT_NE(todo, nullptr);
        // Asserted so that the loop below can't pass by having no rows to look at.
        ASSERT_EQ(todo->count(), 3);
        for (int i = 0; i < todo->count(); ++i) {
            const QWidget* box = todo->row(i)->checkbox();
            const int boxLeft = box->mapTo(todoCard, QPoint(0, 0)).x();
            // Text can start at a fraction of a pixel, while widgets sit on whole ones, so the
            // text's position is rounded down: with text at 40.5 a box at 40 passes and one at 39
            // fails.
            EXPECT_GE(boxLeft, std::floor(listText)) << i;
            // The title still follows its box.
            EXPECT_GT(todo->row(i)->titleLabel()->mapTo(todoCard, QPoint(0, 0)).x(), boxLeft + box->width()) << i;
        }
    }
}

TEST_F(NoteCardTest, APreviewBuiltIntoAShownPageShowsItsWholeText)
{
    // The sample notebook's first note: four bullets, well under the preview's cap.
    const QString text = wTr(Msg::setupNotebookNotebook0Note0Content);
    // Makes sure that the translated text was found; a bare message key would be one short line,
    // and a preview that cuts text off could still pass with it.
    ASSERT_TRUE(text.contains(QStringLiteral("**Chat**")));
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark);
        // Lasts for one pass only, unlike the fixture's switcher, and sets the light mode
        // explicitly too. As it is declared before the page, it is destroyed after it, and the
        // card never outlives its theme.
        std::unique_ptr<WThemeModeSwitcher> mode
            = std::make_unique<WThemeModeSwitcher>(dark ? WThemeMode::dark : WThemeMode::light,
                std::make_shared<MemoryThemeModeStore>());
        QWidget page;
        testsupport::fillThemeBackground(page);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addStretch(1);
        page.resize(440, 700);
        // Lets show() go through the usual showing and layout without a window appearing on the
        // screen.
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.show();
        noteCardDrain();
        // Built while the page shows, as a theme switch builds the notebook's cards again.
        auto* card = new TNoteCard({ .note = cardTextNote(NoteStat::summary, text), .expanded = true });
        // Index 0 puts the card above the stretch that is already in the layout.
        layout->insertWidget(0, card);
        noteCardDrain();
        auto* view = qobject_cast<MyMarkdown*>(card->markdownView());
        ASSERT_NE(view, nullptr);
        // The preview may put its update off, so the event loop is run until none is pending; a
        // height read before that would be that of an unfinished text.
        ASSERT_TRUE(waitUntil([&] {
            noteCardDrain();
            return !view->updatePending();
        }));
        // The last update can change the preview's size and so ask its ancestors for a new layout,
        // which has to run before anything is measured.
        noteCardDrain();
        // The preview is as tall as the text at the width it is shown at: every ancestor up to the
        // card lets the whole text through, the last bullet too.
        EXPECT_EQ(view->height(), view->heightForWidth(view->width()));
        // Starts as the whole preview and is cut down on the way up: each step moves the rectangle
        // into the parent's coordinates and keeps only what lies inside the parent. A view 200
        // high at y 10 in a parent 150 high would keep 140 and fail the check below, although its
        // own height is right.
        QRect visible = view->rect();
        for (QWidget* at = view; at != card; at = at->parentWidget()) {
            visible.translate(at->pos());
            visible = visible.intersected(at->parentWidget()->rect());
        }
        EXPECT_EQ(visible.height(), view->height()) << "no line of the text is cut off";
        testsupport::writeSnapshot(
            &page, QStringLiteral("note_card_built_while_shown_%1").arg(dark ? "dark" : "light"), QSize(440, 700));
    }
}
