/*
 * Drives the home page through its public methods and app-wide events, and checks what it shows,
 * which requests reach the test server and what ends up in stored preferences. Page tests sign in,
 * fill the local box or the server, swap fakes into the Services registry where needed, and then
 * call openPage; the page starts its work then, so that order matters. Timed behaviour runs on a
 * ManualClock that moves when advance is called, while waitUntil covers work that finishes on the
 * event loop. The HomeFilter tests need no page and call the filter functions and the view state
 * directly. Several tests also change process-wide state, such as the throttle table, the package
 * information and an environment variable, and put it back at the end.
 */
#include "home_fixture.h"
#include "support/services/bare_services.h"

#include "kit/theme/w_theme_context.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_navigator.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_event_emitter.h"
#include "kit/w_package_utils.h"
#include "shell/home/home_filter.h"
#include "shell/home/home_sidebar_chrome.h"
#include "shell/home/hp_content.h"
#include "shell/home/mac_home_sidebar.h"
#include "shell/layout/mac_resizable_sidebar_layout.h"
#include "shell/services/notebook_services.h"
#include "shell/services/source_services.h"
#include "shell/update/mac_update_utils.h"
#include "shell/w_event_emitter_extension.h"
#include "support/manual_clock.h"
#include "support/stderr_capture.h"
#include "ui_kit/scroll/w_scroll_controller.h"
#include "ui_kit/widgets/w_text.h"

#include <QDir>
#include <QPointer>
#include <QSet>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

using testsupport::waitUntil;

namespace {

// A source store whose pending transcriptions and fetches are counted on the kit's clock.
class CountingSources : public testsupport::FakeSourceStore {
public:
    // Holds one entry per processJob call, in call order, so the size tells how many jobs have
    // started and the values tell when. A time is added before the coroutine returns, so it marks
    // the start of a job.
    QList<qint64> processedAt;
    int transcriptFetches = 0;
    int contentFetches = 0;
    // Limits the pending jobs to "audio2" sources. A "text2" source in the same notebook must
    // therefore not use up a turn in the sequence.
    bool hasJobItem(const SourceModel& source) const override { return source.type == QStringLiteral("audio2"); }
    QCoro::Task<void> processJob(SourceModel) override
    {
        processedAt.append(WUiClock::instance().now());
        co_return;
    }
    QCoro::Task<void> fetchAudioTranscript(SourceModel) override
    {
        ++transcriptFetches;
        co_return;
    }
    QCoro::Task<void> fetchTextContent(SourceModel) override
    {
        ++contentFetches;
        co_return;
    }
};

// Sources handed in directly, for the filter.
class GivenSources : public testsupport::BareSourceServices {
public:
    QList<SourceModel> sources;
    QList<SourceModel> list() const override { return sources; }
    // Returns the first match in list order, or nothing when the notebook has no source. That
    // order decides which source's text a search can see: with sources 30 and 31 both in notebook
    // 3, 30 is the one returned.
    std::optional<SourceModel> getSourceByNotebook(const NotebookModel& notebook) const override
    {
        for (const SourceModel& source : sources)
            if (source.nid == notebook.id)
                return source;
        return std::nullopt;
    }
};

// Keeps the order of the list and puts an empty string where a notebook has no title, so a
// comparison checks the order and the number of notebooks as well as their names.
QStringList titlesOf(const QList<NotebookModel>& notebooks)
{
    QStringList titles;
    for (const NotebookModel& notebook : notebooks)
        titles.append(notebook.title.value_or(QString()));
    return titles;
}

} // namespace

TEST_F(HomeTest, LocalNotebooksShowAtOnceWithoutAskingTheServer)
{
    signIn(QStringLiteral("zub.someone"));
    // The older notebook is stored first, so the expected order, Newer before Older, can't come
    // from the order of insertion. It comes from the third argument, 1000 against 0, with the
    // larger value listed first.
    storeLocally({ homeNotebook(1, QStringLiteral("Older"), 0), homeNotebook(2, QStringLiteral("Newer"), 1000) });
    // The library is built once, loaded: never first as a loading view the load replaces.
    bool builtBeforeTheLoad = true;
    // The hook receives the page as soon as it is created and returns the widget to show. The flag
    // starts as true, so the test also fails if the hook does not run at all.
    openPage(false, QSize(1280, 800), [&](HomePage* created) {
        builtBeforeTheLoad = created->library() != nullptr;
        return created;
    });
    EXPECT_FALSE(builtBeforeTheLoad);
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(page->loadStat(), WStat::success);
    ASSERT_NE(page->library(), nullptr);
    EXPECT_EQ(page->library()->shownKind(), QStringLiteral("grid"));
    EXPECT_EQ(titlesOf(Services::get<NotebookServices>().list()), QStringList({ QStringLiteral("Newer"), QStringLiteral("Older") }));

    // Pull-to-refresh re-reads the box only.
    bool refreshed = false;
    QObject::connect(&Services::get<NotebookServices>(), &NotebookServices::changed, page, [&] { refreshed = true; });
    page->library()->refresh();
    ASSERT_TRUE(waitUntil([&] { return refreshed; }));
    // Checked after the refresh, so a zero covers both the first load and the refresh.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_notebook"), QStringLiteral("GET")), 0);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_source"), QStringLiteral("GET")), 0);
}

// With nothing stored locally the page has to ask the server, and the source request depends on
// the first answer because it carries the ids of the notebooks received.
TEST_F(HomeTest, AnEmptyBoxAsksForNotebooksThenTheirSources)
{
    signIn(QStringLiteral("zub.someone"));
    server.addRecord(QStringLiteral("zub_notebook"), { { "id", 41 }, { "title", "From the server" } });
    server.addRecord(QStringLiteral("zub_source"), { { "id", 5 }, { "nid", 41 }, { "type", "text" }, { "content", "hello" } });
    openPage();
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(page->loadStat(), WStat::success);
    const QList<testserver::LoggedRequest> requests = server.requests();
    // -1 stands for "not seen yet". The test against it in the loop keeps the index of the first
    // request to each path, so later repeats can't change the order being checked.
    int notebookAt = -1;
    int sourceAt = -1;
    for (int i = 0; i < requests.size(); ++i) {
        if (requests[i].path == QStringLiteral("/rest/zub_notebook") && notebookAt < 0)
            notebookAt = i;
        if (requests[i].path == QStringLiteral("/rest/zub_source") && sourceAt < 0)
            sourceAt = i;
    }
    ASSERT_GE(notebookAt, 0);
    // This also proves that a source request was made: notebookAt is at least 0 here, so a
    // sourceAt still at -1 would fail.
    ASSERT_GT(sourceAt, notebookAt);
    EXPECT_EQ(requests[sourceAt].queryValues(QStringLiteral("notebooks")), QStringList({ QStringLiteral("41") }));
    EXPECT_EQ(titlesOf(Services::get<NotebookServices>().list()), QStringList({ QStringLiteral("From the server") }));
    EXPECT_EQ(Services::get<SourceServices>().list().size(), 1);
}

TEST_F(HomeTest, ANewAccountAsksTheServerForNothing)
{
    signIn(QStringLiteral("zub.someone"));
    // The record is there to make the test mean something: if the page did ask, the library would
    // have a notebook to show and would not be "empty".
    server.addRecord(QStringLiteral("zub_notebook"), { { "id", 41 }, { "title", "Not asked for" } });
    openPage(true);
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(page->loadStat(), WStat::success);
    EXPECT_EQ(page->library()->shownKind(), QStringLiteral("empty"));
    // The link is missing because neither a folder nor a search is narrowing the list. An empty
    // result inside a folder with a search does show it.
    EXPECT_EQ(page->library()->goBackLink(), nullptr);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_notebook")), 0);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_source")), 0);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_settings/0")), 0);
}

TEST_F(HomeTest, AFailedListShowsTheErrorViewWhoseRetryLoadsAgain)
{
    signIn(QStringLiteral("zub.someone"));
    server.addRecord(QStringLiteral("zub_notebook"), { { "id", 41 }, { "title", "Second time lucky" } });
    // The failure is scripted for one request, so the second GET gets the stored record. The final
    // count of 2 is the failed load plus the retry, which shows that the page does not ask again
    // by itself.
    server.script(QStringLiteral("GET"), QStringLiteral("/rest/zub_notebook"), testserver::Scripted::http(500).times(1));
    openPage();
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(page->loadStat(), WStat::error);
    ASSERT_NE(page->library(), nullptr);
    EXPECT_EQ(page->library()->shownKind(), QStringLiteral("error"));
    page->library()->retry();
    ASSERT_TRUE(waitUntil([&] { return page->loadStat() == WStat::success; }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_notebook"), QStringLiteral("GET")), 2);
    EXPECT_EQ(page->library()->shownKind(), QStringLiteral("grid"));
}

TEST_F(HomeTest, AFailingFolderInitIsLoggedAndTheLibraryStillLoads)
{
    signIn(QStringLiteral("zub.someone"));
    auto folders = std::make_shared<ListedFolders>();
    folders->failInit = true;
    Services::set<FolderServices>(folders);
    storeLocally({ homeNotebook(1, QStringLiteral("Kept")) });
    Services::set<FolderServices>(folders);
    // Capturing has to begin before the page opens, because the message is written during its
    // start.
    testsupport::StderrCapture capture;
    openPage();
    ASSERT_TRUE(waitLoaded());
    const QString log = capture.text();
    EXPECT_TRUE(log.contains(QStringLiteral("failed to init folder: "))) << log.toStdString();
    EXPECT_EQ(page->loadStat(), WStat::success);
    // No folders: the start work asks the server for them.
    EXPECT_TRUE(waitUntil([&] { return folders->syncs == 1; }));
}

TEST_F(HomeTest, LeavingThePageMidStartIsSafe)
{
    signIn(QStringLiteral("zub.someone"));
    server.addRecord(QStringLiteral("zub_notebook"), { { "id", 41 }, { "title", "Late" } });
    // The delay keeps the answer open long enough to close the window between request and reply.
    // Waiting until the server has logged the GET makes sure the load is really under way at that
    // moment.
    server.script(QStringLiteral("GET"), QStringLiteral("/rest/zub_notebook"), testserver::Scripted::delay(300));
    openPage();
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/zub_notebook"), QStringLiteral("GET")) == 1; }));
    // Signed out while the list is on its way.
    window.reset();
    EXPECT_TRUE(page.isNull());
    // The answer arrives with nobody left to show it.
    EXPECT_TRUE(waitUntil([&] { return Services::get<NotebookServices>().hasData(); }));
}

TEST_F(HomeTest, PendingTranscriptionsResumeOneIntervalApartUntilThePageGoes)
{
    // Four of the five sources are "audio2" and one is "text2". The text source sits between the
    // third and fourth audio source.
    signIn(QStringLiteral("zub.someone"));
    storeLocally({ homeNotebook(1, QStringLiteral("Audio")) },
        { homeSource(11, 1, QStringLiteral("audio2")), homeSource(12, 1, QStringLiteral("audio2")),
            homeSource(13, 1, QStringLiteral("audio2")), homeSource(14, 1, QStringLiteral("text2")),
            homeSource(15, 1, QStringLiteral("audio2")) });
    auto sources = std::make_shared<CountingSources>();
    Services::set<SourceServices>(sources);
    HomeTimings::setForTests({ .pendingTranscribeMs = 1000 });
    testsupport::ManualClock clock;
    openPage();
    // Advancing by zero runs what is already due without moving the time, so the first job is
    // recorded at 0.
    clock.advance(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitUntil([&] { return sources->processedAt.size() == 1; }));
    EXPECT_EQ(sources->processedAt, QList<qint64>({ 0 }));
    // 999 ms followed by 1 ms pins the interval to exactly 1000: nothing may start at 999, and the
    // second job must be recorded at 1000.
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(sources->processedAt.size(), 1);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return sources->processedAt.size() == 2; }));
    EXPECT_EQ(sources->processedAt[1], 1000);
    clock.advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return sources->processedAt.size() == 3; }));
    EXPECT_EQ(sources->processedAt[2], 2000);

    // "Sync" fetches missing transcripts and contents again.
    clock.advance(std::chrono::milliseconds(200));
    const int transcripts = sources->transcriptFetches;
    const int contents = sources->contentFetches;
    // One transcript fetch for each audio source (11, 12, 13 and 15) and one content fetch for
    // text source 14. After the sync event both counts must have doubled, to 8 and 2.
    EXPECT_EQ(transcripts, 4);
    EXPECT_EQ(contents, 1);
    WEventEmitterExtension::emitSync();
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(waitUntil([&] { return sources->transcriptFetches == 2 * transcripts; }));
    EXPECT_EQ(sources->contentFetches, 2 * contents);

    // Leaving the page stops the sequence before the fourth.
    window.reset();
    // The clock stands at 2400 when the page goes, and the fourth job would be due at 3000. Moving
    // on to 7400 passes that point, so a timer that outlived the page would show up as a fourth
    // entry.
    clock.advance(std::chrono::milliseconds(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(sources->processedAt.size(), 3);
}

// Runs each case against the same three notebooks, which differ in folder, tags and sources, so
// every way of matching can be told apart by the titles it returns.
TEST(HomeFilter, GetListByFolderTagsTitleHashtagsAndFirstSource)
{
    testsupport::BareNotebookServices notebooks;
    GivenSources sources;
    NotebookModel design = homeNotebook(1, QStringLiteral("Design review"));
    design.fid = 9;
    design.tag_list = QStringList({ QStringLiteral("#ux"), QStringLiteral("#Alpha") });
    NotebookModel video = homeNotebook(2, QStringLiteral("Talk"));
    // The double "#" checks how much is stripped for the tag filter: one is dropped, which leaves
    // "#x" as the text to match.
    video.tag_list = QStringList({ QStringLiteral("##x") });
    NotebookModel notes = homeNotebook(3, QStringLiteral("Notes"));
    SourceModel talk = homeSource(20, 2, QStringLiteral("youtube2"));
    talk.script = QStringLiteral("We discussed the QUARTERLY roadmap");
    sources.sources = { talk, homeSource(30, 3, QStringLiteral("text"), QStringLiteral("Grocery list")),
        homeSource(31, 3, QStringLiteral("text"), QStringLiteral("only in a later source")) };
    const QList<NotebookModel> all { design, video, notes };
    const FolderModel folder = homeFolder(9, QStringLiteral("Work"));
    struct Case {
        // An empty search or an empty tag list leaves that filter off, as the first case shows by
        // returning all three notebooks. Filters that are set must all match: "talk" inside the
        // folder finds nothing, since the Talk notebook is not in folder 9.
        QString search;
        QStringList tags;
        bool inFolder;
        QStringList titles;
    };
    const Case cases[] = {
        { {}, {}, false, { "Design review", "Talk", "Notes" } },
        { {}, {}, true, { "Design review" } },
        { QStringLiteral("REVIEW"), {}, false, { "Design review" } },
        { QStringLiteral("quarterly"), {}, false, { "Talk" } }, // the video link's transcript
        { QStringLiteral("grocery"), {}, false, { "Notes" } }, // the first source's content
        { QStringLiteral("later source"), {}, false, {} }, // a later source is not searched
        { {}, { QStringLiteral("Alpha") }, false, { "Design review" } },
        { {}, { QStringLiteral("Alpha"), QStringLiteral("ux") }, false, { "Design review" } }, // sorted, joined
        { {}, { QStringLiteral("ux"), QStringLiteral("Alpha") }, false, {} },
        { {}, { QStringLiteral("lph") }, false, { "Design review" } }, // a substring
        { {}, { QStringLiteral("#x") }, false, { "Talk" } }, // only one "#" dropped
        { QStringLiteral("talk"), {}, true, {} },
        // A search finds a notebook by its hashtags, with or without the "#".
        { QStringLiteral("alpha"), {}, false, { "Design review" } },
        { QStringLiteral("#UX"), {}, false, { "Design review" } },
        { QStringLiteral("#"), {}, false, {} },
        { QStringLiteral("#x"), {}, false, { "Design review", "Talk" } },
    };
    // For the tag filter the notebook's tags are sorted and joined, and the chosen tags are joined
    // in the order given. "#ux" and "#Alpha" become Alpha then ux, so choosing Alpha and ux
    // matches while ux and Alpha does not. A text search for "#x" finds both notebooks: "##x"
    // contains it as written, and "#ux" matches once the "#" of the search is ignored. A bare "#"
    // finds nothing, although tags contain that sign.
    for (const Case& c : cases) {
        // Naming the optional type in one branch gives the conditional a common type with
        // std::nullopt; a plain folder there would not compile.
        const QList<NotebookModel> found
            = homeGetList(all, c.search, c.tags, c.inFolder ? std::optional<FolderModel>(folder) : std::nullopt, notebooks, sources);
        EXPECT_EQ(titlesOf(found), c.titles) << c.search.toStdString() << " " << c.tags.join(',').toStdString();
    }
}

TEST(HomeFilter, TagListOnlyWhenTagsAreEnabled)
{
    SettingsModel settings;
    // The flag is off although tags are stored and the notebooks carry some too, so the empty
    // result can come from nothing but the flag. Missing settings count as disabled in the same
    // way.
    settings.data = SettingsModel::Data { false, { QStringLiteral("a"), QStringLiteral("b") } };
    NotebookModel one = homeNotebook(1, QStringLiteral("x"));
    one.tag_list = QStringList({ QStringLiteral("b"), QStringLiteral("c") });
    NotebookModel two = homeNotebook(2, QStringLiteral("y"));
    two.tag_list = QStringList({ QStringLiteral("c"), QStringLiteral("d") });
    EXPECT_TRUE(homeGetTagList(settings, { one, two }).isEmpty());
    EXPECT_TRUE(homeGetTagList(std::nullopt, { one, two }).isEmpty());
    settings.data->tag_enabled = true;
    // The result joins the stored tags with those of the notebooks and drops repeats: a, b from
    // the settings, b, c from the first notebook and c, d from the second give a, b, c, d.
    EXPECT_EQ(homeGetTagList(settings, { one, two }),
        QStringList({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d") }));
}

TEST(HomeFilter, TheNewButtonShowsOnlyOnThePlainNotebookList)
{
    const HomeViewState plain;
    EXPECT_TRUE(plain.newButtonPresent());
    // Changes one field of a default state at a time, so each false answer shows that this field
    // is enough on its own to remove the button.
    auto with = [](auto change) {
        HomeViewState state;
        change(state);
        return state.newButtonPresent();
    };
    EXPECT_FALSE(with([](HomeViewState& s) { s.hasFolder = true; }));
    EXPECT_FALSE(with([](HomeViewState& s) { s.searchText = QStringLiteral("a"); }));
    EXPECT_FALSE(with([](HomeViewState& s) { s.hasSubPage = true; }));
    EXPECT_FALSE(with([](HomeViewState& s) { s.section = MacHomeSection::chat; }));
    EXPECT_FALSE(with([](HomeViewState& s) { s.isEditMode = true; }));
    EXPECT_FALSE(with([](HomeViewState& s) { s.recording = true; }));
    EXPECT_FALSE(with([](HomeViewState& s) { s.loading = true; }));
    EXPECT_FALSE(with([](HomeViewState& s) { s.selectedNotebookId = 4; }));
}

// Walks one page through a chain of states. Each block starts from what the previous one left
// behind, and handleTapAllNotebooks is the step that brings the page back to the plain list, so
// the blocks can't be reordered freely.
TEST_F(HomeTest, SearchFolderAndEmbeddedNotebookNavigation)
{
    signIn(QStringLiteral("zub.someone"));
    auto folders = std::make_shared<ListedFolders>();
    folders->folders = { homeFolder(9, QStringLiteral("Work")) };
    NotebookModel inFolder = homeNotebook(1, QStringLiteral("Alpha plan"));
    inFolder.fid = 9;
    storeLocally({ inFolder, homeNotebook(2, QStringLiteral("Beta notes")) });
    Services::set<FolderServices>(folders);
    testsupport::ManualClock clock;
    openPage();
    clock.advance(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitLoaded());
    EXPECT_TRUE(page->newButtonPresent());

    // Typing filters 300 ms after the last key.
    page->sidebar()->searchField()->setText(QStringLiteral("alp"));
    page->search()->change(QStringLiteral("alp"));
    clock.advance(std::chrono::milliseconds(200));
    page->search()->change(QStringLiteral("alph"));
    // The second key came at 200 ms, so its filter is due at 500. At 499 the text is still empty,
    // although the first key alone would have filtered at 300, so a new key must cancel the
    // earlier wait.
    clock.advance(std::chrono::milliseconds(299));
    EXPECT_EQ(page->nav().searchText, QString());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(page->nav().searchText, QStringLiteral("alph"));
    EXPECT_FALSE(page->newButtonPresent());
    EXPECT_EQ(page->column()->topBar(), nullptr);

    // Return filters at once and cancels the pending one.
    page->search()->change(QStringLiteral("zzz"));
    page->search()->submit(QStringLiteral("beta"));
    EXPECT_EQ(page->nav().searchText, QStringLiteral("beta"));
    // Goes past the 300 ms after which "zzz" would have been applied. If submit left that wait
    // running, it would now replace "beta".
    clock.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(page->nav().searchText, QStringLiteral("beta"));

    // A folder keeps the search; all notebooks clears both.
    page->handleFolderChanged(folders->folders[0]);
    EXPECT_EQ(page->nav().searchText, QStringLiteral("beta"));
    EXPECT_TRUE(page->nav().folder.has_value());
    // The folder holds just "Alpha plan" and the search is still "beta", so the two filters
    // together leave nothing. The way back is offered here because the list is narrowed.
    EXPECT_EQ(page->library()->shownKind(), QStringLiteral("empty"));
    EXPECT_NE(page->library()->goBackLink(), nullptr);
    page->handleTapAllNotebooks();
    EXPECT_EQ(page->nav().searchText, QString());
    EXPECT_FALSE(page->nav().folder.has_value());
    EXPECT_TRUE(page->sidebar()->searchField()->text().isEmpty());
    EXPECT_TRUE(page->newButtonPresent());

    // A second tap on the folder's row clears it; the New button stays away while it is chosen.
    page->sidebar()->toggleFolders();
    // The rows exist while the list is open, so it has to be opened before a row can be tapped.
    ASSERT_EQ(page->sidebar()->folderItems().size(), 1);
    page->sidebar()->folderItems()[0]->tap();
    EXPECT_EQ(page->nav().folder->fid, 9);
    EXPECT_FALSE(page->newButtonPresent());
    ASSERT_NE(page->column()->topBar(), nullptr);
    EXPECT_NE(page->column()->topBar()->backButton(), nullptr);
    page->sidebar()->folderItems()[0]->tap();
    EXPECT_FALSE(page->nav().folder.has_value());
    EXPECT_NE(page->column()->topBar()->logo(), nullptr);

    // A card opens its notebook inside the page; a second tap closes it.
    const NotebookModel beta = homeNotebook(2, QStringLiteral("Beta notes"));
    page->handleTapNotebook(beta);
    EXPECT_EQ(page->nav().notebookId, 2);
    EXPECT_NE(page->column()->details(), nullptr);
    EXPECT_FALSE(page->newButtonPresent());
    page->handleTapNotebook(beta);
    EXPECT_FALSE(page->nav().notebookId.has_value());
    EXPECT_NE(page->library(), nullptr);

    // A search hides the open notebook: the selection is cleared.
    page->handleTapNotebook(beta);
    page->search()->submit(QStringLiteral("notes"));
    EXPECT_FALSE(page->nav().notebookId.has_value());
    // Submitting an empty text ends the search, so the blocks that follow start without a filter.
    page->search()->submit(QString());
    EXPECT_NE(page->library(), nullptr);

    // The chat section, a sub page and a running recording keep the New button away.
    page->handleRag();
    EXPECT_EQ(page->nav().section, MacHomeSection::chat);
    EXPECT_FALSE(page->newButtonPresent());
    ASSERT_NE(page->ragPage(), nullptr);
    page->handleTapAllNotebooks();
    EXPECT_TRUE(page->newButtonPresent());
    page->handleTapTimeline();
    clock.advance(std::chrono::milliseconds(0));
    EXPECT_TRUE(MacDesktopSubPageController::instance().hasSubPage());
    EXPECT_FALSE(page->newButtonPresent());
    EXPECT_FALSE(page->newButtonSlot()->isVisible());
    // Searching closes the sub page, since the results belong to the library it covers.
    page->search()->submit(QStringLiteral("x"));
    EXPECT_FALSE(MacDesktopSubPageController::instance().hasSubPage());
    page->handleTapAllNotebooks();
    // The page is on the plain list, where the button was present a moment ago, and the service is
    // swapped without telling the page. The answer must therefore be worked out when it is asked
    // for, not remembered.
    Services::set<RecordingServices>(std::make_shared<RecordingNow>());
    EXPECT_FALSE(page->newButtonPresent());
}

TEST_F(HomeTest, ANotebookDeletedWhileOpenBringsTheLibraryBack)
{
    signIn(QStringLiteral("zub.someone"));
    storeLocally({ homeNotebook(1, QStringLiteral("Going")) });
    testsupport::ManualClock clock;
    openPage();
    clock.advance(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitLoaded());
    page->handleTapNotebook(homeNotebook(1, QStringLiteral("Going")));
    ASSERT_TRUE(page->nav().notebookId.has_value());
    // The box loses it and the store reloads.
    testsupport::await(WBoxStore::instance().deleteAllFromDisk());
    // Loads again from the box that has just been emptied, so the open notebook is no longer in
    // the list. The page has to drop its selection by itself, as nothing calls its navigation
    // here.
    testsupport::await(Services::get<NotebookServices>().init(false));
    clock.advance(std::chrono::milliseconds(0));
    EXPECT_FALSE(page->nav().notebookId.has_value());
    EXPECT_NE(page->library(), nullptr);
}

TEST_F(HomeTest, SidebarVisibleAndWidthFromPreferences)
{
    signIn(QStringLiteral("zub.someone"));
    openPage();
    EXPECT_TRUE(page->sidebarChrome()->isVisible());
    EXPECT_DOUBLE_EQ(page->sidebarChrome()->width(), 240);
    page->sidebarChrome()->setWidth(251.6);
    // The width is stored as a rounded whole number, so 251.6 becomes 252, and the next page opens
    // at 252 and not at 251.6. The write finishes some time after setWidth returns, hence the
    // wait.
    ASSERT_TRUE(waitUntil([] { return WStorageUtils::getInt(QStringLiteral("mac_sidebar_width")) == 252; }));
    page->sidebarChrome()->toggle();
    EXPECT_FALSE(page->sidebarChrome()->layout()->sidebarVisible());
    ASSERT_TRUE(waitUntil([] { return WStorageUtils::getBool(QStringLiteral("mac_sidebar_visible")) == false; }));

    // The next page starts from the stored values.
    window.reset();
    openPage();
    EXPECT_FALSE(page->sidebarChrome()->isVisible());
    EXPECT_DOUBLE_EQ(page->sidebarChrome()->width(), 252);
}

TEST_F(HomeTest, AnotherThemeBuildsThePageAgainKeepingWhatTheUserTyped)
{
    WThemeModeSwitcher switcher(WThemeMode::light, std::make_shared<MemoryThemeModeStore>());
    signIn(QStringLiteral("zub.someone"));
    openPage();
    ASSERT_TRUE(waitLoaded());
    {
        // Blocks the field's signals so that setting the text starts no search. The text then
        // lives in the field alone, and has to be carried over from there when the sidebar is
        // rebuilt.
        QSignalBlocker quiet(page->sidebar()->searchField());
        page->sidebar()->searchField()->setText(QStringLiteral("planning"));
    }
    // QPointer turns null when its object is destroyed, which lets the end of the test prove that
    // the old widgets are gone and not merely replaced.
    const QPointer<MacHomeSidebar> lightSidebar = page->sidebar();
    const QPointer<HPContent> lightLibrary = page->findChild<HPContent*>();
    ASSERT_TRUE(lightLibrary);
    // Asks the page for its sidebar on each call, so the same helper reads the old sidebar before
    // the switch and the new one after it. Labels without a colour of their own are left out.
    const auto labelColours = [this] {
        QSet<QRgb> colours;
        for (const WText* text : page->sidebar()->findChildren<WText*>()) {
            if (const std::optional<WColor> colour = text->effectiveStyle().color)
                colours.insert(colour->value());
        }
        return colours;
    };
    const QRgb lightText = myColorTheme().text.value();
    // Without this check, the later one that the light colour is absent could pass simply because
    // no label had used it.
    ASSERT_TRUE(labelColours().contains(lightText));

    switcher.setMode(WThemeMode::dark);
    ASSERT_FALSE(isLightMode());
    // Built again: no label keeps the light theme's text colour, the library is a new one, and
    // the search keeps its text.
    EXPECT_NE(page->sidebar(), lightSidebar.data());
    EXPECT_FALSE(labelColours().contains(lightText));
    EXPECT_TRUE(labelColours().contains(myColorTheme().text.value()));
    EXPECT_EQ(page->sidebar()->searchField()->text(), QStringLiteral("planning"));
    // deleteLater leaves the old widgets alive until deferred deletions are handled. Sending those
    // events here makes the null checks below certain.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(lightLibrary.isNull());
    EXPECT_TRUE(lightSidebar.isNull());
    ASSERT_NE(page->findChild<HPContent*>(), nullptr);
    EXPECT_EQ(page->sidebarChrome()->layout()->contentBackground(), myColorTheme().background);
    EXPECT_EQ(page->sidebarChrome()->layout()->sidebar(), page->sidebar());
}

// The label is chosen in order: a fixed name without a user, then the email, then the login id,
// shown whole if it is an address and otherwise cut to its last nine characters.
TEST_F(HomeTest, FooterLabelFromTheUser)
{
    EXPECT_EQ(MacHomeSidebar::footerLabel(nullptr), QStringLiteral("Ostrel"));
    signIn(QStringLiteral("zub.0123456789abc"), QStringLiteral("someone@example.com"));
    EXPECT_EQ(MacHomeSidebar::footerLabel(users), QStringLiteral("someone@example.com"));
    // An email of nothing but spaces counts as missing, so the login id is used: the last nine
    // characters of zub.0123456789abc are 456789abc.
    users->setUser(WUser::fromJson({ { "id", 7 }, { "login_id", "zub.0123456789abc" }, { "email", "  " } }));
    EXPECT_EQ(MacHomeSidebar::footerLabel(users), QStringLiteral("456789abc"));
    // A login id that is an address shows whole, not its last nine characters ("ample.com").
    users->setUser(WUser::fromJson({ { "id", 7 }, { "login_id", "newuser@example.com" } }));
    EXPECT_EQ(MacHomeSidebar::footerLabel(users), QStringLiteral("newuser@example.com"));
}

TEST_F(HomeTest, TheBindingQuestionIsAskedOnlyOfGuestsAndStoresNothingYet)
{
    storeLocally({ homeNotebook(1, QStringLiteral("Kept")) });
    struct Case {
        QString loginId;
        bool migrated;
        int requests;
    };
    const Case cases[] = {
        { QStringLiteral("zub.dev1"), true, 0 }, // already answered
        { QStringLiteral("zub.someone"), false, 0 }, // not a guest
        { QStringLiteral("zub.dev1"), false, 1 },
    };
    for (const Case& c : cases) {
        // Each round counts its own requests. Without clearing the log, the question or the
        // settings request of an earlier round could satisfy the checks of a later one.
        server.clearLog();
        testsupport::await(WStorageUtils::remove(QStringLiteral("migration")));
        if (c.migrated)
            testsupport::await(WStorageUtils::putBool(QStringLiteral("migration"), true));
        delete users;
        users = nullptr;
        signIn(c.loginId);
        // Another account on this device: "existed" is true.
        server.addUser({ { "login_id", "zub.other" }, { "device_code", "dev1" } });
        openPage();
        ASSERT_TRUE(waitLoaded());
        // The rest of the start work has run once the settings or the profile were asked for.
        ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/zub_settings/0")) >= 1; }));
        if (c.requests) {
            ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/migration"), QStringLiteral("GET")) == 1; }));
        }
        // Gives a request that should not happen a last chance to go out before the count is
        // compared with 0.
        QCoreApplication::processEvents();
        EXPECT_EQ(server.count(QStringLiteral("/rest/migration"), QStringLiteral("GET")), c.requests) << c.loginId.toStdString();
        // In the round where the question is asked, the key must still be absent: asking alone
        // doesn't mark it as answered, so it can be asked again.
        EXPECT_EQ(WStorageUtils::getBool(QStringLiteral("migration")), c.migrated ? std::optional<bool>(true) : std::nullopt);
        // Closes the page before the next round deletes the user object it was opened with.
        window.reset();
    }
}

namespace {

// Counts the republished live transcripts.
class LiveSources : public testsupport::FakeSourceStore {
public:
    QList<bool> published; // isFinal per call
    std::optional<SourceModel> selectedAudioSource() const override { return selected; }
    void handleUpdateLiveTranscript(const SourceModel&, const std::optional<QList<AudioTranscript>>&, bool isFinal) override
    {
        published.append(isFinal);
    }
    // Stands for the recording in progress. While it is empty, live transcript updates have no
    // source to belong to and must be ignored.
    std::optional<SourceModel> selected;
};

} // namespace

TEST_F(HomeTest, LiveTranscriptsArePublishedThrottledAndOnceMoreWhenFinished)
{
    signIn(QStringLiteral("zub.someone"));
    storeLocally({ homeNotebook(1, QStringLiteral("Live")) });
    auto sources = std::make_shared<LiveSources>();
    Services::set<SourceServices>(sources);
    testsupport::ManualClock clock;
    openPage();
    clock.advance(std::chrono::milliseconds(0));
    // Nothing is recording: ignored.
    WEventEmitterExtension::emitUpdateLiveTranscript({});
    EXPECT_TRUE(sources->published.isEmpty());
    sources->selected = homeSource(77, 1, QStringLiteral("audio2"));
    WEventEmitterExtension::emitUpdateLiveTranscript({});
    WEventEmitterExtension::emitUpdateLiveTranscript({});
    // The first update goes out at once and opens the throttle window; the second falls inside it
    // and is held back, so one entry is expected.
    EXPECT_EQ(sources->published, QList<bool>({ false }));
    // The final one ends the window: the next update goes out at once.
    WEventEmitterExtension::emitFinishTranscribe(*sources->selected);
    WEventEmitterExtension::emitUpdateLiveTranscript({});
    // The clock has not moved since the first update, so the window can't have run out by itself.
    // The last entry is there because finishing published a final transcript and ended the window.
    EXPECT_EQ(sources->published, QList<bool>({ false, true, false }));
    // The last update opened a new window in the shared throttle table. It is removed so that it
    // can't hold back updates for the same key in a later test.
    WDebounceAndThresholdUtils::instance().removeThrottle(sources->realtimeTranscriptShareId(*sources->selected));
}

TEST_F(HomeTest, ANewNotebookScrollsTheLibraryToTheTop)
{
    signIn(QStringLiteral("zub.someone"));
    QList<NotebookModel> many;
    // The falling third argument makes each notebook older than the one before. Thirty of them
    // make the library taller than its view, so there is room to scroll to 100.
    for (int i = 1; i <= 30; ++i)
        many.append(homeNotebook(i, QStringLiteral("Notebook %1").arg(i), -i));
    storeLocally(many);
    HomeTimings::setForTests({ .scrollToTopDelayMs = 800, .scrollToTopMs = 400 });
    testsupport::ManualClock clock;
    openPage();
    clock.advance(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitLoaded());
    QCoreApplication::processEvents();
    WScrollController* scroll = page->scrollController();
    ASSERT_TRUE(scroll->hasClients());
    ASSERT_GT(scroll->maxExtent(), 100);
    scroll->jumpTo(100);
    WEventEmitterExtension::emitAddedNotebook(homeNotebook(99, QStringLiteral("New")));
    // The scroll waits 800 ms and then takes 400, so it runs from 800 to 1200. At 799 nothing has
    // moved, at 1000 the offset lies between 0 and 100, and at 1300 it must be 0. The middle check
    // gives just a range, so it holds for different easing curves.
    clock.advance(std::chrono::milliseconds(799));
    EXPECT_EQ(scroll->offset(), 100);
    clock.advance(std::chrono::milliseconds(201));
    EXPECT_GT(scroll->offset(), 0);
    EXPECT_LT(scroll->offset(), 100);
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(scroll->offset(), 0);
}

TEST_F(HomeTest, TheFolderListOpensAndClosesOverItsDurationWhileTheChevronTurns)
{
    auto folders = std::make_shared<ListedFolders>();
    folders->folders = { homeFolder(9, QStringLiteral("Work")), homeFolder(10, QStringLiteral("Home")) };
    Services::set<FolderServices>(folders);
    testsupport::ManualClock clock;
    // The sidebar is built on its own, without a page, so nothing else sets its size or opens the
    // list.
    MacHomeSidebar sidebar({});
    sidebar.resize(240, 600);
    auto* section = sidebar.findChild<SidebarExpandSection*>();
    auto* chevron = sidebar.findChild<SidebarChevron*>();
    ASSERT_NE(section, nullptr);
    ASSERT_NE(chevron, nullptr);
    EXPECT_EQ(section->height(), 0);

    sidebar.toggleFolders();
    ASSERT_EQ(sidebar.folderItems().size(), 2);
    // The target height is read from the size hint, because the section itself still has height 0
    // when the opening starts.
    const int full = section->child()->sizeHint().height();
    ASSERT_GT(full, 0);
    EXPECT_DOUBLE_EQ(chevron->newAngle(), -90);
    // Two steps of 110 ms cover the whole animation. After the first, height and angle must lie
    // strictly between their ends, which shows that both are moving together and neither jumps.
    clock.advance(std::chrono::milliseconds(110));
    EXPECT_GT(section->height(), 0);
    EXPECT_LT(section->height(), full);
    EXPECT_GT(chevron->newAngle(), -90);
    EXPECT_LT(chevron->newAngle(), 0);
    clock.advance(std::chrono::milliseconds(110));
    EXPECT_EQ(section->height(), full);
    EXPECT_DOUBLE_EQ(chevron->newAngle(), 0);
    EXPECT_FALSE(chevron->isAnimating());

    // Closing keeps the rows until the section has shrunk away.
    sidebar.toggleFolders();
    // folderItems is empty as soon as closing starts, while the row widgets stay inside the
    // section's child. Code that needs the rows must not take them from the shrinking section.
    EXPECT_TRUE(sidebar.folderItems().isEmpty());
    clock.advance(std::chrono::milliseconds(110));
    EXPECT_GT(section->height(), 0);
    EXPECT_FALSE(section->child()->findChildren<SidebarNavItem*>().isEmpty());
    clock.advance(std::chrono::milliseconds(110));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(section->height(), 0);
    EXPECT_TRUE(section->child()->findChildren<SidebarNavItem*>().isEmpty());
}

// The running build is 120 and the feed offers 121, so an update is due. The package information
// is read from a file named by an environment variable, so the file has to be written and closed,
// and the variable set, before init runs.
TEST_F(HomeTest, TheStartedPageOffersANewerBuildOncePerProcess)
{
    QTemporaryDir deploymentDir;
    ASSERT_TRUE(deploymentDir.isValid());
    const QString deployment = QDir(deploymentDir.path()).filePath(QStringLiteral("deployment.json"));
    QFile file(deployment);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"build_number": "120"})");
    file.close();
    qputenv("OSTREL_DEPLOYMENT", deployment.toUtf8());
    WPackageUtils::resetForTests();
    testsupport::await(WPackageUtils::init());
    MacUpdateUtils::resetForTests();
    server.setUpdateFeed(nlohmann::ordered_json { { "has_update", true }, { "latest_version", "4.0.0" },
        { "latest_build", 121 }, { "download_url", "https://example.org/Ostrel.dmg" } });
    signIn(QStringLiteral("zub.someone"));
    storeLocally({ homeNotebook(1, QStringLiteral("Kept")) });
    WNavigator* navigator = nullptr;
    // Captures the navigator variable by reference, so it works before a page exists and follows
    // the newer navigator once a second page is opened. The cast gives null for a route that shows
    // another kind of view.
    const auto shownAlert = [&navigator] {
        WRoute* route = navigator ? navigator->currentRoute() : nullptr;
        return route && qobject_cast<WMacAlertView*>(route->view());
    };
    // Wraps the page in a navigator, which the alert needs as a place to appear, and remembers it
    // for shownAlert. The assignment's value is returned as the widget to show.
    const auto inNavigator = [&navigator](HomePage* home) -> QWidget* { return navigator = new WNavigator(home); };
    openPage(false, QSize(1280, 800), inNavigator);
    ASSERT_TRUE(waitUntil(shownAlert));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_mac_update"), QStringLiteral("GET")), 1);
    navigator->pop();

    // A home page built again in the same process (after a sign-in) asks nothing more.
    openPage(false, QSize(1280, 800), inNavigator);
    ASSERT_TRUE(waitLoaded());
    // Something that must not happen can't be waited for, so the event loop is turned a fixed
    // number of times to let a second request or alert appear.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(shownAlert());
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_mac_update"), QStringLiteral("GET")), 1);

    // Clears the once-per-process mark and the package information. The variable is removed before
    // the package reset, so that later tests read neither the temporary file nor what was loaded
    // from it.
    MacUpdateUtils::resetForTests();
    qunsetenv("OSTREL_DEPLOYMENT");
    WPackageUtils::resetForTests();
}
