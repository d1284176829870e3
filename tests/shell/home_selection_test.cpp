/*
 * Runs the home page's selection mode from ticking notebooks to the end of each bulk action. The
 * notebook, source and folder services are in-memory fakes that the fixture registers before the
 * page is built, while merge requests go over HTTP to the fixture's test server. A test fills the
 * fakes, opens the page inside a navigator and an overlay host, ticks notebooks through the page's
 * own handlers and starts an action by its id. Results are then read from the fakes, the server's
 * request log, the current toast and the alert on top of the navigator. Animations are moved by a
 * manual clock where a test looks at them midway.
 */
#include "data/catalog/app_message_keys.h"
#include "home_fixture.h"
#include "support/services/bare_services.h"

#include "data/catalog/data_resources.h"
#include "kit/async/completer.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_animation_switcher.h"
#include "kit/ui/w_custom_loading.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/w_day_utils.h"
#include "kit/w_i18n.h"
#include "notebooks/card/t_notebook_card.h"
#include "shell/home/floating_btn.h"
#include "shell/home/home_selection.h"
#include "shell/home/mac_home_sidebar.h"
#include "support/manual_clock.h"
#include "support/snapshot.h"
#include "support/task_outcome.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"

#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using testsupport::waitUntil;

namespace {

using Json = nlohmann::ordered_json;

// Notebooks in memory, shown with the app's card; what the bulk actions asked is kept.
class SelectionNotebooks : public testsupport::BareNotebookServices {
public:
    // Kept in display order. `add` puts a new notebook in front, which is why the merge test finds
    // the merged one with `first()`.
    QList<NotebookModel> notebooks;
    QList<qint64> removed;
    // `updates` and `updateKeptTime` get one entry per call, so their indexes match until one is
    // cleared alone. The folder test clears only `updates`, and so reads `updateKeptTime[0]`
    // before that.
    QList<std::pair<qint64, Json>> updates;
    QList<bool> updateKeptTime;

    QList<NotebookModel> list() const override { return notebooks; }
    QCoro::Task<NotebookModel> add(NotebookModel notebook, WCancelTokenPtr) override
    {
        // The merged notebook comes with its server id: only stored.
        if (!notebook.id || *notebook.id <= 0)
            throw WException(QStringLiteral("error"), QStringLiteral("not from the server"));
        notebooks.prepend(notebook);
        emit changed();
        co_return notebook;
    }
    QCoro::Task<void> remove(NotebookModel notebook, bool) override
    {
        removed.append(notebook.id.value_or(0));
        // The ids are compared as optionals, so a notebook without an id would match the stored
        // ones that have none either.
        notebooks.removeIf([&](const NotebookModel& item) { return item.id == notebook.id; });
        emit changed();
        co_return;
    }
    // The change is logged but not applied and no `changed` is emitted, so a moved notebook keeps
    // its old folder in this list. The folder test relies on this when it moves notebook 1 twice.
    QCoro::Task<NotebookModel> partialUpdate(NotebookModel notebook, Json changes, NotebookUpdateOptions options) override
    {
        updates.append(std::make_pair(notebook.id.value_or(0), changes));
        updateKeptTime.append(!options.updateUpdatedTime);
        co_return notebook;
    }
    QWidget* buildNotebookCard(const NotebookCardParams& params, QWidget* parent) override
    {
        return new TNotebookCard(params, parent);
    }
};

// Sources in memory; some can be marked as still transcribing.
class SelectionSources : public testsupport::BareSourceServices {
public:
    QList<SourceModel> sources;
    QSet<qint64> transcribing;
    std::optional<SourceModel> recorded;

    QList<SourceModel> list() const override { return sources; }
    std::optional<SourceModel> selectedAudioSource() const override { return recorded; }
    QList<SourceModel> getSourcesByNotebook(const NotebookModel& notebook) const override
    {
        QList<SourceModel> found;
        // The id is checked first because two empty optionals compare equal: without it a notebook
        // with no id would collect the sources that have no `nid`. Sources come out in the order
        // they were added.
        for (const SourceModel& source : sources)
            if (notebook.id && source.nid == notebook.id)
                found.append(source);
        return found;
    }
    std::optional<SourceModel> getSourceByNotebook(const NotebookModel& notebook) const override
    {
        const QList<SourceModel> found = getSourcesByNotebook(notebook);
        return found.isEmpty() ? std::nullopt : std::optional<SourceModel>(found.first());
    }
    // Appends, so the sources stored by a merge start at the old size of the list. Unlike the
    // notebook fake it accepts a source whatever its id.
    QCoro::Task<SourceModel> add(SourceModel source) override
    {
        sources.append(source);
        emit changed();
        co_return source;
    }
    bool isTranscribing(const SourceModel& source) const override
    {
        return transcribing.contains(source.id.value_or(0));
    }
};

// The folder picker's double: answers what the test scripted and keeps the preselection.
class PickedFolders : public testsupport::BareFolderServices {
public:
    // An empty optional means the picker was dismissed, and a `FolderChoice` without a folder is
    // the all-notebooks row. Neither may move anything.
    std::optional<FolderChoice> answer;
    // One entry per opening of the picker. An empty entry means it was opened with no folder
    // preselected.
    QList<std::optional<qint64>> opened;
    QCoro::Task<std::optional<FolderChoice>> pickFolder(QWidget*, std::optional<qint64> current) override
    {
        opened.append(current);
        co_return answer;
    }
};

NotebookModel selectionNotebook(qint64 id, const QString& title, qint64 updatedMs, std::optional<qint64> fid = {})
{
    NotebookModel notebook = homeNotebook(id, title, updatedMs);
    notebook.fid = fid;
    return notebook;
}

// The title names the source's own id, so the merge test can tell whether a source was sent under
// its own title or under that of its notebook.
SourceModel selectionSource(qint64 id, qint64 nid, const QString& type, const QString& content = {})
{
    SourceModel source = homeSource(id, nid, type, content);
    source.title = QStringLiteral("source %1").arg(id);
    return source;
}

class HomeSelectionTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        // This is about the navigator's transitions, so alerts are there at once. The check
        // circles still slide, as the first test measures.
        WNavigator::setAnimationsEnabled(false);
        initDataResources();
        // Awaited here because the tests compare toasts and alert titles with the English text.
        QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        notebooks = std::make_shared<SelectionNotebooks>();
        sources = std::make_shared<SelectionSources>();
        folders = std::make_shared<PickedFolders>();
        // Registered before `openRootPage()` builds the page, which then loads from these fakes.
        Services::set<NotebookServices>(notebooks);
        Services::set<SourceServices>(sources);
        Services::set<FolderServices>(folders);
        signIn(QStringLiteral("zub.someone"));
    }
    void TearDown() override
    {
        // The overlay is hosted inside the window, so it is dismissed while the window still
        // exists.
        WLoadingUtils::dismiss();
        window.reset();
        HomeTest::TearDown();
        WI18n::instance().resetForTesting();
    }

    // The library in display order: "Newest" (id 1), "Middle" (2), "Oldest" (3).
    void threeNotebooks()
    {
        // The folders are 40, 41 and none. Ticking all three gives no common folder to preselect,
        // and choosing 41 leaves one notebook where it already is.
        notebooks->notebooks = { selectionNotebook(1, QStringLiteral("Newest"), 3000, 40),
            selectionNotebook(2, QStringLiteral("Middle"), 2000, 41), selectionNotebook(3, QStringLiteral("Oldest"), 1000) };
    }

    HomePage* openRootPage()
    {
        // The home page is the navigator's bottom view, so an alert becomes a route above it that
        // `top()` can find. The overlay host goes around the navigator, which gives toasts and the
        // loading panel a place above the routes.
        openPage(false, QSize(1280, 800), [this](HomePage* home) -> QWidget* {
            navigator = new WNavigator(home);
            WKeys::instance().navigatorKey.mount(navigator);
            return new WLoadingOverlayHost(navigator);
        });
        // `EXPECT_TRUE` rather than `ASSERT_TRUE`, since the fatal form can only be used in a
        // function that returns void.
        EXPECT_TRUE(waitLoaded());
        return page;
    }

    // Null when there is no navigator, no route or a view of another type on top, so it can be
    // polled until the wanted alert appears.
    template <typename T> T* top() const
    {
        WRoute* route = navigator ? navigator->currentRoute() : nullptr;
        return route ? qobject_cast<T*>(route->view()) : nullptr;
    }

    static std::optional<QString> toast()
    {
        const auto request = WLoadingOverlay::instance().currentRequest();
        // A loading panel is a request of the same overlay, so the kind is checked to keep it from
        // passing as a toast.
        if (!request || request->kind != WOverlayRequest::Kind::toast)
            return std::nullopt;
        return request->text;
    }

    // Returns a copy of the entry as it is now, or an empty notebook when the id is unknown.
    NotebookModel notebookOf(qint64 id) const
    {
        for (const NotebookModel& notebook : notebooks->notebooks)
            if (notebook.id == id)
                return notebook;
        return {};
    }

    // In selection mode a tap toggles, so an id that is already ticked is unticked: with 2 and 3
    // ticked, `tick({ 3, 1 })` leaves 1 and 2.
    void tick(std::initializer_list<qint64> ids)
    {
        for (qint64 id : ids)
            page->handleTapNotebook(notebookOf(id));
    }

    // Runs one action of the action bar to its end.
    void act(const QString& id)
    {
        // This waits for the action to finish, so it does not suit one that stops for an answer.
        // The delete test and the cancelled merge watch the task themselves and click while it
        // runs.
        auto running = testsupport::watch(page->selection()->handleTapFloatingActionBtn(id));
        // A failed assertion returns from `act()` only, and the calling test goes on with its next
        // line.
        ASSERT_TRUE(waitUntil([&] { return running->done; }));
        ASSERT_FALSE(running->failure);
    }

    QList<testserver::LoggedRequest> merges() const
    {
        // The log covers the whole test, so an empty list at the end speaks for each attempt made
        // before it.
        return server.requests(QStringLiteral("/rest/zub_merge_notebook"), QStringLiteral("POST"));
    }

    std::shared_ptr<SelectionNotebooks> notebooks;
    std::shared_ptr<SelectionSources> sources;
    std::shared_ptr<PickedFolders> folders;
    // Becomes null by itself when the window takes the navigator with it, which `top()` checks
    // before using it.
    QPointer<WNavigator> navigator;
};

} // namespace

TEST_F(HomeSelectionTest, TheModeComesInWithACardOrTheBarAndTheActionBarTakesTheNewButtonsPlace)
{
    threeNotebooks();
    openRootPage();
    ASSERT_TRUE(waitUntil([&] { return page->newButtonPresent(); }));
    // Created only once the page has loaded and the button is in, because from here the test moves
    // the animations on by hand.
    testsupport::ManualClock clock;
    // A card's "select" item: the mode with that notebook ticked.
    page->library()->params().onAction(QStringLiteral("select"), notebookOf(2));
    ASSERT_TRUE(page->isEditMode());
    EXPECT_EQ(page->selection()->selectedIds(), QSet<qint64>({ 2 }));
    EXPECT_FALSE(page->newButtonPresent());
    ASSERT_NE(qobject_cast<FloatingActionBtn*>(page->actionBar()->slot()->child()), nullptr);
    for (const char* id : { "close", "merge", "folder", "delete" })
        EXPECT_NE(qobject_cast<FloatingActionBtn*>(page->actionBar()->slot()->child())->entry(QString::fromLatin1(id)), nullptr) << id;
    EXPECT_EQ(page->column()->topBar()->moreButton(), nullptr);

    // The check circles slide in from the left over 300 ms.
    clock.advance(std::chrono::milliseconds(0));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Index 1 is the second card in display order, "Middle", the one that was ticked.
    auto* card = qobject_cast<TNotebookCard*>(page->library()->grid()->itemWidget(1));
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->checkCircle(), nullptr);
    EXPECT_LT(card->checkCircle()->x(), 0);
    clock.advance(std::chrono::milliseconds(150));
    // 150 of 300 ms is half way in time. The wide bounds leave room for an easing curve, which
    // need not be at 0.5 there.
    EXPECT_GT(page->selection()->editModeController()->value(), 0.3);
    EXPECT_LT(page->selection()->editModeController()->value(), 1.0);
    // 150 and 200 ms make 350, past the end of the slide, so the value must be exactly 1 and the
    // circle in place.
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_DOUBLE_EQ(page->selection()->editModeController()->value(), 1.0);
    EXPECT_DOUBLE_EQ(page->selection()->checkboxSlide(), 0.0);
    card = qobject_cast<TNotebookCard*>(page->library()->grid()->itemWidget(1));
    EXPECT_EQ(card->checkCircle()->x(), 0);

    // Another card's "select" adds it; taps toggle; unticking the last keeps the mode.
    page->library()->params().onAction(QStringLiteral("select"), notebookOf(3));
    EXPECT_EQ(page->selection()->selectedIds(), QSet<qint64>({ 2, 3 }));
    // From 2 and 3, the tap on 3 unticks it and the tap on 1 ticks it, which leaves 1 and 2.
    tick({ 3, 1 });
    EXPECT_EQ(page->selection()->selectedIds(), QSet<qint64>({ 1, 2 }));
    EXPECT_FALSE(page->nav().notebookId) << "a tap in selection mode opens nothing";
    page->library()->params().onCancelSelection(notebookOf(1));
    page->library()->params().onCancelSelection(notebookOf(2));
    EXPECT_TRUE(page->selection()->selectedIds().isEmpty());
    EXPECT_TRUE(page->isEditMode());

    // "close" leaves: the same cards slide their check circles back out over 300 ms and lose
    // them once out; the bar's "select" comes back with nothing ticked.
    const QPointer<TNotebookCard> sliding = qobject_cast<TNotebookCard*>(page->library()->grid()->itemWidget(1));
    act(QStringLiteral("close"));
    EXPECT_FALSE(page->isEditMode());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(page->library()->grid()->itemWidget(1), sliding.data()) << "the cards are not rebuilt as the mode goes";
    ASSERT_TRUE(sliding && sliding->checkCircle());
    const int inX = sliding->checkCircle()->x();
    clock.advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(sliding && sliding->checkCircle());
    // After 250 of 300 ms the circle must have moved by more than a third of its width and still
    // exist, because it is only removed when the slide is over.
    EXPECT_LT(sliding->checkCircle()->x(), inX - sliding->checkCircle()->width() / 3);
    EXPECT_GT(page->selection()->editModeController()->value(), 0.0);
    // 250 and 100 ms pass the 300 ms end. The events are then run so the removal of the circles
    // and the return of the new button can take effect.
    clock.advance(std::chrono::milliseconds(100));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    card = qobject_cast<TNotebookCard*>(page->library()->grid()->itemWidget(1));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->checkCircle(), nullptr);
    EXPECT_TRUE(page->newButtonPresent());
    EXPECT_EQ(page->actionBar()->slot()->child(), nullptr);
    // The handler that toggled a tick in selection mode opens the notebook now, which gives the
    // next entry into the mode something to drop.
    page->handleTapNotebook(notebookOf(1));
    ASSERT_EQ(page->nav().notebookId, std::optional<qint64>(1));
    page->selection()->handleMacEnterSelectMode();
    EXPECT_TRUE(page->isEditMode());
    EXPECT_TRUE(page->selection()->selectedIds().isEmpty());
    EXPECT_FALSE(page->nav().notebookId) << "entering drops the notebook opened inside the page";

    // Focusing the search field leaves the mode.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    // Sent straight to the field, so the check does not depend on the test window being active,
    // which real focus would need.
    QCoreApplication::sendEvent(page->sidebar()->searchField(), &focusIn);
    EXPECT_FALSE(page->isEditMode());
}

TEST_F(HomeSelectionTest, AnEmptySelectionOnlySaysSoAndKeepsTheMode)
{
    threeNotebooks();
    openRootPage();
    page->selection()->handleMacEnterSelectMode();
    for (const char* id : { "folder", "delete", "merge" }) {
        // Clears the toast of the round before. All three rounds expect the same text, so an old
        // toast would let an action that says nothing pass.
        WLoadingUtils::dismiss();
        act(QString::fromLatin1(id));
        EXPECT_EQ(toast(), QStringLiteral("No notebook selected")) << id;
        EXPECT_TRUE(page->isEditMode()) << id;
    }
    EXPECT_TRUE(folders->opened.isEmpty());
    EXPECT_TRUE(merges().isEmpty());
}

TEST_F(HomeSelectionTest, MovingPreselectsTheOneFolderAndTheAllNotebooksRowChangesNothing)
{
    threeNotebooks();
    openRootPage();
    // One ticked: its folder preselected; the chosen folder taken by the one that is elsewhere.
    page->library()->params().onAction(QStringLiteral("select"), notebookOf(1));
    // Notebook 1 is in folder 40, so the picker must open on 40, and the answer 41 is a real move.
    folders->answer = FolderChoice { 41 };
    act(QStringLiteral("folder"));
    EXPECT_FALSE(page->isEditMode());
    ASSERT_EQ(folders->opened.size(), 1);
    EXPECT_EQ(folders->opened[0], std::optional<qint64>(40));
    ASSERT_EQ(notebooks->updates.size(), 1);
    EXPECT_EQ(notebooks->updates[0].first, 1);
    // The whole object is compared, so the update may carry the folder and nothing else.
    EXPECT_EQ(notebooks->updates[0].second, Json({ { "fid", 41 } }));
    // `updateUpdatedTime` came in as false: moving a notebook must leave its updated time as it
    // was.
    EXPECT_TRUE(notebooks->updateKeptTime[0]);

    // Several: none preselected; those already there are not updated.
    notebooks->updates.clear();
    page->selection()->handleMacEnterSelectMode();
    tick({ 1, 2, 3 });
    act(QStringLiteral("folder"));
    ASSERT_EQ(folders->opened.size(), 2);
    EXPECT_EQ(folders->opened[1], std::nullopt);
    QList<qint64> moved;
    for (const auto& update : notebooks->updates)
        moved.append(update.first);
    // The scripted answer is still 41. Notebook 2 is there already and is skipped; 3 has no folder
    // and moves; 1 moves again because the fake never stored its first move.
    EXPECT_EQ(moved, QList<qint64>({ 1, 3 }));

    // The all-notebooks row (and a dismissed picker with nothing preselected) moves nothing.
    notebooks->updates.clear();
    for (const std::optional<FolderChoice>& answer : { std::optional<FolderChoice>(FolderChoice {}), std::optional<FolderChoice>() }) {
        folders->answer = answer;
        page->selection()->handleMacEnterSelectMode();
        // Notebooks 2 and 3 are in 41 and in no folder, so nothing is preselected in either round.
        tick({ 2, 3 });
        act(QStringLiteral("folder"));
    }
    // With only notebook 2 ticked, its folder 41 is preselected. Choosing the all-notebooks row
    // must not take the notebook out of that folder either.
    page->library()->params().onAction(QStringLiteral("select"), notebookOf(2));
    folders->answer = FolderChoice {};
    act(QStringLiteral("folder"));
    EXPECT_TRUE(notebooks->updates.isEmpty());
}

TEST_F(HomeSelectionTest, DeletingCountsTheTickedNotebooksAndSkipsTheOneBeingRecorded)
{
    threeNotebooks();
    // An ordinary source at first. It is marked as the one being recorded only for the second half
    // of the test.
    sources->sources = { selectionSource(30, 3, QStringLiteral("audio2")) };
    openRootPage();
    page->selection()->handleMacEnterSelectMode();
    tick({ 3, 1 });
    // Cancelled: nothing goes.
    auto first = testsupport::watch(page->selection()->handleTapFloatingActionBtn(QStringLiteral("delete")));
    ASSERT_TRUE(waitUntil([&] { return top<WMacAlertView>() != nullptr; }));
    // The mode has already ended while the question is still open, so cancelling does not bring
    // the ticks back and they are set again below.
    EXPECT_FALSE(page->isEditMode());
    EXPECT_EQ(top<WMacAlertView>()->findChild<QLabel*>(QStringLiteral("title"))->text(),
        QStringLiteral("Are you sure you want to delete 2 notebooks?"));
    top<WMacAlertView>()->buttons().at(0)->click();
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_TRUE(notebooks->removed.isEmpty());

    // Confirmed while notebook 3 is being recorded: 1 goes, 3 stays with the toast.
    Services::set<RecordingServices>(std::make_shared<RecordingNow>());
    // The recording is tied to a notebook through its source: this one has `nid` 3, so notebook 3
    // is the one that may not be deleted.
    sources->recorded = sources->sources.first();
    page->selection()->handleMacEnterSelectMode();
    tick({ 3, 1 });
    auto second = testsupport::watch(page->selection()->handleTapFloatingActionBtn(QStringLiteral("delete")));
    ASSERT_TRUE(waitUntil([&] { return top<WMacAlertView>() != nullptr; }));
    // Button 1 confirms and button 0, used above, cancels.
    top<WMacAlertView>()->buttons().at(1)->click();
    ASSERT_TRUE(waitUntil([&] { return second->done; }));
    // The notebook being recorded is ticked first, yet 1 is still deleted, so meeting it must not
    // end the run over the selection.
    EXPECT_EQ(notebooks->removed, QList<qint64>({ 1 }));
    EXPECT_EQ(toast(), QStringLiteral("Please stop the recording first."));
    EXPECT_EQ(notebooks->notebooks.size(), 2);
}

TEST_F(HomeSelectionTest, MergingTwoAndThreeSourcesMakesOneNotebookWithCopiesThatOutliveTheOriginals)
{
    QTemporaryDir images;
    ASSERT_TRUE(images.isValid());
    // The space in the name is deliberate: the copy's name is checked below to have none.
    const QString picture = images.filePath(QStringLiteral("photo one.jpg"));
    {
        // The inner scope closes the file, so its bytes are written out before the merge copies
        // it.
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg bytes");
    }
    NotebookModel first = selectionNotebook(1, QStringLiteral("Newest"), 3000, 40);
    // Only this notebook has tags, a folder, a snippet and a `share_stat`, so the request shows
    // which of the first notebook's values are taken over and which are dropped.
    first.tags = QStringLiteral("work");
    first.snippet = QStringLiteral("old snippet");
    first.share_stat = 3;
    notebooks->notebooks = { first, selectionNotebook(2, QStringLiteral("Middle"), 2000) };
    SourceModel image = selectionSource(12, 1, QStringLiteral("image"));
    // One image has a local file to copy and the other only an address, which has to come through
    // unchanged.
    image.source_images = QList<SourceImage> { SourceImage { .url = QStringLiteral("images/a.jpg"), .local = picture },
        SourceImage { .url = QStringLiteral("https://cdn.example/b.jpg"), .local = std::nullopt } };
    // Two and three sources make five, exactly the limit that the guard test goes over with six.
    sources->sources = { selectionSource(11, 1, QStringLiteral("text2"), QStringLiteral("typed")), image,
        selectionSource(21, 2, QStringLiteral("audio2")), selectionSource(22, 2, QStringLiteral("web"), QStringLiteral("page")),
        selectionSource(23, 2, QStringLiteral("text"), QStringLiteral("note")) };
    openRootPage();
    // Ticked in reverse: the library's order decides.
    page->selection()->handleMacEnterSelectMode();
    tick({ 2, 1 });
    act(QStringLiteral("merge"));
    EXPECT_FALSE(page->isEditMode());

    ASSERT_EQ(merges().size(), 1);
    const Json body = merges().first().json;
    const Json& notebook = body["notebook"];
    EXPECT_TRUE(QString::fromStdString(notebook.value("title", std::string())).endsWith(QStringLiteral(", Merged")));
    EXPECT_EQ(notebook.value("tags", std::string()), "work");
    EXPECT_EQ(notebook.value("share_stat", 0), 3);
    EXPECT_EQ(notebook.value("fid", 0), 40);
    // Checked as absent rather than empty, because the keys themselves must not be sent.
    for (const char* key : { "id", "snippet", "suggestion", "suggestion_list" })
        EXPECT_FALSE(notebook.contains(key)) << key;
    const Json& sent = body["sources"];
    ASSERT_EQ(sent.size(), 5u);
    QStringList titles;
    for (const Json& source : sent) {
        // A source may leave out its ids or send them as null. Either way the old ones must not
        // reach the server.
        EXPECT_FALSE(source.contains("id") && !source["id"].is_null());
        EXPECT_FALSE(source.contains("nid") && !source["nid"].is_null());
        titles.append(QString::fromStdString(source.value("title", std::string())));
    }
    const QString album = QStringLiteral("Album - ") + WDayUtils::yMd(QDateTime::fromMSecsSinceEpoch(WDayUtils::now()));
    // In the library's order: the text of notebook 1 takes its notebook's title, the image takes
    // the dated album name, and the three of notebook 2 become "Middle". None keeps its own
    // "source …" title.
    EXPECT_EQ(titles, QStringList({ "Newest", album, "Middle", "Middle", "Middle" }));

    // The merged notebook and its five sources are stored; the image is a new file.
    ASSERT_EQ(notebooks->notebooks.size(), 3);
    const NotebookModel merged = notebooks->notebooks.first();
    EXPECT_TRUE(merged.title.value_or(QString()).endsWith(QStringLiteral(", Merged")));
    // Found through the merged notebook's own id, so this also checks that the stored sources
    // point at the new notebook and not at the old ones.
    QList<SourceModel> stored = sources->getSourcesByNotebook(merged);
    ASSERT_EQ(stored.size(), 5);
    // Index 1 is the image, as the sources are stored in the order they were sent.
    const QList<SourceImage> copies = NoteSourceModelExtension::lazySourceImages(stored[1]);
    ASSERT_EQ(copies.size(), 2);
    ASSERT_TRUE(copies[0].local);
    EXPECT_FALSE(copies[0].local->contains(QLatin1Char(' ')));
    EXPECT_NE(*copies[0].local, picture);
    EXPECT_EQ(copies[1].local, std::nullopt) << "an image without a local file stays as it is";
    // With the original deleted, the bytes read below can only come from a separate file.
    ASSERT_TRUE(QFile::remove(picture));
    // The stored name is resolved in the folder of the original picture, so the copy has to lie
    // beside it.
    QFile copy(images.filePath(*copies[0].local));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("jpeg bytes"));
}

TEST_F(HomeSelectionTest, MergeGuardsLeaveTheRequestUnsent)
{
    threeNotebooks();
    // The counts are 3, 3 and 1, so the choice of notebooks decides which guard is met: 1 and 2
    // exceed the limit, 1 and 3 do not.
    sources->sources = { selectionSource(11, 1, QStringLiteral("text")), selectionSource(12, 1, QStringLiteral("text")),
        selectionSource(13, 1, QStringLiteral("text")), selectionSource(21, 2, QStringLiteral("text")),
        selectionSource(22, 2, QStringLiteral("text")), selectionSource(23, 2, QStringLiteral("text")),
        selectionSource(31, 3, QStringLiteral("audio2")) };
    openRootPage();
    // 3 + 3 sources: over the limit.
    page->selection()->handleMacEnterSelectMode();
    tick({ 1, 2 });
    act(QStringLiteral("merge"));
    EXPECT_EQ(toast(), QStringLiteral("You can merge up to 5 sources at a time."));
    EXPECT_TRUE(page->isEditMode());
    // A source still transcribing.
    WLoadingUtils::dismiss();
    sources->transcribing = { 31 };
    // A refused merge keeps the ticks, so this toggles from 1 and 2 to 1 and 3. That makes 3 + 1 =
    // 4 sources, under the limit, and leaves the transcribing source 31 as the reason to refuse.
    tick({ 2, 3 });
    act(QStringLiteral("merge"));
    EXPECT_EQ(toast(), wTr(Msg::pageDetailsTranscribingHint));
    EXPECT_TRUE(page->isEditMode());
    // A recording runs.
    WLoadingUtils::dismiss();
    // Source 31 is still transcribing, yet the toast has to be the one about the recording, so
    // that check comes first.
    Services::set<RecordingServices>(std::make_shared<RecordingNow>());
    act(QStringLiteral("merge"));
    EXPECT_EQ(toast(), QStringLiteral("Please stop the recording first."));
    EXPECT_TRUE(page->isEditMode());
    // One ticked: the mode ends, nothing merged.
    Services::set<RecordingServices>(std::make_shared<testsupport::BareRecordingServices>());
    // Unticks 1 and leaves 3 alone. Its source is still transcribing, but a single notebook ends
    // the mode before that matters.
    tick({ 1 });
    ASSERT_EQ(page->selection()->selectedIds(), QSet<qint64>({ 3 }));
    act(QStringLiteral("merge"));
    EXPECT_FALSE(page->isEditMode());
    // One check for all four attempts, since the server's log has been running since the start of
    // the test.
    EXPECT_TRUE(merges().isEmpty());
}

TEST_F(HomeSelectionTest, ACancelledMergeStoresNothingAndTakesBackWhatTheServerMade)
{
    threeNotebooks();
    sources->sources = { selectionSource(11, 1, QStringLiteral("text"), QStringLiteral("a")),
        selectionSource(21, 2, QStringLiteral("text"), QStringLiteral("b")) };
    openRootPage();
    testsupport::ManualClock clock;
    // The request arrives and is logged but gets no answer until `releaseHeld()`, which keeps the
    // merge waiting for as long as the test needs.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_merge_notebook"), testserver::Scripted::hold());
    page->selection()->handleMacEnterSelectMode();
    tick({ 1, 2 });
    auto running = testsupport::watch(page->selection()->handleTapFloatingActionBtn(QStringLiteral("merge")));
    // Cancelling before the request has left would test something else, so the server must have it
    // first.
    ASSERT_TRUE(waitUntil([&] { return merges().size() == 1; }));
    // Looked up anew on each call, and null while no loading panel is shown.
    auto cancelView = [] {
        QWidget* panel = WLoadingOverlay::instance().panel();
        return panel ? panel->findChild<WCustomLoading*>() : nullptr;
    };
    ASSERT_NE(cancelView(), nullptr);
    // The cancel button is expected only after some waiting, so time is moved on by 5 s before it
    // is used.
    clock.advance(std::chrono::milliseconds(5000));
    ASSERT_TRUE(cancelView()->cancelButton()->isVisible());
    cancelView()->cancelButton()->click();
    // The answer is still held, so the action has to end on the cancel alone.
    ASSERT_TRUE(waitUntil([&] { return running->done; }));
    EXPECT_FALSE(page->isEditMode());

    // The late answer: the server's notebook is deleted again, nothing is stored here.
    server.releaseHeld();
    const auto deleted = [&] {
        for (const auto& request : server.requests())
            if (request.method == QLatin1String("DELETE") && request.path.startsWith(QStringLiteral("/rest/zub_notebook/")))
                return true;
        return false;
    };
    // Both are needed: an empty table alone could be seen before the held request has created its
    // notebook, and a DELETE alone does not show that the record is gone.
    ASSERT_TRUE(waitUntil([&] { return deleted() && server.records(QStringLiteral("zub_notebook")).empty(); }));
    EXPECT_EQ(notebooks->notebooks.size(), 3);
    EXPECT_EQ(sources->sources.size(), 2);
}

TEST_F(HomeSelectionTest, AShortOrLongAnswerPairsOnlyWhereAPairExists)
{
    threeNotebooks();
    sources->sources = { selectionSource(11, 1, QStringLiteral("text"), QStringLiteral("kept a")),
        selectionSource(21, 2, QStringLiteral("text"), QStringLiteral("kept b")) };
    openRootPage();
    // The server answers one source without content, then three.
    for (const int answered : { 1, 3 }) {
        Json list = Json::array();
        // The answered sources have no content, so text found in the stored ones must have been
        // filled in from those sent.
        for (int i = 0; i < answered; ++i)
            list.push_back(Json { { "id", 900 + i }, { "nid", 800 }, { "type", "text" } });
        // The id has to be positive, or the fake's `add` throws. It is 801 in the first round and
        // 803 in the second.
        Json data = { { "notebook", { { "id", 800 + answered }, { "title", "m" } } }, { "sources", list } };
        server.setData(QStringLiteral("POST"), QStringLiteral("/rest/zub_merge_notebook"), data);
        const qsizetype before = sources->sources.size();
        page->selection()->handleMacEnterSelectMode();
        tick({ 1, 2 });
        act(QStringLiteral("merge"));
        // Each answered source is stored, paired or not: the list grows from 2 to 3 and then from
        // 3 to 6.
        ASSERT_EQ(sources->sources.size(), before + answered);
        EXPECT_EQ(sources->sources.at(before).content, QStringLiteral("kept a"));
        if (answered == 3) {
            // The third answered source has no partner among the two sent, so it stays without
            // content.
            EXPECT_EQ(sources->sources.at(before + 2).content, std::nullopt);
        }
    }
}

TEST_F(HomeSelectionTest, SnapshotOfSelectionModeWithTheActionBar)
{
    for (const bool dark : { false, true }) {
        if (dark)
            useDark();
        // Filled anew for each theme, before the page is opened and loads it.
        notebooks->notebooks = { selectionNotebook(1, QStringLiteral("Weekly planning"), 3000),
            selectionNotebook(2, QStringLiteral("Lecture 4: Thermodynamics"), 2000),
            selectionNotebook(3, QStringLiteral("Interview with the design team"), 1000) };
        sources->sources = { selectionSource(11, 1, QStringLiteral("text"), QStringLiteral("Agenda for the week ahead.")),
            selectionSource(21, 2, QStringLiteral("text"), QStringLiteral("Entropy and the second law.")) };
        openRootPage();
        page->library()->params().onAction(QStringLiteral("select"), notebookOf(2));
        // No manual clock here, so the animations run on their own. The slide and the change in
        // the button's slot are separate and both must be over, or the picture would catch one
        // midway.
        ASSERT_TRUE(waitUntil([&] {
            return page->selection()->editModeController()->value() == 1.0 && !page->actionBar()->slot()->isSwitching();
        }));
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        // The look it shows: check circles in place, the action bar centred near the bottom.
        auto* bar = qobject_cast<FloatingActionBtn*>(page->actionBar()->slot()->child());
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        const QRect slot = page->actionBar()->slot()->geometry();
        const QWidget* frame = page->actionBar()->slot()->parentWidget();
        // One pixel is allowed, because halving the width and taking the centre of a rectangle can
        // round differently.
        EXPECT_NEAR(slot.center().x(), frame->width() / 2, 1);
        EXPECT_LT(frame->height() - slot.bottom(), 20);
        EXPECT_FALSE(page->newButtonSlot()->isVisible());
        const QImage image = testsupport::writeSnapshot(
            window.get(), dark ? QStringLiteral("home_selection_dark") : QStringLiteral("home_selection_light"));
        EXPECT_FALSE(image.isNull());
        // The window goes before the next pass, which builds a new page under the dark theme.
        window.reset();
    }
}
