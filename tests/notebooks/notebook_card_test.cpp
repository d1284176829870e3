/*
 * Checks the notebook card on two levels: the values worked out from a notebook, its sources and a
 * search term, and the widget that paints them and takes clicks. Small builders make the models,
 * cardParams() packs them, and resolve() turns them into values without creating a widget. Widget
 * tests lay a card out offscreen before they read its geometry or drawn lines, then send events to
 * its panel and compare the callbacks that ran. The clock is held at noon on 10 March 2026, three
 * hours after the update time the builders set, so time texts do not depend on the day of the run.
 */
#include "../ui_kit/sheets_fixture.h"
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"

#include "kit/w_day_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "notebooks/card/notebook_card_values.h"
#include "notebooks/card/t_notebook_card.h"
#include "ui_kit/controls/decorated_text.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/controls/w_image.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_paint_color.h"
#include "support/offscreen.h"
#include "support/pixels.h"

#include <QContextMenuEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Kind = NotebookCardBody::Kind;

// Builds a source of the given type. An empty `content` leaves the field unset rather than set to
// an empty text.
SourceModel cardSource(const QString& type, const QString& content = {})
{
    SourceModel source;
    source.id = 1;
    source.nid = 1;
    source.type = type;
    if (!content.isEmpty())
        source.content = content;
    return source;
}

// Builds an image source whose files repeat after three, so six pictures use 0, 1, 2, 0, 1, 2.
// Zero gives a list that is set but empty, unlike cardSource("image"), which has no list at all.
SourceModel imageSource(int pictures)
{
    SourceModel source = cardSource("image");
    QList<SourceImage> images;
    for (int i = 0; i < pictures; ++i)
        images.append({ QStringLiteral("images/nb_recorder_banner_%1.png").arg(i % 3), std::nullopt });
    source.source_images = images;
    return source;
}

// Builds an audio source in a chosen transcription state. Without `stat` the payload has no
// transcription at all and `message` is ignored, which is how the tests describe a recording made
// in the app's own "audio2" type.
SourceModel audioSource(const QString& type, std::optional<QString> stat, std::optional<QString> message = {},
    const QString& script = {})
{
    SourceModel source = cardSource(type);
    SourceModel::Payload payload;
    payload.url = QStringLiteral("https://files.example/a.m4a");
    if (stat) {
        Transcribe transcribe;
        transcribe.stat = stat;
        transcribe.error_message = message;
        payload.transcribe = transcribe;
    }
    source.payload = payload;
    if (!script.isEmpty())
        source.script = script;
    return source;
}

// Has both text and a thumbnail, so a test can see that the cover wins over the text.
SourceModel pdfFile()
{
    SourceModel source = cardSource("pdf2", "pdf text");
    SourceModel::Payload payload;
    payload.remote_url = QStringLiteral("https://files.example/doc.pdf");
    payload.thumbnail_url = QStringLiteral("images/nb_recorder_banner_1.png");
    source.payload = payload;
    return source;
}

// Pass nullopt for an untitled notebook. The update time lies three hours before the clock set in
// NotebookCardTest.
NotebookModel cardNotebook(qint64 id, std::optional<QString> title = QStringLiteral("Weekly planning"))
{
    NotebookModel notebook;
    notebook.id = id;
    notebook.title = title;
    notebook.stat = 0;
    notebook.updated_time = *WDateTime::local(2026, 3, 10, 9);
    return notebook;
}

NotebookModel localNotebook(qint64 id, const QString& title)
{
    NotebookModel notebook = cardNotebook(id, title);
    notebook.is_local = true;
    return notebook;
}

NotebookModel pinnedNotebook(qint64 id, const QString& title)
{
    NotebookModel notebook = cardNotebook(id, title);
    // The card resolves this stat as pinned, which the menu test checks through `values.pinned`.
    notebook.stat = -7;
    return notebook;
}

// Shown alone at `width` and the height it asks there.
void showCard(TNotebookCard& card, int width)
{
    testsupport::showOffscreen(&card, QSize(width, card.heightForWidth(width)));
}

// `firstSource` stays unset for an empty list, so a notebook without sources is told apart from
// one with an empty source.
NotebookServices::NotebookCardParams cardParams(NotebookModel notebook, QList<SourceModel> sources, QString term = {})
{
    NotebookServices::NotebookCardParams params;
    params.notebook = std::move(notebook);
    params.sources = sources;
    if (!sources.isEmpty())
        params.firstSource = sources.first();
    params.searchText = std::move(term);
    return params;
}

// Takes the same way from parameters to values as the card does through inputsOf(), but without a
// widget.
NotebookCardValues resolve(const NotebookServices::NotebookCardParams& params)
{
    return NotebookCardValues::resolve(TNotebookCard::inputsOf(params));
}

// The order is kept, since the tests check the menu's order as well as its content.
QStringList ids(const QList<WContextMenuItemV2>& items)
{
    QStringList out;
    for (const WContextMenuItemV2& item : items)
        out.append(item.id);
    return out;
}

// A text of `n` characters with `term` at `at`.
QString textWith(int n, int at, const QString& term)
{
    QString text(n, QLatin1Char('x'));
    // Overwrites as many characters as the term has, so the length stays `n`. The term must fit:
    // textWith(45, 14, "ZZ") is 14 x, ZZ and 29 x.
    text.replace(at, term.size(), term);
    return text;
}

// A video link whose details travel with it (no lookup), with a two-segment transcript.
SourceModel videoWithDetails()
{
    SourceModel video = cardSource("youtube2");
    video.title = QStringLiteral("Budget talk");
    video.payload = SourceModel::Payload {};
    video.payload->thumbnail_url = QStringLiteral("images/nb_recorder_banner_2.png");
    AudioTranscript intro;
    // The two segments start at 5 and 75 seconds, and only the second holds "budget", so a match
    // shows that the right segment and its start were taken.
    intro.start = 5;
    intro.content = QStringLiteral("intro");
    AudioTranscript talk;
    talk.start = 75;
    talk.content = QStringLiteral("the budget talk");
    video.audio_transcript = QList<AudioTranscript> { intro, talk };
    return video;
}

class NotebookCardTest : public SheetsTest {
protected:
    void SetUp() override
    {
        SheetsTest::SetUp();
        // Fixed, because the time text of a card may depend on how far back the update time lies.
        WDayUtils::setClockForTesting([] { return WDateTime::local(2026, 3, 10, 12)->millisecondsSinceEpoch(); });
    }
    void TearDown() override
    {
        // Takes the fixed clock out again, so tests of other suites are not stuck at noon.
        WDayUtils::setClockForTesting({});
        SheetsTest::TearDown();
        // The other suites read untranslated keys.
        WI18n::instance().resetForTesting();
    }
};

} // namespace

// Checks where a long title is cut so that the match stays in view, with `mid(n)` giving the first
// character kept.
TEST_F(NotebookCardTest, TitleWindowStartsNearTheMatchOfLongTitles)
{
    struct Case {
        int length;
        int at;
        QString expected;
    };
    const QString term = "ZZ";
    // Usually the cut is 8 before the match: 14 - 8 = 6. For a match in the last 28 characters it
    // is the length of that tail: at 30 of 45, 30 - 28 = 2. A match at 11 leaves the title whole,
    // and so does a title of 39 characters wherever the match lies.
    const Case cases[] = {
        { 45, 14, "..." + textWith(45, 14, term).mid(6) },
        // Within the last 28 characters: 20 - 28 is below 0, so the whole title after "...".
        { 45, 20, "..." + textWith(45, 20, term) },
        { 45, 30, "..." + textWith(45, 30, term).mid(2) },
        { 45, 11, textWith(45, 11, term) },
        { 39, 20, textWith(39, 20, term) },
    };
    // The text holds "ZZ" and the search is for "zz", so the match must ignore case.
    for (const Case& c : cases)
        EXPECT_EQ(NotebookCardValues::titleWindow(textWith(c.length, c.at, term), "zz"), c.expected)
            << c.length << " at " << c.at;
    // Without a term there is nothing to bring into view and the title comes back unchanged.
    EXPECT_EQ(NotebookCardValues::titleWindow(textWith(45, 20, term), QString()), textWith(45, 20, term));
}

// The same idea for the body text, with a tail of 32 characters and a minimum that a cut has to
// save.
TEST_F(NotebookCardTest, SnippetWindowCutsOnlyFromThreeOn)
{
    struct Case {
        int length;
        int at;
        int from; // -1: whole, without "..."
    };
    // Early matches are cut 8 before: 50 - 8 = 42 and 12 - 8 = 4. Late ones are cut 32 before: 100
    // - 32 = 68. Results too near the start leave the text whole: 5 - 8 is negative and 10 - 8 = 2
    // is too little. At 40 characters, 36 - 32 = 4 cuts again.
    const Case cases[] = { { 120, 50, 42 }, { 120, 100, 68 }, { 120, 5, -1 }, { 120, 12, 4 }, { 120, 10, -1 },
        { 39, 30, -1 },
        // 40 - 32 = 8 is the cut-over; 34 - 32 = 2 stays whole.
        { 40, 34, -1 }, { 40, 36, 4 } };
    for (const Case& c : cases) {
        const QString text = textWith(c.length, c.at, "term");
        // A `from` of -1 expects the text as it is; otherwise the part from there on behind "...".
        const QString expected = c.from < 0 ? text : "..." + text.mid(c.from);
        EXPECT_EQ(NotebookCardValues::snippetWindow(text, "TERM"), expected) << c.length << " at " << c.at;
    }
}

// Resolves one card for each body rule and checks the rule's number, the kind of body, its text
// and its picture count. The rules are tried in order, so a case must also fail the ones before
// its own.
TEST_F(NotebookCardTest, BodyRulesPickTheFirstThatApplies)
{
    NotebookModel banner = cardNotebook(NotebookCardValues::kBannerId);
    // An empty `text` is not compared, so picture bodies state only their count.
    struct Case {
        const char* name;
        NotebookModel notebook;
        QList<SourceModel> sources;
        int rule;
        Kind kind;
        QString text;
        int pictures = 0;
    };
    SourceModel video = cardSource("youtube2");
    // A payload with only a thumbnail is enough for the video to add a picture to the mixed
    // notebook.
    video.payload = SourceModel::Payload {};
    video.payload->thumbnail_url = QStringLiteral("images/nb_recorder_banner_2.png");
    // With several sources, pictures win and stop at four, though all six sources here have one; a
    // single image source shows its six. Two text sources show the first one's text with the
    // markdown taken off: "# Plan\n**Bold** move" becomes "Plan Bold move". For one audio source
    // the state decides: loading is rule 4, success without text 6, error 7, and no transcription
    // at all 8.
    const QList<Case> cases {
        { "banner", banner, {}, 1, Kind::banner, wTr(Msg::pageHomeNbBannerDesc), 3 },
        { "six pictures show four", cardNotebook(1),
            { imageSource(1), imageSource(1), video, imageSource(1), pdfFile(), imageSource(1) }, 2, Kind::pictures, {},
            4 },
        { "two text sources", cardNotebook(1),
            { cardSource("text2", "# Plan\n**Bold** move"), cardSource("text2", "second") }, 2, Kind::text,
            "Plan Bold move" },
        { "no source", cardNotebook(1), {}, 0, Kind::none, {} },
        { "transcribing", cardNotebook(1), { audioSource("uploaded_audio2", "loading") }, 4, Kind::text,
            wTr(Msg::widgetsTNotebookCardGeneratingNotebookDots) },
        { "pdf cover", cardNotebook(1), { pdfFile() }, 5, Kind::pdfCover, {}, 1 },
        { "uploaded without text", cardNotebook(1), { audioSource("uploaded_audio2", "success") }, 6, Kind::text,
            wTr(Msg::sheetRecordNoTranscriptYet) },
        { "failed with message", cardNotebook(1), { audioSource("uploaded_audio2", "error", QString("quota")) }, 7,
            Kind::text, "quota" },
        { "failed without message", cardNotebook(1), { audioSource("uploaded_audio2", "error") }, 7, Kind::text,
            wTr(Msg::sheetRecordNoTranscriptYet) },
        { "recorded without text", cardNotebook(1), { audioSource("audio2", std::nullopt) }, 8, Kind::text,
            wTr(Msg::sheetRecordNoTranscriptYet) },
        { "text source", cardNotebook(1), { cardSource("text2", "Plain *notes*") }, 9, Kind::text, "Plain notes" },
        { "recorded transcript", cardNotebook(1), { audioSource("audio2", std::nullopt, {}, "line one\nline two") }, 9,
            Kind::text, "line one line two" },
        { "image source", cardNotebook(1), { imageSource(6) }, 9, Kind::pictures, {}, 6 },
        { "image without pictures", cardNotebook(1), { cardSource("image") }, 9, Kind::text,
            wTr(Msg::widgetsTNotebookCardNoImageFound) },
    };
    for (const Case& c : cases) {
        const NotebookCardValues values = resolve(cardParams(c.notebook, c.sources));
        EXPECT_EQ(values.body.rule, c.rule) << c.name;
        EXPECT_EQ(values.body.kind, c.kind) << c.name;
        // Skips the cases that leave the text open.
        if (!c.text.isEmpty()) {
            EXPECT_EQ(values.body.text, c.text) << c.name;
        }
        EXPECT_EQ(values.body.pictures.size(), c.pictures) << c.name;
        // On the card even a failed upload is not red; the red variant comes from audioContent(),
        // tested below.
        EXPECT_FALSE(values.body.red) << c.name;
    }
    // The banner pictures in order; the transcribing audio's pin is a spinner.
    EXPECT_EQ(resolve(cardParams(banner, {})).body.pictures[2].source, "images/nb_recorder_banner_2.png");
    EXPECT_EQ(resolve(cardParams(cardNotebook(1), { audioSource("uploaded_audio2", "loading") })).pin,
        NotebookCardValues::PinKind::spinner);
}

// Calls the content helpers directly, then checks that the search term reaches the body text
// through the whole resolve step.
TEST_F(NotebookCardTest, SourceContentOfAFailedUploadIsRedAndATermWindowsTheText)
{
    NotebookCardBody failed = NotebookCardValues::audioContent(audioSource("uploaded_audio2", "error"), {});
    EXPECT_TRUE(failed.red);
    // Without a message of its own the error line is filled with a general error text; with one,
    // as below, it carries that message.
    EXPECT_EQ(failed.text, wTr(Msg::detailsSourceTranscribeError, { { "error", wTr(Msg::messageTmpError) } }));
    failed = NotebookCardValues::audioContent(audioSource("uploaded_audio2", "error", QString("disk full")), {});
    EXPECT_EQ(failed.text, wTr(Msg::detailsSourceTranscribeError, { { "error", "disk full" } }));

    const QString text = textWith(120, 50, "term");
    // The term stands at 50 of 120, so the text is cut at 50 - 8 = 42, as in the snippet test.
    // "Term" finds "term".
    const NotebookCardValues values = resolve(cardParams(cardNotebook(1), { cardSource("text2", text) }, "Term"));
    EXPECT_EQ(values.body.text, "..." + text.mid(42));
    // A video's search line: the segment holding the term with its start.
    const SourceModel video = videoWithDetails();
    EXPECT_EQ(NotebookCardValues::videoSearchLine(video, "BUDGET"), WDayUtils::formatAudioFromSeconds(75) + ": the budget talk");
    // A term found in no segment gives no line at all, rather than the first segment.
    EXPECT_EQ(NotebookCardValues::videoSearchLine(video, "missing"), std::nullopt);
}

// Compares a video card with a search term and one without: the term adds a single highlighted
// line below the thumbnail.
TEST_F(NotebookCardTest, VideoWithDetailsShowsItsThumbnailAndTheMatchingSegment)
{
    TNotebookCard card(cardParams(cardNotebook(1, QString("Review")), { videoWithDetails() }, "budget"));
    EXPECT_EQ(card.values().body.rule, 9);
    EXPECT_EQ(card.values().body.kind, Kind::video);
    // Lists the image views the card made, so both a missing and an extra picture would show.
    QStringList pictures;
    for (WImage* image : card.findChildren<WImage*>())
        pictures.append(image->params().source);
    EXPECT_EQ(pictures, QStringList({ "images/nb_recorder_banner_2.png" }));
    // The title, drawn by the card, and the segment line; without a term only the title.
    showCard(card, 360);
    EXPECT_EQ(card.titleLines(), QStringList { "Review" });
    // The title is painted by the card and has no view, so the one HighlightText is the segment
    // line.
    EXPECT_EQ(card.findChildren<HighlightText*>().size(), 1);
    TNotebookCard plain(cardParams(cardNotebook(1, QString("Review")), { videoWithDetails() }));
    EXPECT_EQ(plain.findChildren<HighlightText*>().size(), 0);
}

// A missing title is left out for an image notebook, while a given title is kept.
TEST_F(NotebookCardTest, TitleIsLeftOutForUntitledImageNotebooks)
{
    EXPECT_FALSE(resolve(cardParams(cardNotebook(1, std::nullopt), { imageSource(1) })).title);
    EXPECT_EQ(resolve(cardParams(cardNotebook(1, QString("Trip")), { imageSource(1) })).title, "Trip");
    // The time text is the notebook's update time, 9:00 on the clock's own day.
    EXPECT_EQ(resolve(cardParams(cardNotebook(1, QString("Trip")), {})).timeText,
        WDateTimeExtension::displayText(WDateTime::local(2026, 3, 10, 9)->toQDateTime()));
}

// Resolves the menu for a local notebook, a pinned one, a running recorder and selection mode, in
// that order.
TEST_F(NotebookCardTest, MenusFollowLocalnessRecorderAndSelectionMode)
{
    NotebookModel local = cardNotebook(-5);
    local.is_local = true;
    NotebookServices::NotebookCardParams params = cardParams(local, {});
    NotebookCardValues values = resolve(params);
    EXPECT_EQ(values.pin, NotebookCardValues::PinKind::clear);
    // A local notebook can only be selected or deleted; pinning, renaming and moving are not
    // offered. Its pin clears it instead of starring it.
    EXPECT_EQ(ids(values.menu), QStringList({ "select", "delete" }));

    NotebookModel pinned = cardNotebook(2);
    pinned.stat = -7;
    params = cardParams(pinned, {});
    values = resolve(params);
    EXPECT_EQ(ids(values.menu), QStringList({ "select", "toggle", "edit", "folder", "delete" }));
    // Item 1 is "toggle", which shows the crossed star because the notebook is already pinned.
    EXPECT_EQ(values.menu[1].sfSymbol, "star.slash");
    EXPECT_EQ(values.menu[2].title, wTr(Msg::commonRename));
    EXPECT_TRUE(values.menu[4].destructive);
    EXPECT_TRUE(values.pinned);

    // While the recorder runs "select" goes away and the other items keep their order.
    params.recorderStopped = false;
    EXPECT_EQ(ids(resolve(params).menu), QStringList({ "toggle", "edit", "folder", "delete" }));
    // Set back first, so the empty menu below is due to selection mode alone.
    params.recorderStopped = true;
    params.selectionMode = true;
    EXPECT_TRUE(resolve(params).menu.isEmpty());
    TNotebookCard card(params);
    // In selection mode the card makes a check circle and has no context menu.
    EXPECT_EQ(card.contextMenu(), nullptr);
    EXPECT_NE(card.checkCircle(), nullptr);
}

// Checks that menus are cached by stat and localness, by comparing the addresses of the lists
// handed out.
TEST_F(NotebookCardTest, OneMenuListPerStatAndLocalness)
{
    // The cache lives for the run: a stat no earlier run of this test used.
    static qint64 fresh = 12345;
    // Raised on each repetition within one process, so the key is new to the cache and the size
    // checks below hold.
    ++fresh;
    NotebookModel a = cardNotebook(10);
    a.stat = fresh;
    NotebookModel b = cardNotebook(11, QString("Other"));
    b.stat = fresh;
    const int before = NotebookCardValues::menuCacheSize();
    const QList<WContextMenuItemV2>& first = NotebookCardValues::cachedMenuItems(a);
    // The two notebooks differ in id and title and still share one list, so neither may influence
    // the menu items.
    EXPECT_EQ(&first, &NotebookCardValues::cachedMenuItems(b));
    // Two lookups, one new entry.
    EXPECT_EQ(NotebookCardValues::menuCacheSize(), before + 1);
    // Changing only the localness leads to another key and so to another list.
    b.is_local = true;
    EXPECT_NE(&first, &NotebookCardValues::cachedMenuItems(b));
    EXPECT_EQ(NotebookCardValues::menuCacheSize(), before + 2);
    NotebookModel missing = cardNotebook(12);
    missing.stat.reset();
    // A missing stat has a key of its own, "null", and does not share one with stat 0.
    EXPECT_EQ(NotebookCardValues::menuCacheKey(missing), "snull_lfalse");
    EXPECT_EQ(NotebookCardValues::menuCacheKey(b), QStringLiteral("s%1_ltrue").arg(fresh));
}

// Drives three cards with the same callbacks and compares the totals at the end: outside selection
// mode, selected, and not selected.
TEST_F(NotebookCardTest, CallbacksRunByTheirIds)
{
    QStringList actions;
    int taps = 0;
    int deselects = 0;
    NotebookModel local = cardNotebook(-5);
    local.is_local = true;
    NotebookServices::NotebookCardParams params = cardParams(local, { cardSource("text2", "hello") });
    params.onAction = [&](const QString& id) { actions.append(id); };
    params.onTap = [&] { ++taps; };
    params.onCancelSelection = [&] { ++deselects; };
    {
        TNotebookCard card(params);
        card.resize(360, 200);
        showOffscreen(&card);
        // The panel takes the clicks, so the pin's centre is converted from card to panel
        // coordinates.
        tap(card.panel(), card.panel()->mapFrom(&card, card.pinRect().center()));
        // A point away from the pin, which opens the notebook and accounts for the only tap.
        tap(card.panel(), QPoint(200, 150));
        QMenu* menu = card.contextMenu()->buildMenu();
        // The first item is "select", as a local notebook's menu is "select" and "delete".
        menu->actions().at(0)->trigger();
        // Lets a queued action run while the card still exists.
        QApplication::processEvents();
    }
    params.selectionMode = true;
    params.selected = true;
    {
        TNotebookCard card(params);
        card.resize(400, 200);
        showOffscreen(&card);
        // The circle of a selected card cancels the selection and does not report an action.
        tap(card.checkCircle());
    }
    params.selected = false;
    {
        TNotebookCard card(params);
        card.resize(400, 200);
        showOffscreen(&card);
        // On a card that is not selected the same circle reports "select".
        tap(card.checkCircle());
    }
    // "delete" comes from the pin, the first "select" from the menu and the second from the
    // circle.
    EXPECT_EQ(actions, QStringList({ "delete", "select", "select" }));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(deselects, 1);
}

// Takes a picture of the card for each kind of body, plus the two states of selection mode.
TEST_F(NotebookCardTest, SnapshotsOfEveryBody)
{
    SourceModel video = cardSource("youtube2");
    video.payload = SourceModel::Payload {};
    video.payload->thumbnail_url = QStringLiteral("images/nb_recorder_banner_2.png");
    const QString longText = "# Quarterly review\nThe team went through the **roadmap**, the hiring plan and the "
                             "budget for the next quarter, then agreed on the launch date for the mobile app.";
    const NotebookModel local = localNotebook(-4, "Kept on this device");
    const NotebookModel pinned = pinnedNotebook(3, "Pinned: product launch");
    struct Shot {
        const char* name;
        NotebookServices::NotebookCardParams params;
    };
    // The names become part of the snapshot names, so renaming one here detaches it from its
    // stored picture.
    QList<Shot> shots {
        { "banner", cardParams(cardNotebook(NotebookCardValues::kBannerId, QString("Korvale recorder")), {}) },
        { "pictures", cardParams(cardNotebook(1, QString("Site visit")),
                          { imageSource(1), imageSource(1), video, pdfFile(), imageSource(1), imageSource(1) }) },
        { "two_texts", cardParams(cardNotebook(1), { cardSource("text2", longText), cardSource("text2", "b") }) },
        { "no_source", cardParams(pinned, {}) },
        { "transcribing", cardParams(cardNotebook(1, QString("Interview")), { audioSource("uploaded_audio2", "loading") }) },
        { "pdf", cardParams(cardNotebook(1, QString("Contract")), { pdfFile() }) },
        { "no_transcript", cardParams(cardNotebook(1, QString("Voice memo")), { audioSource("uploaded_audio2", "success") }) },
        { "failed", cardParams(cardNotebook(1, QString("Lecture")), { audioSource("uploaded_audio2", "error", QString("The file has no sound.")) }) },
        { "recorded_empty", cardParams(local, { audioSource("audio2", std::nullopt) }) },
        { "text_search", cardParams(cardNotebook(1, QString("Quarterly review with the whole product team")),
                             { cardSource("text2", longText) }, "launch") },
        { "image_untitled", cardParams(cardNotebook(1, std::nullopt), { imageSource(3) }) },
        { "video_search", cardParams(cardNotebook(1, QString("Review")), { videoWithDetails() }, "budget") },
    };
    // The same parameters are added twice; append() copies them, so turning `selected` off
    // afterwards does not touch the first shot.
    NotebookServices::NotebookCardParams selecting = cardParams(cardNotebook(1), { cardSource("text2", longText) });
    selecting.selectionMode = true;
    selecting.selected = true;
    shots.append({ "selected", selecting });
    selecting.selected = false;
    shots.append({ "selecting", selecting });
    for (const Shot& shot : shots) {
        snapshotBoth(QStringLiteral("notebook_card_") + shot.name,
            [&] {
                // Built inside the lambda so that each call gets a fresh widget. The margins leave
                // the card 380 - 32 = 348 wide.
                auto* box = new QWidget;
                auto* layout = new QVBoxLayout(box);
                layout->setContentsMargins(16, 16, 16, 16);
                layout->addWidget(new TNotebookCard(shot.params));
                // Takes up the height that is left, so the card keeps its own and is not
                // stretched.
                layout->addStretch(1);
                return box;
            },
            QSize(380, 260));
    }
}

namespace {

// The views inside `card`, the menu's host (made on a secondary click) left out.
QList<QWidget*> cardViews(const TNotebookCard& card)
{
    QList<QWidget*> views = card.findChildren<QWidget*>();
    // The menu's host is a child of the card once it exists and would otherwise count as one of
    // its views.
    views.removeIf([](QWidget* view) { return qobject_cast<WContextMenu*>(view) != nullptr; });
    return views;
}

} // namespace

// Checks that an ordinary card consists of a single painted view, and that only pictures, a PDF
// cover or a spinner bring further ones. This keeps long lists of cards light on widgets.
TEST_F(NotebookCardTest, TheCommonCardIsOnePaintedPanelAndRareBodiesKeepTheirViews)
{
    const NotebookModel local = localNotebook(-4, "Kept on this device");
    const NotebookModel pinned = pinnedNotebook(3, "Pinned: product launch");
    struct Case {
        const char* name;
        NotebookServices::NotebookCardParams params;
        bool painted; // only the panel
    };
    // The last entry is used by its index, 6, after the loop, so new cases belong before it only
    // if that index is changed too.
    const QList<Case> cases {
        { "text", cardParams(cardNotebook(1), { cardSource("text2", "Plain notes") }, "notes"), true },
        { "pinned without source", cardParams(pinned, {}), true },
        { "local with the delete pin", cardParams(local, { audioSource("audio2", std::nullopt) }), true },
        { "failed upload", cardParams(cardNotebook(1), { audioSource("uploaded_audio2", "error", QString("no sound")) }), true },
        { "pictures", cardParams(cardNotebook(1), { imageSource(3) }), false },
        { "pdf", cardParams(cardNotebook(1), { pdfFile() }), false },
        { "spinner", cardParams(cardNotebook(1), { audioSource("uploaded_audio2", "loading") }), false },
    };
    for (const Case& c : cases) {
        TNotebookCard card(c.params);
        showCard(card, 360);
        const QList<QWidget*> views = cardViews(card);
        if (c.painted) {
            // Compares the list itself, so the only view must be the panel and not just any single
            // child.
            EXPECT_EQ(views, QList<QWidget*> { card.panel() }) << c.name;
        } else {
            EXPECT_GT(views.size(), 1) << c.name;
        }
        // Holds for both kinds: the panel fills the card even when other views lie on it.
        EXPECT_EQ(card.panel()->geometry(), card.rect()) << c.name;
    }
    // The spinner is the pin's own view, where the pin lies.
    TNotebookCard spinning(cases[6].params);
    showCard(spinning, 360);
    const QWidget* pin = spinning.findChild<QWidget*>(QStringLiteral("pin"));
    ASSERT_NE(pin, nullptr);
    // Converted to card coordinates, because the pin may sit in a parent other than the card.
    EXPECT_EQ(QRect(pin->mapTo(&spinning, QPoint(0, 0)), pin->size()), spinning.pinRect());
}

// Presses, drags and releases on and beside the pin for the three pins that can be tapped. The
// counters run on through a case, so each check builds on the steps before it.
TEST_F(NotebookCardTest, ATapOnThePinActsWithItsPressedLookAndATapElsewhereOpens)
{
    struct Case {
        const char* name;
        NotebookModel notebook;
        QString action;
    };
    // Both stars report "toggle", whatever the state, and the clear pin of a local notebook
    // reports "delete".
    const QList<Case> cases { { "star", cardNotebook(1), "toggle" }, { "filled star", pinnedNotebook(2, "Pinned"), "toggle" },
        { "clear", localNotebook(-5, "Local"), "delete" } };
    for (const Case& c : cases) {
        QStringList actions;
        int taps = 0;
        NotebookServices::NotebookCardParams params = cardParams(c.notebook, { cardSource("text2", "hello") });
        params.onAction = [&](const QString& id) { actions.append(id); };
        params.onTap = [&] { ++taps; };
        TNotebookCard card(params);
        showCard(card, 360);
        auto* panel = qobject_cast<WContainer*>(card.panel());
        // The pressed state can only be read from a WContainer, so the test stops here if the
        // panel is anything else.
        ASSERT_NE(panel, nullptr);
        // QRect::right() is the last column inside the rectangle, which explains the extra 1 taken
        // off the width below.
        const QRect pin = card.pinRect();
        // The pin sits at the top row's end, inside the padding.
        EXPECT_EQ(pin.right(), card.width() - 1 - int(std::lround(16_w))) << c.name;
        EXPECT_GE(pin.top(), int(std::lround(16_h))) << c.name;
        const QPoint onPin = panel->mapFrom(&card, pin.center());

        // Held on the pin: the pin fades, the card does not; slid off and let go, nothing happens.
        QTest::mousePress(panel, Qt::LeftButton, {}, onPin);
        // The pin's pressed look and the panel's exclude each other, so the two are always checked
        // together.
        EXPECT_TRUE(card.pinPressed()) << c.name;
        EXPECT_FALSE(panel->isPressed()) << c.name;
        // Built by hand to say that the left button is still held: a move has no button of its
        // own, only the set of those held down.
        QMouseEvent away(QEvent::MouseMove, QPointF(onPin + QPoint(0, 40)), panel->mapToGlobal(QPointF(onPin + QPoint(0, 40))),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &away);
        // 40 pixels down is off the pin, and leaving it drops the pressed look before the release.
        EXPECT_FALSE(card.pinPressed()) << c.name;
        // Released where the pointer went. The press began on the pin, so this must not count as a
        // tap on the card either.
        QTest::mouseRelease(panel, Qt::LeftButton, {}, onPin + QPoint(0, 40));
        QApplication::processEvents();
        EXPECT_TRUE(actions.isEmpty()) << c.name;
        EXPECT_EQ(taps, 0) << c.name;

        // A tap on the pin acts; one just beside it, on the card, opens.
        tap(panel, onPin);
        EXPECT_EQ(actions, QStringList { c.action }) << c.name;
        EXPECT_EQ(taps, 0) << c.name;
        EXPECT_FALSE(card.pinPressed()) << c.name;
        // Two pixels left of and below the pin's corner, just outside its rectangle, which also
        // shows that the pin's area does not reach beyond pinRect().
        tap(panel, panel->mapFrom(&card, pin.bottomLeft() + QPoint(-2, 2)));
        EXPECT_EQ(taps, 1) << c.name;
        // Held elsewhere the whole card fades, as a tappable surface does.
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(20, panel->height() - 10));
        EXPECT_TRUE(panel->isPressed()) << c.name;
        EXPECT_FALSE(card.pinPressed()) << c.name;
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(20, panel->height() - 10));
        QApplication::processEvents();
        // The second tap is the press and release away from the pin; the action count stays at the
        // one from the pin.
        EXPECT_EQ(taps, 2) << c.name;
        EXPECT_EQ(actions.size(), 1) << c.name;
    }
}

// A card that is transcribing has a pin without an action. A click there must open the notebook,
// whether it reaches the spinner's view or the panel beneath.
TEST_F(NotebookCardTest, TheSpinnerPinTakesNoTapOfItsOwn)
{
    int taps = 0;
    QStringList actions;
    NotebookServices::NotebookCardParams params = cardParams(cardNotebook(1), { audioSource("uploaded_audio2", "loading") });
    params.onAction = [&](const QString& id) { actions.append(id); };
    params.onTap = [&] { ++taps; };
    TNotebookCard card(params);
    showCard(card, 360);
    QWidget* pin = card.findChild<QWidget*>(QStringLiteral("pin"));
    ASSERT_NE(pin, nullptr);
    // The spinner lets the tap through to the card, which opens.
    tap(pin);
    // Checked after the click on the spinner itself; the next one goes straight to the panel at
    // the same place.
    EXPECT_TRUE(actions.isEmpty());
    EXPECT_EQ(taps, 1);
    tap(card.panel(), card.panel()->mapFrom(&card, card.pinRect().center()));
    EXPECT_TRUE(actions.isEmpty());
    // Both ways led to the card's own tap and none to an action.
    EXPECT_EQ(taps, 2);
}

// Opens the menu by mouse and by keyboard on a fresh card each, then checks that selection mode
// leaves the event alone.
TEST_F(NotebookCardTest, TheContextMenuOpensOnASecondaryClickOrTheMenuKeyOutsideSelectionMode)
{
    QStringList actions;
    NotebookServices::NotebookCardParams params = cardParams(cardNotebook(1), { cardSource("text2", "hello") });
    params.onAction = [&](const QString& id) { actions.append(id); };
    for (const QContextMenuEvent::Reason reason : { QContextMenuEvent::Mouse, QContextMenuEvent::Keyboard }) {
        TNotebookCard card(params);
        showCard(card, 360);
        // Before the first request there is no menu host, as only the panel exists. The card makes
        // the host on demand.
        EXPECT_EQ(cardViews(card), QList<QWidget*> { card.panel() });
        const QPoint at = card.rect().center();
        // Sent to the card itself, with the position given both in card and in screen coordinates.
        QContextMenuEvent event(reason, at, card.mapToGlobal(at));
        QApplication::sendEvent(&card, &event);
        // Accepting keeps the event from travelling on to the widgets around the card.
        EXPECT_TRUE(event.isAccepted());
        ASSERT_NE(card.contextMenu(), nullptr);
        QMenu* menu = card.contextMenu()->openMenu();
        // The menu must be open at this point, since openMenu() is what gives access to it.
        ASSERT_NE(menu, nullptr) << reason;
        QStringList titles;
        for (QAction* action : menu->actions())
            titles.append(action->text());
        EXPECT_EQ(titles.size(), card.values().menu.size());
        // Item 1 is "toggle", behind "select", for a synced notebook while the recorder is
        // stopped.
        menu->actions().at(1)->trigger();
        QApplication::processEvents();
        // Closed before the card goes out of scope at the end of the round.
        menu->close();
        // The menu's host never shows over the card.
        EXPECT_FALSE(card.contextMenu()->isVisible());
    }
    // One "toggle" for each of the two ways to open the menu.
    EXPECT_EQ(actions, QStringList({ "toggle", "toggle" }));

    params.selectionMode = true;
    TNotebookCard selecting(params);
    showCard(selecting, 400);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(100, 20), selecting.mapToGlobal(QPoint(100, 20)));
    QApplication::sendEvent(&selecting, &event);
    // An event left unaccepted is passed on by Qt to the parent widget, which can then show a menu
    // of its own.
    EXPECT_FALSE(event.isAccepted()) << "no menu in selection mode: the click goes on to the library";
    EXPECT_EQ(selecting.contextMenu(), nullptr);
}

// Compares the height a card asks for with what it really paints, by looking for the lowest pixel
// that differs from the background. This guards against the measuring and the painting drifting
// apart.
TEST_F(NotebookCardTest, HeightForWidthIsThePaintedLayoutsHeight)
{
    const QString longText = "The team went through the roadmap, the hiring plan and the budget for the next "
                             "quarter, then agreed on the launch date for the mobile app and the web site.";
    NotebookServices::NotebookCardParams red = cardParams(cardNotebook(1, QString("Lecture")),
        { audioSource("uploaded_audio2", "error", QString("The file has no sound.")) });
    struct Case {
        const char* name;
        NotebookServices::NotebookCardParams params;
        int titleLines;
    };
    // The cases cover two, one and no title lines, as well as bodies that are missing, red or
    // narrowed by the selection circle. imageSource(0) has an empty picture list and so
    // contributes text instead of pictures.
    const QList<Case> cases {
        { "long title and text", cardParams(cardNotebook(1, QString("Quarterly review with the whole product team, the board and the advisers of the spring launch")),
                                     { cardSource("text2", longText) }, "review"), 2 },
        { "short title, no body", cardParams(cardNotebook(1, QString("Trip")), {}), 1 },
        { "no title", cardParams(cardNotebook(1, std::nullopt), { imageSource(0) }), 0 },
        { "red body", red, 1 },
        { "selection mode", [&] {
              // The lambda is called on the spot, because selection mode has to be set after
              // cardParams() has built the parameters.
              NotebookServices::NotebookCardParams selecting = cardParams(cardNotebook(1), { cardSource("text2", longText) });
              selecting.selectionMode = true;
              return selecting;
          }(), 1 },
    };
    // The card's own background, against which the scan looks for painted content.
    const QColor fill = wPaintColor(myColorTheme().neutral9);
    for (const Case& c : cases) {
        // Narrow, medium and wide, so that the same text wraps into different numbers of lines.
        for (const int width : { 220, 300, 420 }) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            TNotebookCard card(c.params);
            // Asked before the card has a size, and again below once it is shown taller, so the
            // answer may depend only on the width passed in.
            const int height = card.heightForWidth(width);
            // Drawn taller than it asks: the content ends where the measure says.
            card.resize(width, height + 40);
            showOffscreen(&card);
            EXPECT_EQ(card.heightForWidth(width), height);
            EXPECT_EQ(card.titleLines().size(), c.titleLines);
            // Pixel rows are compared with widget heights below, which holds at a device pixel
            // ratio of 1.
            const QImage picture = card.panel()->grab().toImage();
            // The scan leaves out the side padding, so the card's edges and corners are not taken
            // for content.
            const int padding = int(std::lround(16_w));
            // Stays at -1 if nothing is painted, which then fails the lower bound below. The
            // threshold of 24 passes over faint differences from the fill.
            int lowest = -1;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = padding; x < picture.width() - padding; ++x)
                    if (testsupport::channelDistance(picture.pixelColor(x, y), fill) > 24)
                        lowest = y;
            // The measured height includes the bottom padding, so the content has to end that much
            // higher.
            const int contentBottom = height - int(std::lround(16_h));
            // Both limits are needed: content beyond this line means that the measure is too
            // small, and content ending far above it means that it is too large.
            EXPECT_LT(lowest, contentBottom);
            // The last line's glyphs reach within a line's descent of the measured bottom.
            EXPECT_GT(lowest, contentBottom - 10);
        }
    }
    // The title's lines as drawn: two at most, the second cut with an ellipsis.
    TNotebookCard card(cases[0].params);
    // At 260 the long title needs more than two lines, so the cut has to happen.
    showCard(card, 260);
    EXPECT_EQ(card.titleLines().size(), 2);
    // 0x2026 is the single ellipsis character, not the three dots that the search windows put in
    // front.
    EXPECT_TRUE(card.titleLines().last().endsWith(QChar(0x2026))) << card.titleLines().join('|').toStdString();
    EXPECT_FALSE(card.bodyLines().isEmpty());
    // The time fits on one line even at this width and is drawn as resolved.
    EXPECT_EQ(card.timeLines(), QStringList { card.values().timeText });
}
