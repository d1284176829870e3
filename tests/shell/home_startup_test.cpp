// The home page's start work on its own, without the page: what runs in which order, what a
// failure stops and what it does not.
#include "home_fixture.h"
#include "support/services/bare_services.h"

#include "kit/async/completer.h"
#include "shell/home/home_startup.h"
#include "shell/services/export_services.h"
#include "shell/services/notebook_services.h"
#include "shell/services/source_services.h"
#include "support/manual_clock.h"
#include "support/stderr_capture.h"

using testsupport::waitUntil;

namespace {

using Journal = std::shared_ptr<QStringList>;

// A source without an id is journalled as 0, the same fallback the fakes below use when they look
// an id up in `failing`.
QString journalId(const SourceModel& source)
{
    return QString::number(source.id.value_or(0));
}

// Reads the UI clock at the moment of the call, so a test that holds a ManualClock sees exact
// stamps: work started before any advance ends in "@0", work one fetch pace later in "@50".
QString journalAt()
{
    return QStringLiteral("@") + QString::number(WUiClock::instance().now());
}

// The message is the step's name plus " failed". The folder step thus gives "folders failed", the
// text that AFailedStepEndsOnlyItsPartOfTheLoadAndTheRestStillRuns looks for in stderr.
WException startupFailure(const QString& what)
{
    return WException(QStringLiteral("error"), what + QStringLiteral(" failed"));
}

// The services the start work calls, each writing what it was asked into one journal.
class JournalFolders : public testsupport::BareFolderServices {
public:
    explicit JournalFolders(Journal journal)
        : m_journal(std::move(journal))
    { }
    // Read on each call, so a test can change it between two starts without building new services.
    bool fail = false;
    QCoro::Task<void> init() override
    {
        // Journalled before the failure is raised, so a step that fails still shows up in the
        // order the tests compare.
        m_journal->append(QStringLiteral("folders.init"));
        if (fail)
            throw startupFailure(QStringLiteral("folders"));
        // This keyword makes the function a coroutine, so the throw above is kept in the task and
        // raised where the caller awaits it. Without it the exception would leave the plain call
        // itself.
        co_return;
    }
    QCoro::Task<void> syncFolderWithRemote() override
    {
        m_journal->append(QStringLiteral("folders.sync"));
        co_return;
    }

private:
    // Shared by the four fakes, because only one common list can show the order of calls across
    // different services.
    Journal m_journal;
};

class JournalNotebooks : public testsupport::BareNotebookServices {
public:
    explicit JournalNotebooks(Journal journal)
        : m_journal(std::move(journal))
    { }
    // What the box holds, and what a fetch brings.
    QList<NotebookModel> stored;
    // Becomes `stored` only when a fetch succeeds. A local init or a failed one leaves the list as
    // the test set it.
    QList<NotebookModel> remote;
    bool fail = false;
    // Holds the load as the server would.
    std::optional<Completer<void>> hold;

    QList<NotebookModel> list() const override { return stored; }
    QCoro::Task<void> init(bool fetch) override
    {
        // Says which way the list was asked for. The start work picks a fetch or a local init, and
        // the tests tell the two apart by this text alone.
        m_journal->append(fetch ? QStringLiteral("notebooks.init(fetch)") : QStringLiteral("notebooks.init(local)"));
        // The entry above is already written when the load suspends here, so a test can see that
        // the list was asked for while its answer is still open. With `hold` empty the load runs
        // straight through.
        if (hold)
            co_await hold->future();
        if (fail)
            throw startupFailure(QStringLiteral("notebooks"));
        // Runs after the hold is completed, even if the start work that asked has been destroyed
        // by then; LeavingWhileTheListLoadsStartsNothingMore relies on that.
        if (fetch)
            stored = remote;
    }

private:
    Journal m_journal;
};

class JournalSources : public testsupport::BareSourceServices {
public:
    explicit JournalSources(Journal journal)
        : m_journal(std::move(journal))
    { }
    QList<SourceModel> stored;
    QList<SourceModel> remote;
    bool fail = false;
    // Sources whose transcript fetch and transcription job fail.
    QSet<qint64> failing;

    QList<SourceModel> list() const override { return stored; }
    QCoro::Task<void> initAudioDir() override
    {
        m_journal->append(QStringLiteral("sources.audioDir"));
        co_return;
    }
    QCoro::Task<void> init(bool fetch) override
    {
        // Like the notebook list, a fetch replaces `stored` with `remote`, and a failure comes
        // after the entry but before the replacement.
        m_journal->append(fetch ? QStringLiteral("sources.init(fetch)") : QStringLiteral("sources.init(local)"));
        if (fail)
            throw startupFailure(QStringLiteral("sources"));
        if (fetch)
            stored = remote;
        co_return;
    }
    QCoro::Task<void> fetchAudioTranscript(SourceModel source) override
    {
        // The id and the time are written before the failure check, so a fetch that fails still
        // shows when it was started. The pacing tests need this for sources 11 and 13.
        m_journal->append(QStringLiteral("transcript:") + journalId(source) + journalAt());
        if (failing.contains(source.id.value_or(0)))
            throw startupFailure(QStringLiteral("transcript"));
        co_return;
    }
    QCoro::Task<void> fetchTextContent(SourceModel source) override
    {
        m_journal->append(QStringLiteral("content:") + journalId(source) + journalAt());
        co_return;
    }
    // Only "audio2" sources have a transcription to run. A "youtube2" source therefore gets a
    // transcript fetch but no job entry, as source 13 shows in the first test.
    bool hasJobItem(const SourceModel& source) const override { return source.type == QStringLiteral("audio2"); }
    QCoro::Task<void> processJob(SourceModel source) override
    {
        // The stamp is the job's start. Since the fake finishes at once, the gap between two job
        // entries is purely the wait the start work puts between them.
        m_journal->append(QStringLiteral("job:") + journalId(source) + journalAt());
        if (failing.contains(source.id.value_or(0)))
            throw startupFailure(QStringLiteral("job"));
        co_return;
    }

private:
    Journal m_journal;
};

class JournalExport : public testsupport::BareExportServices {
public:
    explicit JournalExport(Journal journal)
        : m_journal(std::move(journal))
    { }
    // Neither profile call finds a profile. The two entries differ so that a test can tell the
    // cached read, made for a new account too, from the server request, which is not.
    QCoro::Task<std::optional<PublishProfileModel>> initPublishProfile() override
    {
        m_journal->append(QStringLiteral("profile.cached"));
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<PublishProfileModel>> getPublishProfile() override
    {
        m_journal->append(QStringLiteral("profile.fetch"));
        co_return std::nullopt;
    }

private:
    Journal m_journal;
};

// The start work with journalled services, against the stand-in server for the settings and the
// check for an account to bind.
class HomeStartupTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        // The holders (settings, user) are found through the navigator key, as under the app
        // root; no page is built.
        window = std::make_unique<QWidget>();
        WKeys::instance().navigatorKey.mount(window.get());
        // The fakes take the place of the four services before a test body builds its HomeStartup,
        // so the start work finds them from its first call.
        Services::set<FolderServices>(folders);
        Services::set<NotebookServices>(notebooks);
        Services::set<SourceServices>(sources);
        Services::set<ExportServices>(exporting);
    }

    // A start work whose binding question is journalled, its load states kept in `stats`; with
    // `afterFirstFrame`, what waits for the first frame is handed to it.
    std::unique_ptr<HomeStartup> makeStartup(bool isNewUser = false,
        std::function<void(std::function<void()>)> afterFirstFrame = {}, std::function<void()> checkUpdate = {})
    {
        auto startup = std::make_unique<HomeStartup>(isNewUser);
        // The connections below use the start work itself as their context, so they end with it
        // and nothing is journalled through them after `startup.reset()`.
        HomeStartup* raw = startup.get();
        QObject::connect(raw, &HomeStartup::migrationQuestionDue, raw,
            [journal = journal] { journal->append(QStringLiteral("askMigration")); });
        QObject::connect(raw, &HomeStartup::updateCheckDue, raw, [checkUpdate = std::move(checkUpdate)] {
            // A test that does not care about update checks passes nothing, and calling an empty
            // std::function would throw.
            if (checkUpdate)
                checkUpdate();
        });
        if (!afterFirstFrame)
            afterFirstFrame = [raw](std::function<void()> work) {
                // Stands in for the first frame by queueing the work on the start work's own event
                // queue. It runs in a later event-loop turn, which is why tests wait for it, and
                // Qt drops it if the object is destroyed first.
                QMetaObject::invokeMethod(raw, std::move(work), Qt::QueuedConnection);
            };
        // The scheduler is in place before the test calls start(), which hands it the work that
        // must wait for the frame.
        raw->setFrameScheduler(std::move(afterFirstFrame));
        // Keeps the whole sequence of states, not just the last, so a test can tell "loading, then
        // success" from a start that goes straight to success.
        QObject::connect(raw, &HomeStartup::loadStatChanged, raw, [this, raw] { stats.append(raw->loadStat()); });
        return startup;
    }

    // Must stay declared above the four services: members are initialized in declaration order,
    // and each service copies this pointer in its initializer.
    Journal journal = std::make_shared<QStringList>();
    std::shared_ptr<JournalFolders> folders = std::make_shared<JournalFolders>(journal);
    std::shared_ptr<JournalNotebooks> notebooks = std::make_shared<JournalNotebooks>(journal);
    std::shared_ptr<JournalSources> sources = std::make_shared<JournalSources>(journal);
    std::shared_ptr<JournalExport> exporting = std::make_shared<JournalExport>(journal);
    QList<WStat> stats;
};

} // namespace

TEST_F(HomeStartupTest, TheRestOfTheStartWorkFollowsTheFirstLoadInItsOrder)
{
    signIn(QStringLiteral("zub.dev1")); // a guest: the server is asked about an account to bind
    server.addRecord(
        QStringLiteral("zub_settings"), { { "id", 3 }, { "data", { { "tag_enabled", true }, { "tags", { "a" } } } } });
    notebooks->remote = { homeNotebook(1, QStringLiteral("Audio")) };
    // Each source takes a different path: 11 and 14 need a transcript and a job, 13 a transcript
    // only, 12 its text content, and 15 nothing, because it already has its content.
    sources->remote = { homeSource(11, 1, QStringLiteral("audio2")), homeSource(12, 1, QStringLiteral("text2")),
        homeSource(13, 1, QStringLiteral("youtube2")), homeSource(14, 1, QStringLiteral("audio2")),
        homeSource(15, 1, QStringLiteral("text2"), QStringLiteral("has its content")) };
    // Set before start(), so that the list load suspends and the test can look at the state in
    // between.
    notebooks->hold.emplace();
    // Made before the start work, so that the stamps count from 0 and the pauses pass only when
    // the test advances the clock.
    testsupport::ManualClock clock;
    const std::unique_ptr<HomeStartup> startup = makeStartup();
    startup->start();

    // The folders come first, then the list, which waits on the server; the settings do not wait.
    EXPECT_EQ(*journal,
        QStringList({ QStringLiteral("sources.audioDir"), QStringLiteral("folders.init"),
            QStringLiteral("notebooks.init(fetch)") }));
    EXPECT_EQ(stats, QList<WStat>({ WStat::loading }));
    ASSERT_TRUE(waitUntil([&] { return settings->settings().has_value(); }));
    // The settings came in while the list was still held, and no further step slipped past the
    // hold meanwhile.
    EXPECT_EQ(journal->size(), 3);

    // Once loaded: the sources, then each duty in turn up to its first wait, the binding
    // question once the server has answered.
    notebooks->hold->complete();
    ASSERT_TRUE(waitUntil([&] { return journal->contains(QStringLiteral("askMigration")); }));
    // The first three entries were checked above, so the comparison starts at the fourth.
    // Transcript and content fetches are paced separately: both first ones start at 0.
    EXPECT_EQ(journal->mid(3),
        QStringList({ QStringLiteral("sources.init(fetch)"), QStringLiteral("transcript:11@0"),
            QStringLiteral("content:12@0"), QStringLiteral("folders.sync"), QStringLiteral("job:11@0"),
            QStringLiteral("profile.cached"), QStringLiteral("profile.fetch"), QStringLiteral("askMigration") }));
    EXPECT_EQ(stats, QList<WStat>({ WStat::loading, WStat::success }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/migration"), QStringLiteral("GET")), 1);

    // The fetches go one pace apart, the transcriptions one interval apart.
    journal->clear();
    // Exactly one transcription interval. Fetches 13 and 14 follow 11 at 50 and 100 ms, and job 14
    // falls due on the last millisecond, counted from job 11 at 0.
    clock.advance(std::chrono::milliseconds(20000));
    EXPECT_EQ(*journal,
        QStringList({ QStringLiteral("transcript:13@50"), QStringLiteral("transcript:14@100"),
            QStringLiteral("job:14@20000") }));
}

TEST_F(HomeStartupTest, AFailedStepEndsOnlyItsPartOfTheLoadAndTheRestStillRuns)
{
    signIn(QStringLiteral("zub.someone"));
    // One start under one condition. `load` holds the journal's expected beginning and `stats` the
    // full list of load states; flags a case does not name stay false.
    struct Case {
        const char* name;
        bool newUser = false;
        bool inTheBox = false;
        bool failFolders = false;
        bool failNotebooks = false;
        bool failSources = false;
        QStringList load;
        QList<WStat> stats;
    };
    const QString audioDir = QStringLiteral("sources.audioDir");
    const QString foldersInit = QStringLiteral("folders.init");
    const QString fetched = QStringLiteral("notebooks.init(fetch)");
    const QString sourcesFetched = QStringLiteral("sources.init(fetch)");
    // A list kept in the box skips the loading state and any fetch. A new account loads both lists
    // locally. Of the failures only that of the notebook list ends in an error and keeps the
    // sources from being asked for; a folder or source failure still ends in success.
    const QList<Case> cases {
        { .name = "from the box",
            .inTheBox = true,
            .load = { audioDir, foldersInit, QStringLiteral("notebooks.init(local)") },
            .stats = { WStat::success } },
        { .name = "a new account",
            .newUser = true,
            .load
            = { audioDir, foldersInit, QStringLiteral("notebooks.init(local)"), QStringLiteral("sources.init(local)") },
            .stats = { WStat::loading, WStat::success } },
        { .name = "the folders fail",
            .failFolders = true,
            .load = { audioDir, foldersInit, fetched, sourcesFetched },
            .stats = { WStat::loading, WStat::success } },
        { .name = "the list fails",
            .failNotebooks = true,
            .load = { audioDir, foldersInit, fetched },
            .stats = { WStat::loading, WStat::error } },
        { .name = "the sources fail",
            .failSources = true,
            .load = { audioDir, foldersInit, fetched, sourcesFetched },
            .stats = { WStat::loading, WStat::success } },
    };
    // A running total, since the server's count goes on across the cases. The new account adds
    // nothing, so five cases end at 4.
    int settingsAsked = 0;
    for (const Case& c : cases) {
        journal->clear();
        stats.clear();
        // Refilled or emptied for each case, because this list decides between the local init and
        // the fetch.
        notebooks->stored
            = c.inTheBox ? QList<NotebookModel> { homeNotebook(1, QStringLiteral("Kept")) } : QList<NotebookModel> {};
        folders->fail = c.failFolders;
        notebooks->fail = c.failNotebooks;
        sources->fail = c.failSources;
        // Created before start() and anew for each case, so that it catches the folder message of
        // this start and not one left from an earlier case.
        testsupport::StderrCapture capture;
        const std::unique_ptr<HomeStartup> startup = makeStartup(c.newUser);
        startup->start();
        // The last duty to start has started: the rest have too.
        ASSERT_TRUE(waitUntil([&] { return journal->contains(QStringLiteral("profile.cached")); })) << c.name;
        // Only the beginning is compared, because the duties that follow add their own entries
        // after the load.
        EXPECT_EQ(journal->mid(0, c.load.size()), c.load) << c.name;
        EXPECT_EQ(stats, c.stats) << c.name;
        EXPECT_TRUE(journal->contains(QStringLiteral("folders.sync"))) << c.name;
        // A new account asks the server for nothing: no profile, no settings.
        EXPECT_EQ(journal->contains(QStringLiteral("profile.fetch")), !c.newUser) << c.name;
        if (!c.newUser)
            ++settingsAsked;
        ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/zub_settings/0")) == settingsAsked; }))
            << c.name;
        // Checked both ways: the message has to appear when the folders fail, and must not appear
        // in the other cases.
        EXPECT_EQ(capture.text().contains(QStringLiteral("failed to init folder: folders failed")), c.failFolders)
            << c.name;
    }
}

TEST_F(HomeStartupTest, FailedFetchesAndTranscriptionsAreSkippedAndTheWorkStopsWhenItsOwnerGoes)
{
    signIn(QStringLiteral("zub.someone"));
    settings->setSettings(SettingsModel {}); // not asked for
    notebooks->stored = { homeNotebook(1, QStringLiteral("Audio")) };
    // All five lie in the box, so the start needs no list fetch, and each wants both a transcript
    // and a job.
    for (qint64 id = 11; id <= 15; ++id)
        sources->stored.append(homeSource(id, 1, QStringLiteral("audio2")));
    sources->failing = { 11, 13 };
    // Shortens the wait between transcriptions from the 20000 ms seen in the first test, so that
    // one step of 1000 ms reaches the next job.
    HomeTimings::setForTests({ .pendingTranscribeMs = 1000 });
    testsupport::ManualClock clock;
    std::unique_ptr<HomeStartup> startup = makeStartup();
    startup->start();
    ASSERT_TRUE(waitUntil([&] { return journal->contains(QStringLiteral("profile.cached")); }));
    // Fetches and jobs interleave in the journal. Filtering by prefix lets each sequence be
    // compared on its own, in the order it ran.
    auto only = [&](const QString& prefix) {
        QStringList found;
        for (const QString& entry : *journal)
            if (entry.startsWith(prefix))
                found.append(entry);
        return found;
    };
    // A failed transcription is followed at once, a successful one after the interval; a failed
    // fetch still keeps the pace.
    clock.advance(std::chrono::milliseconds(1000));
    // Job 11 fails at 0, so 12 starts at 0 as well. It succeeds, so 13 waits until 1000, fails,
    // and lets 14 start at once. Job 15 would be due at 2000.
    EXPECT_EQ(only(QStringLiteral("job:")),
        QStringList({ QStringLiteral("job:11@0"), QStringLiteral("job:12@0"), QStringLiteral("job:13@1000"),
            QStringLiteral("job:14@1000") }));
    // Sources 11 and 13 fail, yet the starts stay 50 ms apart: a failure neither shortens nor
    // lengthens the gap.
    EXPECT_EQ(only(QStringLiteral("transcript:")),
        QStringList({ QStringLiteral("transcript:11@0"), QStringLiteral("transcript:12@50"),
            QStringLiteral("transcript:13@100"), QStringLiteral("transcript:14@150"),
            QStringLiteral("transcript:15@200") }));

    // Its owner goes before the last one: nothing more runs.
    journal->clear();
    startup.reset();
    // Goes well past 2000, when job 15 was due, so an empty journal means that the pending wait
    // ended with its owner.
    clock.advance(std::chrono::milliseconds(5000));
    EXPECT_TRUE(journal->isEmpty()) << journal->join(QLatin1Char(' ')).toStdString();
}

TEST_F(HomeStartupTest, LeavingWhileTheListLoadsStartsNothingMore)
{
    signIn(QStringLiteral("zub.dev1"));
    settings->setSettings(SettingsModel {}); // not asked for
    notebooks->remote = { homeNotebook(1, QStringLiteral("Late")) };
    notebooks->hold.emplace();
    std::unique_ptr<HomeStartup> startup = makeStartup();
    startup->start();
    // The load has got as far as the held notebook init, so the reset below hits the start work in
    // the middle of an await.
    ASSERT_EQ(journal->size(), 3);
    startup.reset();
    notebooks->hold->complete();
    // Runs whatever the completion may have queued. Without this, late work could still be waiting
    // unseen when the checks below pass.
    QCoreApplication::sendPostedEvents();
    // The list arrived for the store; nobody is left to follow it up.
    EXPECT_EQ(notebooks->list().size(), 1);
    EXPECT_EQ(journal->size(), 3) << journal->join(QLatin1Char(' ')).toStdString();
    // No success follows, although the list did load: the state belongs to the start work that is
    // gone.
    EXPECT_EQ(stats, QList<WStat>({ WStat::loading }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/migration")), 0);
}

TEST_F(HomeStartupTest, OnlyTheFirstLoadRunsBeforeTheFirstFrameAndTheDutiesFollowItOnePerTurn)
{
    signIn(QStringLiteral("zub.dev1"));
    notebooks->remote = { homeNotebook(1, QStringLiteral("Audio")) };
    sources->remote = { homeSource(11, 1, QStringLiteral("audio2")), homeSource(12, 1, QStringLiteral("text2")) };
    testsupport::ManualClock clock;
    // Collects the work handed over for the first frame without running it, so the test decides
    // when the frame is drawn.
    QList<std::function<void()>> afterFrame;
    int updateChecks = 0;
    const std::unique_ptr<HomeStartup> startup = makeStartup(
        false, [&afterFrame](std::function<void()> work) { afterFrame.append(std::move(work)); },
        [&updateChecks] { ++updateChecks; });
    startup->start();
    ASSERT_TRUE(waitUntil([&] { return stats.contains(WStat::success); }));
    // Gives anything queued too early several turns to show itself before the journal is compared.
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    // The library is loaded; the settings and every duty wait for the frame.
    EXPECT_EQ(*journal,
        QStringList({ QStringLiteral("sources.audioDir"), QStringLiteral("folders.init"),
            QStringLiteral("notebooks.init(fetch)"), QStringLiteral("sources.init(fetch)") }));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_settings/0")), 0);
    // Two separate pieces of work wait: the settings request and the chain of duties.
    ASSERT_EQ(afterFrame.size(), 2);
    EXPECT_EQ(updateChecks, 0);

    // The frame is drawn: the settings are asked for, and the duties start in their order, one
    // per event-loop turn.
    journal->clear();
    // Called directly and in the order they were handed over. The const view keeps the range loop
    // from detaching the list.
    for (const auto& work : std::as_const(afterFrame))
        work();
    // These entries are there before control returns to the event loop; the job entry is not, as
    // it needs the posted events sent below.
    EXPECT_EQ(*journal,
        QStringList(
            { QStringLiteral("transcript:11@0"), QStringLiteral("content:12@0"), QStringLiteral("folders.sync") }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(journal->mid(3), QStringList({ QStringLiteral("job:11@0") }));
    ASSERT_TRUE(waitUntil([&] { return journal->contains(QStringLiteral("askMigration")); }));
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/zub_settings/0")) == 1; }));
    // The update check is the last duty, once.
    ASSERT_TRUE(waitUntil([&] { return updateChecks > 0; }));
    // A second check could only come in a later turn, so a few more are run before the count is
    // compared.
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(updateChecks, 1);
}
