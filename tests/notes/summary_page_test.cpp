/*
 * Drives SummaryPage offscreen through streaming, stopping, stored notes, citation previews,
 * regeneration, translation, theme changes and snapshots. The fixture's server plays scripted
 * streams, and each script is queued before the page or action that opens its stream. Results are
 * read from three sides: the page's state and text, the requests the server recorded, and the
 * notes held by the local provider. Page updates arrive through the event loop, so most checks
 * first poll with waitUntil and only then compare. Time-dependent steps advance WUiClock by hand
 * instead of sleeping.
 */
#include "kit/kit_message_keys.h"
#include "note_generation_fixture.h"
#include "shell/sub_page_alignment.h"
#include <QScrollArea>
#include <QScrollBar>

#include "export/view/my_markdown.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/w_i18n.h"
#include "notes/pages/clip_summary_sheet.h"
#include "notes/pages/summary_page.h"
#include "support/offscreen.h"
#include "support/snapshot.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/sheets/option_sheets.h"

#include <QPointer>
#include <QTest>

using namespace notegentest;

namespace {

// Theme storage that holds nothing: a load finds no text and a save is dropped, so a mode chosen
// in one test cannot reach another through storage.
class SummaryPageModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

// Adds seeding of finished notes and polling helpers to the generation fixture. The helpers return
// the result of their wait, so callers wrap them in ASSERT_TRUE to end the test when the state
// never comes.
class SummaryPageTest : public NoteGenerationFixture {
protected:
    // A finished meeting note of notebook 100, stored locally and on the server.
    NoteModel seedFinished(qint64 id, const QString& text, const QList<Citation>& citations = {})
    {
        NoteModel note = newMeetingNote();
        note.id = id;
        // The key is a fixed millisecond base plus the id, so seeds with different ids have
        // different keys: id 801 gives 1'700'000'000'801.
        note.key = 1'700'000'000'000 + id;
        // A constant time, which lets the regenerate test check that a new text leaves it as it
        // was.
        note.updated_time = WDateTime::fromMillisecondsSinceEpoch(1'700'000'000'000);
        Output output;
        output.answer = text;
        output.citations = citations;
        output.language = QStringLiteral("en-US");
        // The output goes into the note before either copy is made, so the server's record and the
        // local note start with the same text, citations and language.
        NME::setLazyData(note, output);
        server.addRecord(QStringLiteral("zub_notes"), NME::toRequest(note));
        // Hands back the note as the provider returns it, and the tests go on with that one.
        return await(provider->addToLocal(note));
    }
    static bool shows(SummaryPage& page, const QString& state)
    {
        return waitUntil([&] { return page.contentState() == state; });
    }
    static QString markdownText(SummaryPage& page) { return markdownOf(&page)->text(); }
    // The text is rendered and the page's layouts have given the view its whole height.
    static bool textLaidOut(SummaryPage& page)
    {
        return waitUntil([&] {
            page.update();
            // Fetched again on each poll, because a theme change deletes the view and builds
            // another.
            QWidget* view = page.markdownView();
            // A height equal to heightForWidth means the layout has settled. The check above zero
            // is needed since a view that has no height yet could otherwise match a zero result.
            return !markdownOf(&page)->updatePending() && view->height() > 0
                && view->height() == view->heightForWidth(view->width());
        });
    }
};

// Builds markdown of exactly `size` characters. The loop overshoots and the cut brings it back:
// for 3000, the 14 characters of heading and 59 sentences of 51 make 3023, of which 3000 stay. The
// scroll bar test depends on this, as its two sizes are one character apart.
QString longText(int size)
{
    QString text = QStringLiteral("## Decisions\n\n");
    while (text.size() < size)
        text += QStringLiteral("The team agreed to ship the launch plan on Monday. ");
    return text.left(size);
}

} // namespace

TEST_F(SummaryPageTest, ShowsPendingThenGrowingTextWithACaretThenTheFinishedNote)
{
    // The silence after the second piece leaves the stream unfinished, so the text with its caret
    // stays put until the test stops it.
    script(WsScript().data(QStringLiteral("Hello")).data(QStringLiteral(" brave world")).silence());
    const Json request = meetingRequest();
    SummaryPage page(newMeetingNote(), &request);
    testsupport::showOffscreen(&page, QSize(480, 640));
    // Read without a wait: the page has to be in this state from the start, before a piece of text
    // is shown.
    EXPECT_EQ(page.contentState(), QStringLiteral("loading"));
    // The lookup is by object name, and a null result means the button is not there at all, which
    // is stricter than hidden.
    EXPECT_EQ(page.actions()->findChild<QWidget*>(QStringLiteral("regenerate")), nullptr);

    // The bar at the end is the caret. It is part of the view's text while the stream runs, so
    // comparisons during a stream have to include it.
    ASSERT_TRUE(waitUntil([&] { return markdownText(page) == QStringLiteral("Hello brave world|"); }));
    EXPECT_EQ(page.contentState(), QStringLiteral("text"));
    EXPECT_EQ(page.actions()->findChild<QWidget*>(QStringLiteral("regenerate")), nullptr);
    // Stopping after text has arrived keeps that text as the note. The next wait expects the same
    // words with only the caret gone.
    page.generation()->stopByUser();
    ASSERT_TRUE(waitUntil([&] { return markdownText(page) == QStringLiteral("Hello brave world"); }));
    // Waited for separately, so the test does not require the actions to appear in the same step
    // as the caret's removal.
    ASSERT_TRUE(waitUntil([&] { return page.actions()->findChild<QWidget*>(QStringLiteral("regenerate")) != nullptr; }));
    EXPECT_NE(page.actions()->findChild<QWidget*>(QStringLiteral("translate")), nullptr);
    EXPECT_FALSE(page.stopControl()->isVisible());
    // The stopped text is saved once. The wait is for the announced note, which comes after the
    // server's answer: a test ending when the server has only read the POST closes the connection
    // under a call that then repeats itself against the next test's server.
    ASSERT_TRUE(waitUntil([&] { return added.size() == 1; }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_notes"), QStringLiteral("POST")), 1);
    EXPECT_EQ(answerOf(added.first()), QStringLiteral("Hello brave world"));
}

TEST_F(SummaryPageTest, TheStopControlShowsAfterOneSecondAndCancelsBeforeText)
{
    // The stream opens and never sends a piece, so the page has no text to keep when it is
    // stopped.
    script(WsScript().silence());
    const Json request = meetingRequest();
    // Declared outside the page's block so that it can still be asked after the page is destroyed.
    // A QPointer turns null by itself when its object is deleted.
    QPointer<SummaryGeneration> generation;
    {
        SummaryPage page(newMeetingNote(), &request);
        testsupport::showOffscreen(&page, QSize(480, 640));
        generation = page.generation();
        // The request has to be under way before the clock moves, so that the second counted below
        // falls within the generation's wait for text.
        ASSERT_TRUE(requestArrived());
        EXPECT_FALSE(page.stopControl()->isVisible());
        // Moves the test clock by 1000 ms; no real second passes. The line before shows that the
        // control was still hidden until then.
        WUiClock::instance().advance(1000);
        ASSERT_TRUE(waitUntil([&] { return page.stopControl()->isVisible(); }));
        // One click: a Stop that comes before the stream can be cancelled still takes effect.
        QTest::mouseClick(page.stopControl(), Qt::LeftButton);
        // With no text received, a stop ends in the error state carrying the cancelled message,
        // unlike the stop in the test above, which leaves a finished text.
        ASSERT_TRUE(shows(page, QStringLiteral("error")));
        EXPECT_EQ(page.generation()->currentItem().error_message, wTr(Msg::commonCancelled));
        EXPECT_FALSE(page.stopControl()->isVisible());
    }
    // The closed page's generation goes only once its close is handled and any save is through,
    // so a save of the cancelled stream would have reached the server by then.
    ASSERT_TRUE(pageGone(generation));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_notes"), QStringLiteral("POST")), 0);
    EXPECT_TRUE(added.isEmpty());
}

TEST_F(SummaryPageTest, AStoredNoteFollowsTheStoreAndHasAScrollBarOnlyPast3000Characters)
{
    // The two sizes sit on either side of the limit: 3000 characters still go without a bar, 3001
    // get one.
    for (const auto& [size, bar] : { std::pair { 3000, false }, std::pair { 3001, true } }) {
        // The ids become 3700 and 3701, so the two notes do not overwrite each other in the store
        // or on the server.
        NoteModel note = seedFinished(700 + size, longText(size));
        SummaryPage page(note);
        testsupport::showOffscreen(&page, QSize(480, 640));
        EXPECT_EQ(page.contentState(), QStringLiteral("text"));
        EXPECT_EQ(page.hasScrollBar(), bar) << size;
        // A stored note is not being streamed, so its text must not end in the caret.
        EXPECT_FALSE(markdownText(page).endsWith(QLatin1Char('|')));
    }
    // An edit made elsewhere shows without reopening.
    NoteModel note = seedFinished(801, QStringLiteral("Before"));
    SummaryPage page(note);
    testsupport::showOffscreen(&page, QSize(480, 640));
    NME::setLazyContent(note, QStringLiteral("After an edit elsewhere"));
    // Only the provider is told about the edit. The page was given the note earlier and is not
    // called here, so the new text can reach it only by way of the store.
    provider->updateLocal(note);
    ASSERT_TRUE(waitUntil([&] { return markdownText(page) == QStringLiteral("After an edit elsewhere"); }));
}

TEST_F(SummaryPageTest, CitationPreviewsReadTheCitedSourceAndItsTranscriptSpans)
{
    // A second source in notebook 100, next to the fixture's source 200, so the cases can tell the
    // cited source from the notebook's first one.
    SourceModel audio;
    audio.id = 201;
    audio.nid = 100;
    audio.type = QStringLiteral("audio");
    QList<AudioTranscript> segments;
    // Segment starts are whole seconds, while the citations below give milliseconds. The first
    // segment covers seconds 0 to 4 and the last one starts at second 5.
    for (const auto& [start, text] : { std::pair { 0, "Opening words" }, std::pair { 5, "The closing line" } }) {
        AudioTranscript segment;
        segment.start = start;
        segment.content = QString::fromUtf8(text);
        segments << segment;
    }
    // The segments are attached before the source is stored, so that the stored copy a preview
    // reads has them.
    SourceTraits::setLazyAudioTranscripts(audio, segments);
    await(sources->addToLocal(audio));

    struct Case {
        std::optional<qint64> sourceId;
        qint64 startMs;
        QString expected;
    };
    // Taken from the service instead of being written out, so the expected text follows however
    // the service joins the segments.
    const QString script = Services::get<SourceServices>().lazyScript(audio);
    // Times count by the whole second: 4999 ms is second 4 and still in the first segment, 5999 ms
    // is second 5 and gives the last one, and 6000 ms is second 6, where no segment is left.
    const QList<Case> cases = {
        { 201, 0, QStringLiteral("Opening words") },
        { 201, 4999, QStringLiteral("Opening words") },
        { 201, 5999, QStringLiteral("The closing line") },
        // Past the last segment's second: the source's script.
        { 201, 6000, script },
        // The cited source, not the notebook's first one (201 sorts before 200).
        { 200, 0, QStringLiteral("We agreed on the launch plan.") },
        // An unknown source: the first one.
        { 999, 0, QStringLiteral("Opening words") },
    };
    for (const Case& c : cases) {
        Citation citation;
        citation.source_id = c.sourceId;
        citation.start = c.startMs;
        // The preview is a static call and needs no page. The streamed id and time name the
        // failing case, since the cases share this one line.
        EXPECT_EQ(SummaryPage::citationPreview(citation), c.expected) << c.sourceId.value_or(0) << " " << c.startMs;
    }
}

TEST_F(SummaryPageTest, RegenerateStreamsAgainAndSendsOnlyTheNewContent)
{
    NoteModel note = seedFinished(901, QStringLiteral("Old minutes"));
    SummaryPage page(note);
    testsupport::showOffscreen(&page, QSize(480, 640));
    // Queued only now, after the page is shown: a finished note opens without streaming, and the
    // action below is what uses the script.
    script(WsScript().data(QStringLiteral("Fresh minutes")).done());
    await(page.handleAction(QStringLiteral("regenerate"), page.displayedNote()));
    // The requests are read back below, so the PUT has to be recorded first.
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/zub_notes/901"), QStringLiteral("PUT")) == 1; }));
    const Json sent = server.last(QStringLiteral("/ws/zub_summary")).json;
    EXPECT_EQ(sent.value("v", 0), 3);
    EXPECT_EQ(sent.value("regenerate", false), true);
    EXPECT_EQ(sent.value("type", ""), "meeting");
    // The request names source 200 of the fixture's notebook, although the page was opened from a
    // stored note and not from a request.
    EXPECT_EQ(sent.value("sources", Json()), Json::array({ 200 }));
    const Json put = server.last(QStringLiteral("/rest/zub_notes/901"), QStringLiteral("PUT")).json;
    QStringList keys;
    for (const auto& item : put.items())
        keys << QString::fromStdString(item.key());
    // These five keys travel with the request and are not note fields. Once they are gone, only id
    // and content may remain, so a regeneration cannot overwrite the title or another field on the
    // server. The comparison is also one of order: id comes first.
    keys.removeAll(QStringLiteral("app"));
    keys.removeAll(QStringLiteral("_v"));
    keys.removeAll(QStringLiteral("_l"));
    keys.removeAll(QStringLiteral("_a"));
    keys.removeAll(QStringLiteral("login_id"));
    EXPECT_EQ(keys, (QStringList { QStringLiteral("id"), QStringLiteral("content") }));
    NoteModel stored = *provider->getItemByKey(NoteProvider::storeKey(note));
    EXPECT_EQ(answerOf(stored), QStringLiteral("Fresh minutes"));
    // A new text in an existing note does not count as a change of its time.
    EXPECT_EQ(stored.updated_time, note.updated_time);
    // The note is rewritten in place, so no new note is announced.
    EXPECT_EQ(added.size(), 0);
}

TEST_F(SummaryPageTest, ANoteWithoutTypeAndWithCitationsRegeneratesInOnePiece)
{
    Citation citation;
    citation.source_id = 200;
    NoteModel note = seedFinished(902, QStringLiteral("Chat answer"), { citation });
    // With stat 0 and a citation, regeneration goes to the chat endpoint and not to the summary
    // stream, as the two request counts below show.
    note.stat = 0;
    note.title = QStringLiteral("What did we decide?");
    // Stored again, because the seed was saved before stat and title were set.
    note = await(provider->addToLocal(note));
    SummaryPage page(note);
    testsupport::showOffscreen(&page, QSize(480, 640));
    // Awaited to its end, so the POST count can be checked right after it without polling.
    await(page.handleRegenerate(page.displayedNote()));
    ASSERT_EQ(server.count(QStringLiteral("/rest/zub_chat"), QStringLiteral("POST")), 1);
    const Json sent = server.last(QStringLiteral("/rest/zub_chat"), QStringLiteral("POST")).json;
    EXPECT_EQ(sent.value("v", 0), 2);
    // The note's title serves as the question, both as prompt and as input.
    EXPECT_EQ(sent.value("prompt", ""), "What did we decide?");
    EXPECT_EQ(sent.value("input", ""), "What did we decide?");
    EXPECT_EQ(server.count(QStringLiteral("/ws/zub_summary"), QStringLiteral("WS")), 0);
    NoteModel stored = *provider->getItemByKey(NoteProvider::storeKey(note));
    // No script was queued, so this is the fixture's standard answer to a chat request.
    EXPECT_EQ(answerOf(stored), QStringLiteral("Stand-in answer from the server."));
    // The answer had no citations: the note keeps its own.
    EXPECT_EQ(NME::citations(stored).size(), 1);
}

TEST_F(SummaryPageTest, TranslateStreamsFromTheTranslateEndpointAndRemembersTheLanguage)
{
    NoteModel note = seedFinished(903, QStringLiteral("Minutes in English"));
    SummaryPage page(note);
    testsupport::showOffscreen(&page, QSize(480, 640));
    // The endpoint is named because a script without one goes to the summary stream.
    script(WsScript().data(QStringLiteral("Protokoll")).done(), QStringLiteral("/ws/zub_translate"));
    // Watched and not awaited: the handler needs a choice from the language sheet, which the test
    // can only make once control is back here.
    auto translating = testsupport::watch(page.handleTranslate(page.displayedNote()));
    OptionsSheet* sheet = nullptr;
    // The sheet opens a little later, so the search is repeated until it finds one and leaves it
    // in `sheet`.
    ASSERT_TRUE(waitUntil([&] { return (sheet = navigatorView->findChild<OptionsSheet*>()) != nullptr; }));
    // Preselected from the language seeded in the note's output.
    EXPECT_EQ(sheet->selected(), QStringLiteral("en-US"));
    sheet->select(QStringLiteral("de-DE"));
    // Selecting a row only marks it; the sheet's button hands the choice on.
    QTest::mouseClick(sheet->sheet()->button(), Qt::LeftButton);
    ASSERT_TRUE(requestArrived(1, QStringLiteral("/ws/zub_translate")));
    const Json sent = server.last(QStringLiteral("/ws/zub_translate")).json;
    EXPECT_EQ(sent.value("id", 0), 903);
    EXPECT_EQ(sent.value("content", ""), "Minutes in English");
    EXPECT_EQ(sent.value("language", ""), "de-DE");
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/zub_notes/903"), QStringLiteral("PUT")) == 1; }));
    NoteModel stored = *provider->getItemByKey(NoteProvider::storeKey(note));
    EXPECT_EQ(answerOf(stored), QStringLiteral("Protokoll"));
    // The stored output must carry the new language too, since the sheet preselects from it the
    // next time.
    EXPECT_EQ(NME::lazyData(stored).language, QStringLiteral("de-DE"));
    EXPECT_EQ(WStorageUtils::getString(QStringLiteral("sp_last_trans_lang")), QStringLiteral("de-DE"));
}

TEST_F(SummaryPageTest, Snapshots)
{
    // Two citations of the same source, one without a start and one at 1000 ms.
    Citation first;
    first.source_id = 200;
    Citation second;
    second.source_id = 200;
    second.start = 1000;
    // 3400 characters lie past the 3000 limit, so the finished picture is one of a page with a
    // scroll bar.
    NoteModel finished = seedFinished(950, longText(3400), { first, second });
    const Json request = meetingRequest();
    for (const bool dark : { false, true }) {
        // Declared ahead of the pages so that it outlives them: each page is destroyed at the end
        // of its block, the switcher at the end of the pass. The light pass runs without one.
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<SummaryPageModeStore>());
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        {
            script(WsScript().silence());
            SummaryPage page(newMeetingNote(), &request);
            testsupport::showOffscreen(&page, QSize(480, 640));
            testsupport::writeSnapshot(&page, QStringLiteral("summary_page_pending") + suffix, QSize(480, 640));
            // Ends the silent stream before the page goes, so that it does not run on into the
            // next block.
            page.generation()->stopByUser();
        }
        {
            // The hold keeps the piece back until resumeWebSockets is called, which gives the test
            // time to let the Stop control appear first.
            script(WsScript()
                    .hold()
                    .data(QStringLiteral("## Decisions\n\nShip the launch plan on Monday.\n\n- Book the room"))
                    .silence());
            // The server's record spans the blocks and both passes, so the wait below counts from
            // here. Waiting for one request in total could be met by an earlier page's.
            const int exchanges = int(server.requests(QStringLiteral("/ws/zub_summary"), QStringLiteral("WS")).size());
            SummaryPage page(newMeetingNote(), &request);
            testsupport::showOffscreen(&page, QSize(480, 640));
            // The first piece comes after a second: Stop stays.
            ASSERT_TRUE(requestArrived(exchanges + 1));
            WUiClock::instance().advance(1000);
            ASSERT_TRUE(waitUntil([&] { return page.stopControl()->isVisible(); }));
            server.resumeWebSockets();
            ASSERT_TRUE(waitUntil([&] { return markdownText(page).endsWith(QStringLiteral("room|")); }));
            EXPECT_TRUE(page.stopControl()->isVisible());
            // The text can be complete before the view has its full height, and a picture taken
            // then would show a half-finished layout.
            ASSERT_TRUE(textLaidOut(page));
            testsupport::writeSnapshot(&page, QStringLiteral("summary_page_creating") + suffix, QSize(480, 640));
            page.generation()->stopByUser();
            // The page is destroyed at the end of this block, so the request has to be over first.
            ASSERT_TRUE(waitUntil([&] { return !page.generation()->isRequesting(); }));
        }
        {
            SummaryPage page(finished);
            testsupport::showOffscreen(&page, QSize(480, 640));
            ASSERT_TRUE(textLaidOut(page));
            // Scrolled to the end, where the cited sources are.
            for (QScrollArea* area : page.findChildren<QScrollArea*>())
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            testsupport::writeSnapshot(&page, QStringLiteral("summary_page_finished") + suffix, QSize(480, 640));
        }
        {
            script(WsScript().error(-3, QStringLiteral("The server could not make this note.")));
            SummaryPage page(newMeetingNote(), &request);
            testsupport::showOffscreen(&page, QSize(480, 640));
            ASSERT_TRUE(shows(page, QStringLiteral("error")));
            testsupport::writeSnapshot(&page, QStringLiteral("summary_page_error") + suffix, QSize(480, 640));
        }
        {
            // No range is passed in, so the sheet has to find one itself; the picture waits until
            // it has.
            ClipSummarySheet sheet(65, std::nullopt);
            testsupport::showOffscreen(&sheet, QSize(480, 360));
            ASSERT_TRUE(waitUntil([&] { return sheet.range().has_value(); }));
            testsupport::writeSnapshot(&sheet, QStringLiteral("clip_summary_sheet") + suffix, QSize(480, 360));
        }
        // Lets the streams of this pass close before the next one queues scripts and counts
        // requests.
        waitUntil([this] { return server.openWebSockets() == 0; });
    }
}

// Over the whole window the note's text starts at the title's x, in both themes.
TEST_F(SummaryPageTest, TheTextStartsAtTheTitlesXOverTheWholeWindow)
{
    const NoteModel finished = seedFinished(951, QStringLiteral("## Decisions\n\nShip the launch plan on Monday."));
    for (const bool dark : { false, true }) {
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<SummaryPageModeStore>());
        // The page is handed over to showAsSubPage and is not deleted here. The returned scope has
        // to stay alive while the page is measured.
        auto* page = new SummaryPage(finished);
        const auto scope = subpagetest::showAsSubPage(page);
        // Positions are compared next, so the layout has to be settled by then.
        ASSERT_TRUE(textLaidOut(*page));
        subpagetest::expectTitleAlignedWith(scope.get(), page->layout(), page->markdownView(),
            QStringLiteral("summary_page_aligned_%1").arg(dark ? "dark" : "light"));
    }
}

TEST_F(SummaryPageTest, AnotherThemeBuildsThePageAgainKeepingTheNote)
{
    NoteModel note = seedFinished(960, QStringLiteral("## Decisions\n\n- Ship on Monday\n- Book the room"));
    // Set up before the page, so that the page is first built in the light theme and the later
    // switch is a real change.
    auto mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::light, std::make_shared<SummaryPageModeStore>());
    SummaryPage page(note);
    testsupport::showOffscreen(&page, QSize(480, 640));
    ASSERT_TRUE(textLaidOut(page));
    // These pointers turn null when their widgets are deleted. That shows the old widgets are gone
    // and not merely hidden behind the new ones.
    const QPointer<QWidget> lightText = page.markdownView();
    const QPointer<QWidget> lightActions = page.actions();
    mode->setMode(WThemeMode::dark);
    QCoreApplication::processEvents();
    // Widgets released with deleteLater are not deleted by processEvents called from here, so
    // their deletion events are sent explicitly. Without this line the two checks below could
    // still see the old widgets.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(lightText.isNull());
    EXPECT_TRUE(lightActions.isNull());
    // Looks up the view again and so waits for the dark theme's one, since the light one no longer
    // exists.
    ASSERT_TRUE(textLaidOut(page));
    EXPECT_EQ(page.contentState(), QStringLiteral("text"));
    EXPECT_EQ(markdownText(page), QStringLiteral("## Decisions\n\n- Ship on Monday\n- Book the room"));
    EXPECT_NE(page.actions(), nullptr);
    // What lies under the text is the dark theme's page, not the light one's.
    const QImage image = testsupport::writeSnapshot(&page, QStringLiteral("summary_page_switched_dark"), QSize(480, 640));
    // A point three pixels in from the right edge at half height, (477, 320) in a 480 by 640
    // image, where the background shows and not the text.
    const QColor corner = image.pixelColor(int(image.width() - 3), int(image.height() / 2));
    // Lightness runs from 0 to 255, so a light background would be far above 80. The colour's name
    // is printed on failure.
    EXPECT_LT(corner.lightness(), 80) << corner.name().toStdString();
}
