// The companion recorder's import page over the stand-in server: pages and load-more, the error
// view and retry, the empty view, rows and selection, and the import into the local stores.
#include "kit/kit_message_keys.h"
#include "phone_fixture.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_i18n.h"
#include "recording/phone/record_file_page.h"
#include "shell/layout/page_layout.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "sources/model/note_source_model_extension.h"
#include "support/snapshot.h"
#include "support/stderr_capture.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/scroll/w_pull_refresh_list_view.h"
#include "ui_kit/tiles/empty.h"
#include "ui_kit/widgets/w_stat_builder.h"
#include "ui_kit/widgets/w_text.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace phonetest;

namespace {

const QString kRecorder = QStringLiteral("/rest/zub_recorder");

class RecordFilePageTest : public PhoneFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it provides ui.page. At 520 high, ten rows are
        // taller than the view, which gives the load-more test a scroll range.
        PhoneFixture::SetUp();
        ui.page->resize(700, 520);
    }
    void TearDown() override
    {
        // The controller is a singleton, so an entry left by one test would still be current in
        // the next.
        MacDesktopSubPageController::instance().resetForTesting();
        PhoneFixture::TearDown();
    }

    // `count` recordings of the signed-in user, ids from 501 on; every third has no title.
    void addRecordings(int count)
    {
        // i = 0 gives id 501 and 61000 ms, i = 24 gives id 525 and 85000 ms. The ids follow the
        // list order, so index n in the page is id 501 + n.
        for (int i = 0; i < count; ++i) {
            Json record = { { "id", 501 + i }, { "uid", kUserId }, { "duration", 61000 + i * 1000 } };
            // The key is left out rather than set to an empty text, so 503, 506 and so on are
            // recordings without a title and their rows fall back to the date.
            if (i % 3 != 2)
                record["title"] = "Recording " + std::to_string(i + 1);
            server.addRecord(QStringLiteral("zub_recorder"), record);
        }
    }

    // Several rounds are run because handling one event can post the next. This neither advances
    // the clock nor waits for an answer; waitUntil is there for that.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // Pushes the page and moves past its first tick, until the first answer has come.
    RecordFilePage* openPage()
    {
        auto* page = new RecordFilePage;
        // The push is spawned and not awaited, so the helper can go on working with the page while
        // it is open.
        spawn(WNavigatorUtils::push(ui.page, page), QStringLiteral("test.push"));
        settle();
        // No tick has passed yet, so the page must still be loading. The 16 ms advance gives it
        // that tick, and the wait then ends on success and on error alike; the caller checks which
        // one it got.
        EXPECT_EQ(page->loadState(), WStat::loading);
        WUiClock::instance().advance(16);
        EXPECT_TRUE(testsupport::waitUntil([&] { return page->loadState() != WStat::loading; }));
        settle();
        return page;
    }
    bool isOpen() const { return ui.top<RecordFilePage>() != nullptr; }

    QStringList titles(RecordFilePage* page) const
    {
        QStringList out;
        // Each row must contain a WText named "title", since the result of the lookup is used
        // without a check. The texts come in row order, so an index here matches the same index in
        // recordings().
        for (QWidget* row : page->rows())
            out << row->findChild<WText*>(QStringLiteral("title"))->text();
        return out;
    }
    QList<qint64> sentIds() const
    {
        QList<qint64> ids;
        // Reads the body of the latest POST and keeps the order of its ids, which the import test
        // compares with the tap order. A body without "ids" gives an empty list.
        for (const Json& id : server.last(kRecorder, QStringLiteral("POST")).json.value("ids", Json::array()))
            ids << id.get<qint64>();
        return ids;
    }
    static bool successShown()
    {
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        // The text is compared as well, because the same overlay also carries the loading
        // indicator and the toasts.
        return shown && shown->text == wTr(Msg::commonSuccessfully);
    }
    // Starts the import and waits, with the clock held, until it shows its success.
    std::shared_ptr<testsupport::TaskOutcome<void>> importUntilSuccess(RecordFilePage* page)
    {
        auto importing = testsupport::watch(page->handleImport());
        // Waiting for either outcome makes an import that ends without success fail at the next
        // check instead of running into the timeout. On success the returned outcome is normally
        // still pending, and the caller has to advance the clock by kSuccessMs to finish it.
        EXPECT_TRUE(testsupport::waitUntil([&] { return successShown() || importing->done; }));
        EXPECT_TRUE(successShown());
        return importing;
    }
    static QWidget* retryButton(RecordFilePage* page)
    {
        return page->statView()->findChild<QWidget*>(QStringLiteral("WStatBuilderRetry"));
    }
    void tapRetry(RecordFilePage* page)
    {
        QWidget* retry = retryButton(page);
        // An ASSERT in a helper leaves only the helper. The test goes on, and its next wait for a
        // successful load then fails.
        ASSERT_NE(retry, nullptr);
        QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    }
};

} // namespace

// rowLook is static and takes a plain recording, so the look of a row is checked here without
// opening a page or asking the server.
TEST_F(RecordFilePageTest, RowsShowTitleOrDateLengthAndCheckMark)
{
    RecorderNotebook titled;
    titled.id = 7;
    titled.title = QStringLiteral("Team sync");
    titled.duration = 125400;
    const RecordFileRowLook selected = RecordFilePage::rowLook(titled, true);
    EXPECT_EQ(selected.title, QStringLiteral("Team sync"));
    // The duration is in milliseconds while the formatter takes seconds: 125400 ms is 125.4 s and
    // shows as 125.
    EXPECT_EQ(selected.length, WDayUtils::formatAudioFromSeconds(125));
    EXPECT_EQ(selected.checkIcon, QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(selected.checkOpacity, 1);
    const RecordFileRowLook plain = RecordFilePage::rowLook(titled, false);
    EXPECT_EQ(plain.checkIcon, QStringLiteral("checkmark.circle"));
    EXPECT_DOUBLE_EQ(plain.checkOpacity, 0.2);

    // Without a title: the creation date's text ("… · Today" for today); without both, now's.
    RecorderNotebook untitled;
    // One minute before nowMs still counts as today unless nowMs lies in the first minute of its
    // day.
    untitled.created_time = WDateTime::fromMillisecondsSinceEpoch(nowMs - 60 * 1000);
    const RecordFileRowLook dated = RecordFilePage::rowLook(untitled, false);
    EXPECT_EQ(dated.title, WDateTimeExtension::displayText(untitled.created_time->toQDateTime()));
    EXPECT_TRUE(dated.title.contains(wTr(Msg::commonToday)));
    // A recording without a duration shows the text for zero seconds, not an empty length.
    EXPECT_EQ(dated.length, WDayUtils::formatAudioFromSeconds(0));
    EXPECT_EQ(RecordFilePage::rowLook(RecorderNotebook {}, false).title,
        WDateTimeExtension::displayText(QDateTime::fromMSecsSinceEpoch(nowMs)));
}

TEST_F(RecordFilePageTest, LoadMoreAppendsPagesUntilTheLast)
{
    // With ten to a page, 25 recordings come as 10, 10 and 5, so the test sees a first, a middle
    // and a last page.
    addRecordings(25);
    RecordFilePage* page = openPage();
    ASSERT_EQ(page->loadState(), WStat::success);
    // Pages are counted from 0.
    EXPECT_EQ(server.requests(kRecorder, QStringLiteral("GET")).first().queryValue(QStringLiteral("page")),
        QStringLiteral("0"));
    EXPECT_EQ(page->rows().size(), 10);
    EXPECT_TRUE(page->hasMore());
    EXPECT_EQ(page->listController()->loadState(), WRefreshController::LoadState::idle);
    ASSERT_NE(page->importButton(), nullptr);
    EXPECT_EQ(page->importButton()->buttonLook().gradient.has_value(), true);
    // Index 2 is the first recording without a title, so the expected text is taken from rowLook
    // and not written out.
    EXPECT_EQ(titles(page).at(2), RecordFilePage::rowLook(page->recordings().at(2), false).title);

    // Reaching the list's end loads the next page, appended below.
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    // With no scroll range, setValue would change nothing and the list would never report its end.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->recordings().size() == 20; }));
    settle();
    EXPECT_EQ(page->rows().size(), 20);
    // The request is compared with page() itself, which ties the page's own counter to what was
    // really asked.
    EXPECT_EQ(server.last(kRecorder, QStringLiteral("GET")).queryValue(QStringLiteral("page")),
        QString::number(page->page()));
    // The third page is asked for directly instead of by scrolling. It brings the last five, and
    // the list controller must then report noMore.
    page->loadMore();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->recordings().size() == 25; }));
    EXPECT_FALSE(page->hasMore());
    EXPECT_EQ(page->listController()->loadState(), WRefreshController::LoadState::noMore);
    QList<qint64> ids;
    for (const RecorderNotebook& recording : page->recordings())
        ids << *recording.id;
    EXPECT_EQ(ids.first(), 501);
    EXPECT_EQ(ids.last(), 525);
    // The set drops duplicates, so a size of 25 shows that no page was appended twice. The first
    // and last ids alone would not reveal that.
    EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()).size(), 25);

    // Nothing more is asked once the server said so.
    const int asked = server.count(kRecorder, QStringLiteral("GET"));
    page->loadMore();
    // The settle gives a request sent by mistake the chance to be sent before the count is
    // compared.
    settle();
    EXPECT_EQ(server.count(kRecorder, QStringLiteral("GET")), asked);
}

TEST_F(RecordFilePageTest, AFirstPageThatFitsTheWindowLoadsTheNextOnItsOwn)
{
    // Ten rows fit: no scroll reaches the list's end, so the list asks for more itself.
    ui.navigator->resize(1280, 1700);
    addRecordings(15);
    RecordFilePage* page = openPage();
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->recordings().size() == 15; }));
    settle();
    EXPECT_EQ(page->rows().size(), 15);
    EXPECT_FALSE(page->hasMore());
    EXPECT_EQ(page->listController()->loadState(), WRefreshController::LoadState::noMore);
    // Exactly two requests, ten and then five recordings: the second answer ends the list, so it
    // does not go on filling the window.
    EXPECT_EQ(server.count(kRecorder, QStringLiteral("GET")), 2);

    // A server that keeps saying "more" with nothing in it is asked once more, not forever.
    server.setHandler(QStringLiteral("GET"), kRecorder, [](const testserver::LoggedRequest& request) {
        // Page 0 answers with one recording and each later page with an empty list, while has_more
        // stays true on both. The flag alone can therefore never end the loading.
        const bool first = request.queryValue(QStringLiteral("page")) == QLatin1String("0");
        Json list = Json::array();
        if (first)
            list.push_back({ { "id", 900 }, { "uid", kUserId }, { "title", "Only one" } });
        return testserver::Reply::ok({ { "list", list }, { "has_more", true } });
    });
    // The log is emptied so that the count below covers only the second page object. The first one
    // has reached noMore and asks for nothing further.
    server.clearLog();
    ui.navigator->resize(1280, 800);
    RecordFilePage* again = openPage();
    // Both conditions are needed. The count reaches two when the follow-up request is logged, but
    // the controller turns idle only once its answer has been handled.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return server.count(kRecorder, QStringLiteral("GET")) == 2
            && again->listController()->loadState() == WRefreshController::LoadState::idle;
    }));
    // That is 100 rounds of events, so a list that kept asking would show up as a third request.
    for (int i = 0; i < 20; ++i)
        settle();
    EXPECT_EQ(again->recordings().size(), 1);
    EXPECT_EQ(server.count(kRecorder, QStringLiteral("GET")), 2);
}

TEST_F(RecordFilePageTest, AFailingPageShowsTheErrorViewAndRetryStartsAgain)
{
    addRecordings(15);
    // Only the first GET fails; the retry gets the recordings added above.
    server.script(QStringLiteral("GET"), kRecorder, Scripted::http(500).times(1));
    RecordFilePage* page = openPage();
    EXPECT_EQ(page->loadState(), WStat::error);
    EXPECT_EQ(page->rows().size(), 0);
    tapRetry(page);
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->loadState() == WStat::success; }));
    settle();
    EXPECT_EQ(page->rows().size(), 10);

    // A load-more that fails, then retry: the first page once, not twice.
    server.script(QStringLiteral("GET"), kRecorder, Scripted::http(500).times(1));
    page->loadMore();
    // A failing load-more puts the whole page in the error state, although ten recordings had
    // already been loaded.
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->loadState() == WStat::error; }));
    settle();
    tapRetry(page);
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->loadState() == WStat::success; }));
    settle();
    // Ten and not twenty: the retry drops the rows from before the failure and starts again at
    // page 0.
    EXPECT_EQ(page->recordings().size(), 10);
    EXPECT_EQ(page->rows().size(), 10);
    EXPECT_EQ(server.last(kRecorder, QStringLiteral("GET")).queryValue(QStringLiteral("page")), QStringLiteral("0"));
}

TEST_F(RecordFilePageTest, AnEmptyFirstPageShowsTheEmptyViewWithoutImport)
{
    server.setData(QStringLiteral("GET"), kRecorder, Json { { "list", Json::array() }, { "has_more", false } });
    RecordFilePage* page = openPage();
    EXPECT_EQ(page->loadState(), WStat::success);
    // An empty list is a successful load, so the load state cannot tell it from a filled one. The
    // widget that statView() shows can.
    auto* empty = qobject_cast<Empty*>(page->statView()->shown());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(qobject_cast<WText*>(empty->message())->text(), wTr(Msg::pageKorvaleNoRecordings));
    EXPECT_EQ(page->importButton(), nullptr);
}

TEST_F(RecordFilePageTest, ImportSendsTheTapOrderAndStoresWhatCameBack)
{
    addRecordings(4);
    RecordFilePage* page = openPage();
    ASSERT_EQ(page->rows().size(), 4);

    // Nothing selected.
    drive(page->handleImport());
    EXPECT_EQ(toast(), wTr(Msg::pageKorvaleNothingToImport));
    EXPECT_EQ(server.count(kRecorder, QStringLiteral("POST")), 0);
    // The toast is taken away so that the overlay is clear before the import below looks there for
    // its success text.
    WLoadingUtils::dismiss();

    // Taps: 504, 502, 501 and 502 again (off); the ids go in tap order.
    for (int index : { 3, 1, 0, 1 }) {
        // The rows are asked for anew on every tap, so no row pointer is kept from before a
        // selection change.
        QWidget* card = page->rows().at(index)->findChild<QWidget*>(QStringLiteral("card"));
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    }
    EXPECT_EQ(page->selectedIds(), (QList<qint64> { 504, 501 }));
    QList<bool> marked;
    for (QWidget* row : page->rows())
        marked << row->property("selected").toBool();
    // The marks follow the list order, 501 to 504, while selectedIds() follows the tap order. That
    // is why the two lists are checked separately.
    EXPECT_EQ(marked, (QList<bool> { true, false, false, true }));

    auto importing = importUntilSuccess(page);
    EXPECT_EQ(sentIds(), (QList<qint64> { 504, 501 }));

    // Both notebooks and their sources are stored; the synced transcripts arrive.
    const QList<NotebookModel> notebooks = Services::get<NotebookServices>().list();
    QStringList stored;
    for (const NotebookModel& notebook : notebooks)
        stored << notebook.title.value_or(QString());
    EXPECT_TRUE(stored.contains(QStringLiteral("Recording 1")));
    EXPECT_TRUE(stored.contains(QStringLiteral("Recording 4")));
    SourceServices& sources = Services::get<SourceServices>();
    // The success text does not mean that the transcripts are in yet, so the test waits until two
    // sources carry one, one for each imported notebook.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        int withTranscript = 0;
        for (const SourceModel& source : sources.list()) {
            if (!NoteSourceModelExtension::lazyAudioTranscripts(source).isEmpty())
                ++withTranscript;
        }
        return withTranscript == 2;
    }));
    for (const SourceModel& source : sources.list()) {
        EXPECT_TRUE(sources.isSync(source));
        // Calling first() needs a transcript in the list, which the wait above has made sure of.
        EXPECT_TRUE(NoteSourceModelExtension::lazyAudioTranscripts(source).first().content->startsWith(
            QStringLiteral("Imported recording")));
    }

    // The indicator stays 3 s, then the page closes.
    EXPECT_TRUE(isOpen());
    // The first advance stops 10 ms short and the second lands exactly on kSuccessMs, so a page
    // that closes too early or too late fails here.
    WUiClock::instance().advance(RecordFilePage::kSuccessMs - 10);
    EXPECT_TRUE(isOpen());
    WUiClock::instance().advance(10);
    ASSERT_TRUE(testsupport::waitUntil([&] { return importing->done; }));
    settle();
    EXPECT_FALSE(isOpen());
}

TEST_F(RecordFilePageTest, OneFailingNotebookIsLoggedAndTheNextStillAdded)
{
    // The answer's first notebook has a source the server must still create, which fails; a
    // notebook without sources of its own is skipped.
    const Json answer = {
        { "notebooks",
            { { { "id", 901 }, { "title", "Broken" }, { "stat", 2 } }, { { "id", 902 }, { "title", "Alone" } },
                { { "id", 903 }, { "title", "Kept" }, { "stat", 2 } } } },
        { "sources",
            { { { "nid", 901 }, { "type", "text" }, { "content", "x" } },
                { { "id", 951 }, { "nid", 903 }, { "type", "text" }, { "content", "Kept text" } } } },
    };
    server.setData(QStringLiteral("POST"), kRecorder, answer);
    // Every creation of a source fails, as the script has no times(). Source 951 already has an id
    // and needs no creation, which is how notebook 903 gets through while 901 does not.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_source"), Scripted::http(500));
    addRecordings(1);
    RecordFilePage* page = openPage();
    // Something has to be selected or the import would stop at its "nothing to import" toast. The
    // scripted answer is the same whatever ids are sent.
    page->toggle(page->recordings().first());
    // The capture starts before the import and is read after its success, so it holds what was
    // logged for the failing notebook.
    testsupport::StderrCapture log;
    auto importing = importUntilSuccess(page);
    const QString lines = log.text();
    if (WLogger::developmentBuild()) {
        EXPECT_TRUE(lines.contains(QStringLiteral("[RecordFilePage]"))) << lines.toStdString();
    }
    QStringList stored;
    for (const NotebookModel& notebook : Services::get<NotebookServices>().list())
        stored << notebook.title.value_or(QString());
    EXPECT_TRUE(stored.contains(QStringLiteral("Broken"))); // added before its source failed
    EXPECT_FALSE(stored.contains(QStringLiteral("Alone")));
    EXPECT_TRUE(stored.contains(QStringLiteral("Kept")));
    QStringList contents;
    for (const SourceModel& source : Services::get<SourceServices>().list())
        contents << source.content.value_or(QString());
    // The whole list is compared, so the text "x" of the failed source must not have been stored,
    // even though its notebook was.
    EXPECT_EQ(contents, QStringList { QStringLiteral("Kept text") });
    WUiClock::instance().advance(RecordFilePage::kSuccessMs);
    // The import is run to its end so that no task is left waiting when the fixture is torn down.
    ASSERT_TRUE(testsupport::waitUntil([&] { return importing->done; }));
}

TEST_F(RecordFilePageTest, AFailedOrCancelledImportKeepsThePageAndSelection)
{
    addRecordings(2);
    RecordFilePage* page = openPage();
    page->toggle(page->recordings().at(1));

    server.script(QStringLiteral("POST"), kRecorder, Scripted::apiError(-1, QStringLiteral("Recorder unavailable")).times(1));
    drive(page->handleImport());
    EXPECT_EQ(toast(), QStringLiteral("Recorder unavailable"));
    EXPECT_TRUE(Services::get<NotebookServices>().list().isEmpty());
    // Index 1 is id 502. It stays selected, so the user can try the same import again.
    EXPECT_EQ(page->selectedIds(), QList<qint64> { 502 });
    EXPECT_TRUE(isOpen());

    // Cancelled from the overlay while the server holds its answer.
    server.script(QStringLiteral("POST"), kRecorder, Scripted::hold());
    auto importing = testsupport::watch(page->handleImport());
    // The held count shows that the request has reached the server, so the cancel comes in the
    // middle of the import and not before it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
    const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
    ASSERT_TRUE(shown && shown->build);
    // The overlay request carries a builder for its content. The test calls it without a parent,
    // so the box belongs to the unique_ptr.
    std::unique_ptr<QWidget> box(shown->build(nullptr, Qt::black, 40));
    auto* cancel = box->findChild<QAbstractButton*>();
    // findChild looks only at descendants and would miss a button that is itself the built widget.
    if (!cancel)
        cancel = qobject_cast<QAbstractButton*>(box.get());
    ASSERT_NE(cancel, nullptr);
    // Cancelling is offered only after a delay, so the clock has to pass it before the click.
    WUiClock::instance().advance(WLoadingUtils::kAsyncLoadingWithDelayCancelDelayMs);
    settle();
    cancel->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return importing->done; }));
    EXPECT_EQ(toast(), wTr(Msg::commonCancelled));
    // The late answer is let go after the cancel. It must not store a notebook, clear the
    // selection or close the page.
    server.releaseHeld();
    settle();
    EXPECT_TRUE(Services::get<NotebookServices>().list().isEmpty());
    EXPECT_EQ(page->selectedIds(), QList<qint64> { 502 });
    EXPECT_TRUE(isOpen());
}

TEST_F(RecordFilePageTest, TheServiceOpensItAsASubPage)
{
    // The watched task stays pending while the sub-page is open and finishes once it is popped, so
    // it is checked only at the end.
    auto opened = testsupport::watch(Services::get<RecordingServices>().showRecordFilePage(ui.page));
    settle();
    const MacDesktopSubPageEntry* top = MacDesktopSubPageController::instance().current();
    ASSERT_NE(top, nullptr);
    auto* page = qobject_cast<RecordFilePage*>(top->view.data());
    ASSERT_NE(page, nullptr);
    WUiClock::instance().advance(16);
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->loadState() != WStat::loading; }));
    MacDesktopSubPageController::instance().pop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return opened->done; }));
}

TEST_F(RecordFilePageTest, Snapshots)
{
    const QSize size(700, 520);
    addRecordings(5);
    // A page of its own, loaded as far as the server lets it.
    const auto standalone = [&](bool wait) {
        auto* page = new RecordFilePage;
        page->resize(size);
        page->setAttribute(Qt::WA_DontShowOnScreen, true);
        page->show();
        settle();
        if (wait) {
            WUiClock::instance().advance(16);
            EXPECT_TRUE(testsupport::waitUntil([&] { return page->loadState() != WStat::loading; }));
            settle();
        }
        return page;
    };
    ui.snapshotBoth(
        QStringLiteral("record_file_page_loading"),
        [&] {
            RecordFilePage* page = standalone(false);
            EXPECT_EQ(page->loadState(), WStat::loading);
            return page;
        },
        size);
    // This script has no times(), because each page that snapshotBoth has built must fail. It is
    // cleared before the list snapshots, which need real answers.
    server.script(QStringLiteral("GET"), kRecorder, Scripted::http(500));
    ui.snapshotBoth(
        QStringLiteral("record_file_page_error"),
        [&] {
            RecordFilePage* page = standalone(true);
            EXPECT_EQ(page->loadState(), WStat::error);
            EXPECT_NE(retryButton(page), nullptr);
            return page;
        },
        size);
    server.clearScripts();
    ui.snapshotBoth(
        QStringLiteral("record_file_page_list"),
        [&] {
            RecordFilePage* page = standalone(true);
            // Two of the five rows are selected, so one picture shows both the marked and the
            // plain look.
            page->toggle(page->recordings().at(0));
            page->toggle(page->recordings().at(3));
            settle();
            EXPECT_EQ(page->rows().size(), 5);
            // The button spans the page less its margins, under the list.
            EXPECT_GT(page->importButton()->width(), size.width() / 2);
            // Both positions are mapped to the page, since the button and the rows have different
            // parents.
            EXPECT_GT(page->importButton()->mapTo(page, QPoint()).y(), page->rows().last()->mapTo(page, QPoint()).y());
            return page;
        },
        size);
    server.setData(QStringLiteral("GET"), kRecorder, Json { { "list", Json::array() }, { "has_more", false } });
    ui.snapshotBoth(
        QStringLiteral("record_file_page_empty"),
        [&] {
            RecordFilePage* page = standalone(true);
            EXPECT_NE(qobject_cast<Empty*>(page->statView()->shown()), nullptr);
            return page;
        },
        size);
}
