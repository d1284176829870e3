/*
 * Drives the home page's creation flows from the New button to the server and back: picking a
 * feature, building a source, posting the notebook and then its source, and undoing the notebook
 * when the second step fails or is cancelled. The recorder's mini bar, the feature sheet with its
 * pins and the account binding question are tested on the same page. Scripted services replace
 * source building, recording and account pages, while requests go to a local server whose log
 * shows their order. Flows are coroutines, so a test starts one, holds it with watch, and pumps
 * the event loop until the awaited state is reached.
 */
#include "home_fixture.h"
#include "support/services/bare_services.h"

#include "data/catalog/data_resources.h"
#include "data/db/db_migrations.h"
#include "data/db/db_tables.h"
#include "data/db/w_db_extension.h"
#include "kit/async/completer.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "kit/w_i18n.h"
#include "shell/home/floating_btn.h"
#include "shell/home/home_creation.h"
#include "shell/home/mac_home_sidebar.h"
#include "shell/services/account_services.h"
#include "shell/services/source_services.h"
#include "shell/w_event_emitter_extension.h"
#include "support/manual_clock.h"
#include "support/snapshot.h"
#include "support/stand_in_sources.h"
#include "support/task_outcome.h"
#include "ui_kit/dialogs/standard_dialogs.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using testsupport::waitUntil;

namespace {

// The source builder's double: yields the source a test scripted, and creates it by posting it
// with the source resource (the stand-in server answers), optionally held until released.
class ScriptedSources : public testsupport::FakeSourceStore {
public:
    // What the next beforeCreateSource call returns. Left empty, the builder yields no source; it
    // is not used up, so later calls get the same one.
    std::optional<SourceModel> next;
    QList<CreateSourceRequest> asked;
    QList<SourceModel> created;
    QList<SourceModel> deletedLocally;
    std::optional<Completer<void>> hold;

    QCoro::Task<std::optional<SourceModel>> beforeCreateSource(QWidget*, CreateSourceRequest request) override
    {
        asked.append(request);
        co_return next;
    }
    // A failing request throws out of the co_await, so created lists only sources the server has
    // accepted.
    QCoro::Task<std::optional<SourceModel>> handleCreateSource(
        NotebookModel notebook, SourceModel source, bool, WCancelTokenPtr cancelToken) override
    {
        // The wait comes before the request, so while held the notebook exists on the server but
        // its source has not been posted.
        if (hold)
            co_await hold->future();
        QCoro::Task<SourceModel> creating = testsupport::createSourceOnServer(notebook, source, cancelToken);
        SourceModel stored = co_await creating;
        created.append(stored);
        co_return stored;
    }
    QCoro::Task<void> deleteLocalFile(SourceModel source) override
    {
        deletedLocally.append(source);
        co_return;
    }
};

// A recording that is paused or running at a given length, counting what the bar asked.
class TimedRecording : public testsupport::BareRecordingServices {
public:
    QString current = QStringLiteral("record");
    // Short enough that finishing asks the user first; the tests raise it to 2 to have the
    // recording saved without a question.
    double seconds = 1.5;
    QStringList calls;
    QString state() const override { return current; }
    // Changes the state without emitting changed(), as resume and stop do. A test that wants the
    // bar to react emits the signal itself.
    QCoro::Task<bool> pause() override
    {
        calls.append(QStringLiteral("pause"));
        current = QStringLiteral("pause");
        co_return true;
    }
    QCoro::Task<bool> resume(bool) override
    {
        calls.append(QStringLiteral("resume"));
        current = QStringLiteral("record");
        co_return true;
    }
    QCoro::Task<bool> stop() override
    {
        calls.append(QStringLiteral("stop"));
        current = QStringLiteral("stop");
        co_return true;
    }
    QCoro::Task<double> getDurationInSecond() override { co_return seconds; }
};

// A recording whose mini bar and recording page are plain widgets: the test presses the bar's
// controls through the parameters the page handed over.
class BarRecording : public TimedRecording {
public:
    // Holds the callbacks of the latest bar built; they are empty until the page has asked for
    // one.
    RecordSheetBottomParams bar;
    int bars = 0;
    int recordPages = 0;
    QWidget* buildRecordSheetBottom(const RecordSheetBottomParams& params, QWidget* parent) override
    {
        bar = params;
        ++bars;
        return new QLabel(QStringLiteral("bar"), parent);
    }
    QWidget* buildRecordPage(const RecordPageParams&, QWidget* parent) override
    {
        ++recordPages;
        return new QLabel(QStringLiteral("recording"), parent);
    }
};

// Leaves the content unset unless a test passes it, so that a source without content differs from
// one with empty text.
SourceModel newSource(const QString& type, const std::optional<QString>& title, const std::optional<QString>& content = {})
{
    SourceModel source;
    source.type = type;
    source.title = title;
    source.content = content;
    return source;
}

// The home page under a navigator and the loading overlay, as under the app root.
class HomeCreationTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        // Without transitions a pushed or popped route does not need animation time before a test
        // can look at it.
        WNavigator::setAnimationsEnabled(false);
        initDataResources();
        // Blocks until the English texts are loaded, because the tests compare toasts and button
        // labels word for word.
        QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        sources = std::make_shared<ScriptedSources>();
        // The fixture keeps its own reference, so a test can script the next source and read the
        // log while the page uses the same object.
        Services::set<SourceServices>(sources);
        // The bar's return after a creation is the clock's business, not this suite's.
        HomeTimings timings;
        timings.recordBarDelayMs = 0;
        timings.reopenedRecordBarDelayMs = 0;
        HomeTimings::setForTests(timings);
    }
    // The loading state is global and is dismissed first. The window then goes while the services
    // and storage that the base fixture looks after are still in place.
    void TearDown() override
    {
        WLoadingUtils::dismiss();
        window.reset();
        HomeTest::TearDown();
        WI18n::instance().resetForTesting();
    }

    // Nests the page in a navigator and that in the overlay host, so sheets and dialogs open over
    // the page and toasts over both. The navigator is also mounted under the global key, which
    // lets code without a widget at hand find it.
    HomePage* openRootPage(bool isNewUser = false)
    {
        return openPage(isNewUser, QSize(1280, 800), [this](HomePage* home) -> QWidget* {
            navigator = new WNavigator(home);
            WKeys::instance().navigatorKey.mount(navigator);
            return new WLoadingOverlayHost(navigator);
        });
    }

    // Null when there is no navigator, no route, or a view of another type on top, so the tests
    // also use it to show that a dialog did not open.
    template <typename T> T* top() const
    {
        WRoute* route = navigator ? navigator->currentRoute() : nullptr;
        return route ? qobject_cast<T*>(route->view()) : nullptr;
    }

    // A loading panel is an overlay request too, so the kind is checked and anything but a toast
    // counts as none.
    static std::optional<QString> toast()
    {
        const auto request = WLoadingOverlay::instance().currentRequest();
        if (!request || request->kind != WOverlayRequest::Kind::toast)
            return std::nullopt;
        return request->text;
    }

    // Presses New and picks `id` in the feature sheet.
    void createFromSheet(const QString& id)
    {
        ASSERT_NE(page->floatingBtn(), nullptr);
        QTest::mouseClick(page->floatingBtn()->item(QStringLiteral("add")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return top<TDraggableMenuSheet>() != nullptr; }));
        // A few turns let the opened sheet lay out its rows; a row without height could not be hit
        // by the click below.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        TDraggableMenuRow* row = top<TDraggableMenuSheet>()->row(id);
        ASSERT_NE(row, nullptr);
        ASSERT_GT(row->height(), 0);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, row->height() / 2));
    }

    // Reads the id from the last part of the path, so a DELETE of /rest/zub_notebook/12 gives 12.
    // The order is that of the server's log.
    QList<qint64> deletedNotebookIds() const
    {
        QList<qint64> ids;
        for (const auto& request : server.requests())
            if (request.method == QLatin1String("DELETE") && request.path.startsWith(QStringLiteral("/rest/zub_notebook/")))
                ids.append(request.path.section(QLatin1Char('/'), -1).toLongLong());
        return ids;
    }

    std::shared_ptr<ScriptedSources> sources;
    QPointer<WNavigator> navigator;
};

} // namespace

TEST_F(HomeCreationTest, NewButtonWhileRecordingOnlyAsksToStopFirst)
{
    signIn(QStringLiteral("zub.someone"));
    Services::set<RecordingServices>(std::make_shared<RecordingNow>());
    openRootPage();
    auto tapped = testsupport::watch(page->creation()->handleTapFloatingBtn(QStringLiteral("add")));
    ASSERT_TRUE(waitUntil([&] { return tapped->done; }));
    EXPECT_EQ(toast(), QStringLiteral("Please stop the recording first."));
    // No sheet and no request to the source builder: the guard stops the flow before either step.
    EXPECT_EQ(top<TDraggableMenuSheet>(), nullptr);
    EXPECT_TRUE(sources->asked.isEmpty());
    // The shared-media road is guarded the same way.
    auto shared = testsupport::watch(page->creation()->handleCreateNotebook({ .type = QStringLiteral("media_text2") }));
    ASSERT_TRUE(waitUntil([&] { return shared->done; }));
    EXPECT_TRUE(sources->asked.isEmpty());
}

TEST_F(HomeCreationTest, TextFromTheSheetCreatesNotebookThenSourceAndOpensItInItsCreatingState)
{
    signIn(QStringLiteral("zub.someone"));
    storeLocally({ homeNotebook(1, QStringLiteral("Older")) });
    Services::set<SourceServices>(sources);
    openRootPage();
    ASSERT_TRUE(waitLoaded());
    // An active search is set up on purpose: the creation has to clear both the field and the
    // page's search text, which is checked at the end.
    page->sidebar()->searchField()->setText(QStringLiteral("old"));
    page->search()->submit(QStringLiteral("old"));
    sources->next = newSource(QStringLiteral("text2"), QStringLiteral("Meeting notes"), QStringLiteral("We met."));
    QList<NotebookModel> announced;
    // The emitter is a global object and the lambda captures a local list, so the connection is
    // cut by hand once the flow has got far enough.
    const QMetaObject::Connection listening = QObject::connect(&WEventEmitterExtension::instance(),
        &WEventEmitterExtension::addedNotebook, [&](const NotebookModel& n) { announced.append(n); });

    createFromSheet(QStringLiteral("text2"));
    ASSERT_TRUE(waitUntil([&] { return page->nav().isCreate; }));
    QObject::disconnect(listening);

    ASSERT_EQ(sources->asked.size(), 1);
    EXPECT_EQ(sources->asked[0].type, QStringLiteral("text2"));
    EXPECT_TRUE(sources->asked[0].live);
    EXPECT_FALSE(sources->asked[0].onDevice);
    // The notebook first, then its source.
    const QList<testserver::LoggedRequest> posts = server.requests();
    // Only creating requests under this prefix are kept, so other traffic of the page cannot
    // disturb the comparison.
    QStringList order;
    for (const auto& request : posts)
        if (request.method == QLatin1String("POST") && request.path.startsWith(QStringLiteral("/rest/zub_")))
            order.append(request.path);
    EXPECT_EQ(order, QStringList({ QStringLiteral("/rest/zub_notebook"), QStringLiteral("/rest/zub_source") }));
    const auto notebookPost = server.last(QStringLiteral("/rest/zub_notebook"), QStringLiteral("POST"));
    EXPECT_EQ(notebookPost.json.value("stat", 0), 2);
    // The user typed no notebook title; it is taken from the source that the builder returned.
    EXPECT_EQ(notebookPost.json.value("title", std::string()), "Meeting notes");
    // A text source shows under the notebook's title.
    EXPECT_FALSE(server.last(QStringLiteral("/rest/zub_source"), QStringLiteral("POST")).json.contains("title")
        && server.last(QStringLiteral("/rest/zub_source"), QStringLiteral("POST")).json["title"].is_string());

    ASSERT_TRUE(page->creation()->lastCreatedNotebook());
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0].id, page->creation()->lastCreatedNotebook()->id);
    EXPECT_EQ(page->nav().notebookId, page->creation()->lastCreatedNotebook()->id);
    ASSERT_TRUE(page->nav().source);
    EXPECT_EQ(page->nav().source->id, sources->created.value(0).id);
    EXPECT_TRUE(page->nav().searchText.isEmpty());
    EXPECT_TRUE(page->sidebar()->searchField()->text().isEmpty());
    // The new notebook stands at the head of the list, before the one stored at the start.
    EXPECT_EQ(Services::get<NotebookServices>().list().value(0).id, page->creation()->lastCreatedNotebook()->id);
    // A successful flow must not run the removal that the failing and cancelled flows rely on.
    EXPECT_TRUE(deletedNotebookIds().isEmpty());
    // The mini bar may show again a moment after the creation.
    EXPECT_TRUE(waitUntil([&] { return page->recordBar()->isWanted(); }, 5000));
}

TEST_F(HomeCreationTest, AFailingSourceStepRemovesTheNewNotebookAndShowsTheError)
{
    signIn(QStringLiteral("zub.someone"));
    openRootPage();
    // Only the source request is scripted to fail. The notebook request before it succeeds, which
    // leaves a notebook to be removed.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_source"),
        testserver::Scripted::apiError(1, QStringLiteral("source rejected")));
    sources->next = newSource(QStringLiteral("web"), QStringLiteral("A page"));
    auto flow = testsupport::watch(page->creation()->handleCreateNotebook({ .type = QStringLiteral("web") }));
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(toast(), QStringLiteral("source rejected"));
    // The flow can end before the delete request has reached the server, so the removal is awaited
    // on its own.
    ASSERT_TRUE(waitUntil([&] { return !deletedNotebookIds().isEmpty(); }));
    // The undo has to reach the server's records, the local list and the source's local file, and
    // the page must not have moved to the notebook.
    const auto notebooks = server.records(QStringLiteral("zub_notebook"));
    EXPECT_TRUE(notebooks.empty());
    EXPECT_TRUE(Services::get<NotebookServices>().list().isEmpty());
    ASSERT_EQ(sources->deletedLocally.size(), 1);
    EXPECT_FALSE(page->nav().notebookId);
}

TEST_F(HomeCreationTest, CancellingTheSourceStepRemovesTheNotebookAndSaysCancelled)
{
    // Created before the page, so that the loading panel's delay runs on this clock and the test
    // need not wait in real time.
    testsupport::ManualClock clock;
    signIn(QStringLiteral("zub.someone"));
    openRootPage();
    sources->next = newSource(QStringLiteral("text2"), QStringLiteral("Held"));
    // An empty completer keeps handleCreateSource suspended, which leaves the flow in its second
    // step until the cancel.
    sources->hold.emplace();
    auto flow = testsupport::watch(page->creation()->handleCreateNotebook({ .type = QStringLiteral("text2") }));
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/zub_notebook"), QStringLiteral("POST")) == 1; }));
    auto loading = [] {
        QWidget* panel = WLoadingOverlay::instance().panel();
        return panel ? panel->findChild<WCustomLoading*>() : nullptr;
    };
    // Waits for the notebook to be in the local list as well, so that the cancel has something to
    // take out of it.
    ASSERT_TRUE(waitUntil([&] { return loading() && !Services::get<NotebookServices>().list().isEmpty(); }));
    // The cancel button is not there from the start; moving the clock on by 8000 ms is enough to
    // bring it up.
    clock.advance(std::chrono::milliseconds(8000));
    ASSERT_TRUE(waitUntil([&] { return loading() && loading()->cancelButton()->isVisible(); }));
    loading()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(toast(), QStringLiteral("Cancelled"));
    ASSERT_TRUE(waitUntil([&] { return deletedNotebookIds().size() == 1; }));
    EXPECT_TRUE(Services::get<NotebookServices>().list().isEmpty());
    // The double's coroutine is still suspended after the cancelled flow has ended; completing the
    // future lets it run on.
    sources->hold->complete();
}

TEST_F(HomeCreationTest, TitlesAreCutTo220UnitsAndOnlyPdfSourcesKeepTheirs)
{
    // One visible character but two UTF-16 units, the unit in which QString counts and cuts.
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        QString title;
        QString expected;
    };
    // The limit is 220 units and a surrogate pair is not split. With 219 letters the emoji takes
    // units 220 and 221, so it is dropped whole and 219 remain; with 218 it ends exactly at 220
    // and stays.
    const QList<Case> cases {
        { "221", QString(221, QLatin1Char('a')), QString(220, QLatin1Char('a')) },
        { "220", QString(220, QLatin1Char('b')), QString(220, QLatin1Char('b')) },
        { "emoji across the cut", QString(219, QLatin1Char('c')) + emoji + QStringLiteral("d"), QString(219, QLatin1Char('c')) },
        { "emoji before the cut", QString(218, QLatin1Char('e')) + emoji + QStringLiteral("f"), QString(218, QLatin1Char('e')) + emoji },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HomeCreation::cutTitle(c.title), c.expected) << c.name;

    signIn(QStringLiteral("zub.someone"));
    openRootPage();
    for (const QString& type : { QStringLiteral("pdf2"), QStringLiteral("youtube2") }) {
        // Empties the log so that last() below cannot return a request of the previous type.
        server.clearLog();
        sources->next = newSource(type, QString(221, QLatin1Char('t')));
        auto flow = testsupport::watch(page->creation()->handleCreateNotebook({ .type = type }));
        ASSERT_TRUE(waitUntil([&] { return flow->done; })) << type.toStdString();
        const auto notebook = server.last(QStringLiteral("/rest/zub_notebook"), QStringLiteral("POST")).json;
        // The notebook gets the cut title for both types; the types differ only in what the source
        // request carries.
        EXPECT_EQ(notebook.value("title", std::string()), std::string(220, 't')) << type.toStdString();
        const auto source = server.last(QStringLiteral("/rest/zub_source"), QStringLiteral("POST")).json;
        // A missing title and a null one both count as untitled.
        const bool titled = source.contains("title") && source["title"].is_string();
        EXPECT_EQ(titled, type == QLatin1String("pdf2")) << type.toStdString();
        if (titled) {
            EXPECT_EQ(source["title"].get<std::string>(), std::string(220, 't'));
        }
    }
}

TEST_F(HomeCreationTest, PdfFileContentIsCutAndCachedNotKeptOnTheSource)
{
    signIn(QStringLiteral("zub.someone"));
    openRootPage();
    // The library's first load replaces the notebook list: a notebook created while it is on its
    // way would drop out of the list again.
    ASSERT_TRUE(waitUntil([&] { return page->loadStat() == WStat::success; }));
    QTemporaryDir dir;
    // A database of the test's own, declared before the guard that unsets the global instance, so
    // that the pointer is cleared before the object is destroyed.
    WDb db;
    testsupport::await(db.init(dir.filePath(QStringLiteral("w.db")), dbTables(), onDbUpgrade()));
    WDb::setInstance(&db);
    // A failed assertion below must not leave the kit pointing at this test's database.
    const std::unique_ptr<WDb, void (*)(WDb*)> unset(&db, [](WDb*) { WDb::setInstance(nullptr); });
    // Past the default limit of 30000 units.
    const QString text = QString(29999, QLatin1Char('p')) + QStringLiteral("\U0001F600") + QStringLiteral("tail");
    // The content is 29999 + 2 + 4 = 30005 units long. A plain cut at 30000 would fall between the
    // two halves of the emoji, so 29999 units are expected in the cache.
    SourceModel pdf = newSource(QStringLiteral("pdf2"), QStringLiteral("Paper"), text);
    pdf.payload.emplace();
    pdf.payload->remote_url = QStringLiteral("https://files.example/paper.pdf");
    sources->next = pdf;
    auto flow = testsupport::watch(page->creation()->handleCreateNotebook({ .type = QStringLiteral("pdf2") }));
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    ASSERT_TRUE(page->nav().source);
    // The source the page shows carries no text; it has to be fetched from the cache table under
    // the source's key.
    EXPECT_FALSE(page->nav().source->content);
    const auto cached = testsupport::await(WDbExtension::getCache(db, sources->cacheKey(*page->nav().source)));
    WDb::setInstance(nullptr);
    ASSERT_TRUE(cached);
    // The emoji across the cut goes whole.
    EXPECT_EQ(cached->value, QString(29999, QLatin1Char('p')));
}

TEST_F(HomeCreationTest, DoneOnATooShortRecordingAsksAndContinueResumes)
{
    signIn(QStringLiteral("zub.someone"));
    auto recording = std::make_shared<TimedRecording>();
    Services::set<RecordingServices>(recording);
    openRootPage();
    for (const bool confirm : { true, false }) {
        // The round before may have left the double stopped, so the state and the call log start
        // afresh.
        recording->current = QStringLiteral("record");
        recording->calls.clear();
        auto done = testsupport::watch(page->creation()->handleTapRecorderDone());
        // The flow stays suspended while the alert is up, which is why it is watched and not
        // awaited.
        ASSERT_TRUE(waitUntil([&] { return top<WIosAlertView>() != nullptr; }));
        WIosAlertView* alert = top<WIosAlertView>();
        EXPECT_EQ(alert->buttons().at(0)->text(), QStringLiteral("Not now"));
        EXPECT_EQ(alert->buttons().at(1)->text(), QStringLiteral("Continue"));
        alert->buttons().at(confirm ? 1 : 0)->click();
        ASSERT_TRUE(waitUntil([&] { return done->done; }));
        // The recording is paused before the question, so both answers begin with "pause".
        // Continue then resumes it, and Not now stops it.
        EXPECT_EQ(recording->calls, QStringList({ QStringLiteral("pause"), confirm ? QStringLiteral("resume") : QStringLiteral("stop") }));
    }
    // Long enough: saved without asking.
    recording->current = QStringLiteral("record");
    recording->calls.clear();
    // 1.5 seconds led to the question and 2 do not, so the limit lies above 1.5 and at most at 2.
    recording->seconds = 2;
    auto done = testsupport::watch(page->creation()->handleTapRecorderDone());
    ASSERT_TRUE(waitUntil([&] { return done->done; }));
    EXPECT_EQ(recording->calls, QStringList({ QStringLiteral("pause"), QStringLiteral("stop") }));
}

TEST_F(HomeCreationTest, TheMiniBarComesBackAfterTheRecordingPageAndItsControlsDriveTheRecording)
{
    signIn(QStringLiteral("zub.someone"));
    auto recording = std::make_shared<BarRecording>();
    Services::set<RecordingServices>(recording);
    openRootPage();
    // Whether the bar is wanted and whether its host is visible are checked apart: a bar can be
    // wanted and still hidden because of the recording's state.
    EXPECT_FALSE(page->recordBar()->isWanted());
    EXPECT_TRUE(page->recordBar()->host()->isHidden());

    // Tapping the bar's place opens the recording page; the bar returns once the page is left.
    page->creation()->handleTapRecorder();
    // The recording page opens as a sub page, not as a route of the navigator, so top() would not
    // find it.
    ASSERT_TRUE(waitUntil([&] { return MacDesktopSubPageController::instance().hasSubPage(); }));
    EXPECT_EQ(recording->recordPages, 1);
    EXPECT_FALSE(page->recordBar()->isWanted());
    MacDesktopSubPageController::instance().pop();
    ASSERT_TRUE(waitUntil([&] { return page->recordBar()->isWanted(); }));
    EXPECT_EQ(recording->bars, 1);
    EXPECT_FALSE(page->recordBar()->host()->isHidden());

    // Its controls reach the recording: pause, resume, and done on a long enough recording.
    recording->seconds = 2;
    // The callbacks are called one after another without waiting. Done adds two entries, a pause
    // and a stop, which makes four calls in all.
    recording->bar.onPause();
    recording->bar.onResume();
    recording->bar.onDone();
    ASSERT_TRUE(waitUntil([&] { return recording->calls.size() == 4; }));
    EXPECT_EQ(recording->calls,
        QStringList({ QStringLiteral("pause"), QStringLiteral("resume"), QStringLiteral("pause"), QStringLiteral("stop") }));
    // The stopped recording takes the bar away; a tap on it opens the recording page again.
    emit recording->changed();
    EXPECT_TRUE(page->recordBar()->host()->isHidden());
    recording->current = QStringLiteral("record");
    // Going back to "record" is enough to show the bar again; no visit to the recording page is
    // needed.
    emit recording->changed();
    ASSERT_FALSE(page->recordBar()->host()->isHidden());
    recording->bar.onTap();
    ASSERT_TRUE(waitUntil([&] { return recording->recordPages == 2; }));
    EXPECT_FALSE(page->recordBar()->isWanted());
    EXPECT_TRUE(page->recordBar()->host()->isHidden());
}

TEST_F(HomeCreationTest, FeatureSheetListsPinnedFirstAndClosingThePageMidFlowIsSafe)
{
    signIn(QStringLiteral("zub.someone"));
    openRootPage();
    // One known and one unknown pin: the unknown one has no row in the sheet, though the floating
    // button would still show it.
    const QList<WOptionItem> items
        = HomeCreation::featureSheetItems({ QStringLiteral("web"), QStringLiteral("unknown") });
    QStringList ids;
    for (const WOptionItem& item : items)
        ids.append(item.id);
    EXPECT_EQ(ids.value(0), QStringLiteral("web"));
    EXPECT_TRUE(items.value(0).isActive);
    EXPECT_FALSE(ids.contains(QStringLiteral("unknown")));
    // The pinned row is moved to the front and not copied, so its usual place further down is
    // empty.
    EXPECT_EQ(ids.count(QStringLiteral("web")), 1);
    EXPECT_EQ(ids.mid(1, 2), QStringList({ QStringLiteral("audio2"), QStringLiteral("pdf2") }));

    // The page goes while the notebook request is in flight: the flow ends quietly.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_notebook"), testserver::Scripted::delay(50));
    sources->next = newSource(QStringLiteral("text2"), QStringLiteral("Gone"));
    auto flow = testsupport::watch(page->creation()->handleCreateNotebook({ .type = QStringLiteral("text2") }));
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/zub_notebook"), QStringLiteral("POST")) == 1; }));
    // Destroys the page while the flow is suspended in the delayed request. When the answer comes
    // the flow must notice this and must not touch the page.
    delete page.data();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    // The flow has to end by returning; an exception would be recorded here.
    EXPECT_FALSE(flow->failure);
}

TEST_F(HomeCreationTest, SnapshotOfTheFeatureSheetOverTheHomePage)
{
    signIn(QStringLiteral("zub.someone"));
    for (const bool dark : { false, true }) {
        if (dark)
            useDark();
        storeLocally({ homeNotebook(1, QStringLiteral("Weekly planning")), homeNotebook(2, QStringLiteral("Lecture 4")) });
        openRootPage();
        ASSERT_TRUE(waitLoaded());
        // The task ends only when the sheet is closed, so its result is kept and read after the
        // pop.
        auto sheet = testsupport::watch(page->creation()->showFeatureSheet());
        ASSERT_TRUE(waitUntil([&] { return top<TDraggableMenuSheet>() != nullptr; }));
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        const QImage image = testsupport::writeSnapshot(window.get(),
            dark ? QStringLiteral("home_feature_sheet_dark") : QStringLiteral("home_feature_sheet_light"));
        EXPECT_FALSE(image.isNull());
        WNavigatorUtils::safePop(page, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return sheet->done; }));
        // Closing without a choice gives an empty id, which is not the same as a task that never
        // finished.
        EXPECT_EQ(*sheet->value, std::nullopt);
        // The next round opens its page in a new window, after the dark theme has been switched
        // on.
        window.reset();
    }
}

namespace {

// An installed binding page: a plain view whose bound callback a test runs.
class BindingAccount : public testsupport::BareAccountServices {
public:
    std::function<void()> bound;
    bool hasBindAccountPage() const override { return true; }
    // The page hands over what is to happen once the account is bound; keeping it lets a test play
    // the moment of binding. The object name is how the test recognises the view.
    QWidget* buildBindAccountPage(std::function<void()> onBound, QWidget* parent) override
    {
        bound = std::move(onBound);
        auto* view = new QWidget(parent);
        view->setObjectName(QStringLiteral("BindAccountPage"));
        return view;
    }
};

} // namespace

// "Continue as guest" lands on the home page with nothing over it: an account made by that sign-in
// is not asked to bind itself. A later start asks, but never over what the user opened meanwhile.
TEST_F(HomeCreationTest, TheBindingQuestionWaitsForALaterStartAndAFreeHomePage)
{
    auto account = std::make_shared<BindingAccount>();
    Services::set<AccountServices>(account);
    // The stored flag marks the question as settled, so a value left from elsewhere would keep it
    // from being asked.
    testsupport::await(WStorageUtils::remove(QStringLiteral("migration")));
    signIn(QStringLiteral("zub.dev1"));
    openRootPage(true);
    ASSERT_TRUE(waitLoaded());
    // A request that must not happen cannot be waited for, so the loop is turned a number of times
    // to give it the chance to show up.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(server.count(QStringLiteral("/rest/migration"), QStringLiteral("GET")), 0);
    EXPECT_EQ(top<MigrationDialog>(), nullptr);
    EXPECT_FALSE(navigator->canPop());
    // Nothing may be written, not even false: the question is still open for a later start.
    EXPECT_EQ(WStorageUtils::getBool(QStringLiteral("migration")), std::nullopt);

    // A later start while the user has a sheet open: still nothing over it, nothing stored.
    window.reset();
    openRootPage(false);
    // A guarded pointer turns null if the sheet is destroyed, so the check below can tell whether
    // the user's sheet survived.
    QPointer<QWidget> sheet = new QWidget;
    testsupport::watch(WNavigatorUtils::showModalBottomSheet(navigator, sheet));
    // The first start sent no such request, so a count of one belongs to this start. The turns
    // after it leave time for the answer to arrive and for a dialog to appear wrongly.
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/migration"), QStringLiteral("GET")) == 1; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(top<MigrationDialog>(), nullptr);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(WStorageUtils::getBool(QStringLiteral("migration")), std::nullopt);
    // Only closes the sheet; the question is not made up for on this page but is left to the next
    // start.
    WNavigatorUtils::safePop(navigator, std::nullopt);

    // The start after that, the home page free: asked.
    window.reset();
    openRootPage(false);
    ASSERT_TRUE(waitUntil([&] { return top<MigrationDialog>() != nullptr; }));
}

TEST_F(HomeCreationTest, WithABindingPageAGuestIsAskedOnceAndContinueOpensIt)
{
    auto account = std::make_shared<BindingAccount>();
    for (const QString& answer : { QStringLiteral("later"), QStringLiteral("continue") }) {
        // The old page goes before the user provider it was opened with is deleted below.
        window.reset();
        MacDesktopSubPageController::instance().resetForTesting();
        testsupport::await(WStorageUtils::remove(QStringLiteral("migration")));
        Services::set<AccountServices>(account);
        delete users;
        // Cleared so that no pointer to the deleted provider is left when signIn runs for the new
        // round.
        users = nullptr;
        signIn(QStringLiteral("zub.dev1"));
        openRootPage();
        ASSERT_TRUE(waitUntil([&] { return top<MigrationDialog>() != nullptr; })) << answer.toStdString();
        MigrationDialog* dialog = top<MigrationDialog>();
        QTest::mouseClick(answer == QLatin1String("later") ? dialog->laterButton() : dialog->continueButton(), Qt::LeftButton);
        if (answer == QLatin1String("later")) {
            // Putting the question off settles it as well: the flag becomes true although no
            // account was bound.
            ASSERT_TRUE(waitUntil([] { return WStorageUtils::getBool(QStringLiteral("migration")).value_or(false); }));
            EXPECT_FALSE(MacDesktopSubPageController::instance().hasSubPage());
            continue;
        }
        ASSERT_TRUE(waitUntil([] { return MacDesktopSubPageController::instance().hasSubPage(); }));
        EXPECT_EQ(MacDesktopSubPageController::instance().current()->view->objectName(), QStringLiteral("BindAccountPage"));
        // Not settled until the account is bound.
        EXPECT_FALSE(WStorageUtils::getBool(QStringLiteral("migration")).value_or(false));
        ASSERT_TRUE(account->bound);
        // Runs the page's callback as a finished binding would. The sub page is closed by the time
        // the call returns, while the flag is written later and so has to be awaited.
        account->bound();
        EXPECT_FALSE(MacDesktopSubPageController::instance().hasSubPage());
        ASSERT_TRUE(waitUntil([] { return WStorageUtils::getBool(QStringLiteral("migration")).value_or(false); }));
        // The question's flow ends once the closed page's answer is delivered.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
}

TEST_F(HomeCreationTest, PinningInTheSheetMovesTheRowFirstAndTheButtonShowsIt)
{
    signIn(QStringLiteral("zub.someone"));
    // The pinned list lives in the local cache table.
    QTemporaryDir dir;
    WDb db;
    testsupport::await(db.init(dir.filePath(QStringLiteral("w.db")), dbTables(), onDbUpgrade()));
    WDb::setInstance(&db);
    openRootPage();
    auto sheet = testsupport::watch(page->creation()->showFeatureSheet());
    ASSERT_TRUE(waitUntil([&] { return top<TDraggableMenuSheet>() != nullptr; }));
    TDraggableMenuSheet* menu = top<TDraggableMenuSheet>();
    // Uses the sheet's own method with the row's item instead of a click, so the test does not
    // depend on where the pin control is drawn.
    menu->togglePin(menu->row(QStringLiteral("web"))->item());
    // The rows change order only after the toggle has gone through the provider and the database,
    // hence the longer limit.
    const bool rebuilt = waitUntil([&] { return menu->shownItems().value(0).id == QLatin1String("web"); }, 10000);
    // Unset before the assertion, because a failing ASSERT leaves the function at once and the
    // global pointer would outlive the local database.
    WDb::setInstance(nullptr);
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(menu->shownItems().value(0).isActive);
    // One toggle shows in three places: the open sheet, the provider's list and the floating
    // button, which now offers "web" beside "add".
    EXPECT_EQ(settings->pinnedFeatures(), QStringList { QStringLiteral("web") });
    EXPECT_EQ(page->floatingBtn()->ids(), QStringList({ QStringLiteral("web"), QStringLiteral("add") }));
    WNavigatorUtils::safePop(page, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return sheet->done; }));
    // The pin is tracked; the report's request ends before the test does.
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/track")) >= 1; }, 10000));
    // Lets the answer to the tracking call be delivered while the page and services still exist.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
