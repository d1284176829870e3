/*
 * Runs the home page's sample-notebook set-up against in-memory stores and a local test server,
 * and checks what it writes, in which order, and when it holds back. The store classes log the
 * calls they get and keep the models handed to them, so a test reads the path of one run from
 * those lists. The fixture puts the stores in the service registry before a run and clears the
 * stored "has_setup" flag. The set-up pauses between steps on the kit's clock, so a test has to
 * turn the event loop and advance a manual clock until the task is done. The later tests cover the
 * page that shows the sample, the web addresses in its source, and the mending of sources that
 * lack them.
 */
#include "data/catalog/app_message_keys.h"
#include "home_fixture.h"
#include "support/services/bare_services.h"

#include "data/catalog/data_resources.h"
#include "data/extensions/note_stat.h"
#include "kit/w_day_utils.h"
#include "kit/net/w_file_download.h"
#include "kit/w_i18n.h"
#include "notebooks/card/t_notebook_card.h"
#include "shell/home/home_setup_notebook.h"
#include "shell/services/chat_services.h"
#include "shell/services/note_services.h"
#include "stand_in_setup_files.h"
#include "support/manual_clock.h"
#include "support/snapshot.h"
#include "support/task_outcome.h"
#include "support/wait.h"
#include "support/web_host_in_force.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using testsupport::waitUntil;

namespace {

using Json = nlohmann::ordered_json;

// Notebooks in memory, shown with the app's card; a local one gets a negative clock-based id.
class SetupNotebooks : public testsupport::BareNotebookServices {
public:
    QList<NotebookModel> notebooks;
    QList<NotebookModel> list() const override { return notebooks; }
    QCoro::Task<NotebookModel> add(NotebookModel notebook, WCancelTokenPtr) override
    {
        // The minus sign is what the source store's log later reports as "local". A notebook not
        // marked local keeps the id it came with.
        if (notebook.is_local.value_or(false))
            notebook.id = -WDayUtils::now();
        // The newest notebook goes to the front, so the tests find a fresh sample with first().
        notebooks.prepend(notebook);
        emit changed();
        co_return notebook;
    }
    QWidget* buildNotebookCard(const NotebookCardParams& params, QWidget* parent) override
    {
        return new TNotebookCard(params, parent);
    }
};

// Keeps sources in a list and logs start, add and update as short strings. The lookups by notebook
// are not logged, so a test may compare the log exactly without caring how often the sources are
// read.
class SetupSources : public testsupport::BareSourceServices {
public:
    QList<SourceModel> sources;
    QStringList calls;
    QList<SourceModel> list() const override { return sources; }
    QCoro::Task<void> start(NotebookModel notebook, bool fetch) override
    {
        // The bool prints as 0 or 1: a notebook with id -1700 started without fetching logs "start
        // local 0". A missing id counts as 0 and therefore logs "other".
        calls.append(QStringLiteral("start %1 %2").arg(notebook.id.value_or(0) < 0 ? "local" : "other").arg(fetch));
        co_return;
    }
    QCoro::Task<SourceModel> add(SourceModel source) override
    {
        calls.append(QStringLiteral("add"));
        // Every added source gets the same id, which is enough for the single source of a sample.
        // A test that needs more of them must append its own with other ids, because updateLocal
        // matches by id.
        source.id = -1;
        sources.append(source);
        emit changed();
        co_return source;
    }
    QList<SourceModel> getSourcesByNotebook(const NotebookModel& notebook) const override
    {
        QList<SourceModel> found;
        for (const SourceModel& source : sources)
            if (source.nid == notebook.id)
                found.append(source);
        return found;
    }
    std::optional<SourceModel> getSourceByNotebook(const NotebookModel& notebook) const override
    {
        const QList<SourceModel> found = getSourcesByNotebook(notebook);
        // When a notebook has several sources the one stored earliest wins; a notebook without
        // sources gives nullopt.
        return found.isEmpty() ? std::nullopt : std::optional<SourceModel>(found.first());
    }
    QCoro::Task<SourceModel> updateLocal(SourceModel source) override
    {
        // The call is logged before the search, so an update for an unknown id still shows in the
        // log although it changes nothing in the list. No changed() signal is sent here, unlike in
        // add.
        calls.append(QStringLiteral("update %1").arg(source.id.value_or(0)));
        for (SourceModel& stored : sources)
            if (stored.id == source.id)
                stored = source;
        co_return source;
    }
};

// The note store's calls in order; adding fails from the `failAt`-th note on.
class SetupNotes : public testsupport::BareNoteServices {
public:
    QStringList calls;
    QList<NoteModel> added;
    // A negative value switches the failure off. The count is of notes already stored, so 2 lets
    // two notes in and makes the third add throw.
    int failAt = -1;
    QCoro::Task<void> start(NotebookModel, bool fetch, bool reset) override
    {
        calls.append(QStringLiteral("start %1 %2").arg(fetch).arg(reset));
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        calls.append(QStringLiteral("stop"));
        co_return;
    }
    QCoro::Task<NoteModel> add(NoteModel note) override
    {
        // The throw comes before the logging and the append, so a refused note leaves no trace in
        // either list.
        if (failAt >= 0 && added.size() >= failAt)
            throw WException(QStringLiteral("error"), QStringLiteral("disk full"));
        calls.append(QStringLiteral("add"));
        added.append(note);
        co_return note;
    }
};

// Logs the chat calls and keeps the records, so a test can see that a record is added between a
// start and a stop.
class SetupChats : public testsupport::BareChatServices {
public:
    QStringList calls;
    QList<ChatRecordModel> added;
    QCoro::Task<void> startChat(NotebookModel) override
    {
        calls.append(QStringLiteral("start"));
        co_return;
    }
    QCoro::Task<ChatRecordModel> addChatRecord(ChatRecordModel record, NotebookModel) override
    {
        calls.append(QStringLiteral("add"));
        added.append(record);
        co_return record;
    }
    QCoro::Task<void> stopChat() override
    {
        calls.append(QStringLiteral("stop"));
        co_return;
    }
};

// Supplies the signed-in user's server record, the four stores and a mounted navigator. The stores
// are held through shared pointers of their concrete types, so a test can prepare and inspect the
// same objects that the registry hands out as interfaces.
class HomeSetupNotebookTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        // The texts are loaded and the locale fixed before a test runs, because the sample's
        // titles are compared with wTr() results and its source must carry "en-US".
        initDataResources();
        QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
        notebooks = std::make_shared<SetupNotebooks>();
        sources = std::make_shared<SetupSources>();
        notes = std::make_shared<SetupNotes>();
        chats = std::make_shared<SetupChats>();
        Services::set<NotebookServices>(notebooks);
        Services::set<SourceServices>(sources);
        Services::set<NoteServices>(notes);
        Services::set<ChatServices>(chats);
        // The tests take a missing flag to mean that no set-up has completed, so a value left in
        // storage would spoil them.
        testsupport::await(WStorageUtils::remove(QStringLiteral("has_setup")));
        testsupport::await(WStorageUtils::putString(QStringLiteral("login_id"), QStringLiteral("zub.someone")));
        // The id 7 given here is the one expected later as the uid of the sample's source.
        server.addUser(Json { { "login_id", "zub.someone" }, { "id", 7 } });
        // The user holder is found above the navigator, as under the app root.
        root = std::make_unique<QWidget>();
        WKeys::instance().navigatorKey.mount(root.get());
    }
    void TearDown() override
    {
        // The page's window goes first and the widget carrying the navigator after it, both before
        // the base fixture is taken down. The locale is a singleton's state, so it is put back for
        // the tests that follow.
        window.reset();
        root.reset();
        HomeTest::TearDown();
        WI18n::instance().resetForTesting();
    }

    // Runs the set-up to its end, moving the kit clock on through its pauses.
    void runSetup(testsupport::ManualClock& clock)
    {
        // Each turn delivers pending events and then moves the clock by one step pause, which
        // releases a task waiting on that pause. The limit of 200 turns makes a stuck run end as a
        // failed check instead of a hang.
        auto running = testsupport::watch(HomeSetupNotebook::run());
        for (int i = 0; i < 200 && !running->done; ++i) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(HomeSetupNotebook::kStepPauseMs));
        }
        // Only completion is checked: a run that ended with an exception passes too. A test that
        // cares about the failure has to hold the watched task itself. A fatal check in a helper
        // leaves only the helper, so the calling test goes on.
        ASSERT_TRUE(running->done);
    }

    QList<testserver::LoggedRequest> statusPuts() const
    {
        return server.requests(QStringLiteral("/rest/user/zub.someone"), QStringLiteral("PUT"));
    }

    std::shared_ptr<SetupNotebooks> notebooks;
    std::shared_ptr<SetupSources> sources;
    std::shared_ptr<SetupNotes> notes;
    std::shared_ptr<SetupChats> chats;
    std::unique_ptr<QWidget> root;
};

} // namespace

TEST_F(HomeSetupNotebookTest, ANewAccountGetsOneLocalSampleWithItsNotesInOrder)
{
    testsupport::ManualClock clock;
    signIn(QStringLiteral("zub.someone"));
    // Taken before the run, so it is a lower bound for the first note's creation time.
    const qint64 before = WDayUtils::now();
    runSetup(clock);

    ASSERT_EQ(notebooks->notebooks.size(), 1);
    const NotebookModel sample = notebooks->notebooks.first();
    EXPECT_TRUE(sample.is_local.value_or(false));
    EXPECT_LT(sample.id.value_or(0), 0);
    EXPECT_EQ(sample.share_stat, 2);
    EXPECT_EQ(sample.title, wTr(Msg::setupNotebookNotebook0Title));

    EXPECT_EQ(sources->calls, QStringList({ "start local 0", "add" }));
    ASSERT_EQ(sources->sources.size(), 1);
    const SourceModel source = sources->sources.first();
    EXPECT_EQ(source.nid, sample.id);
    EXPECT_EQ(source.uid, 7);
    EXPECT_EQ(source.stat, -4);
    EXPECT_EQ(source.type, QStringLiteral("uploaded_audio2"));
    // The payload is dereferenced below, so its absence has to end the test here.
    ASSERT_TRUE(source.payload);
    EXPECT_EQ(source.payload->duration, 258);
    EXPECT_EQ(source.payload->lang, QStringLiteral("en-US"));
    // Without a web host there is nowhere to read the recording from: no bare paths are stored.
    EXPECT_EQ(source.payload->public_url, std::nullopt);
    EXPECT_EQ(source.payload->url, std::nullopt);
    // The content is a JSON array of segments, and the first element of each segment is its start.
    // The nine starts rise strictly.
    const Json segments = Json::parse(source.content->toStdString());
    ASSERT_EQ(segments.size(), 9u);
    QList<int> starts;
    for (const Json& segment : segments)
        starts.append(segment[0].get<int>());
    EXPECT_EQ(starts, QList<int>({ 0, 5, 15, 32, 62, 87, 109, 129, 144 }));

    // Flash cards, quiz, note 3, note 1, note 0, each 100 s after the one before.
    EXPECT_EQ(notes->calls, QStringList({ "stop", "start 0 1", "add", "add", "add", "add", "add", "stop" }));
    ASSERT_EQ(notes->added.size(), 5);
    // The first note's time is the base for all the others: note 1 lies at now + 100000 ms and
    // note 4 at now + 400000 ms.
    const qint64 now = notes->added[0].created_time->millisecondsSinceEpoch();
    EXPECT_GE(now, before);
    const QList<qint64> kinds { NoteStat::flash, NoteStat::quiz, NoteStat::customized, NoteStat::summary, NoteStat::summary };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(notes->added[i].created_time->millisecondsSinceEpoch(), now + i * 100000) << i;
        EXPECT_EQ(notes->added[i].stat, kinds[i]) << i;
        EXPECT_EQ(notes->added[i].nid, sample.id);
        EXPECT_TRUE(notes->added[i].is_local.value_or(false));
    }
    EXPECT_EQ(notes->added[4].title, wTr(Msg::setupNotebookNotebook0Note0Title));
    // The quiz is JSON inside JSON: the content is an array of strings, and each string must be
    // parsed again. In the inner array, element 1 is the zero-based index of the right answer and
    // element 2 the list of options.
    const Json quiz = Json::parse(Json::parse(notes->added[1].content->toStdString())[0].get<std::string>());
    EXPECT_EQ(quiz[1], 1) << "the second option is the right one";
    EXPECT_EQ(quiz[2].size(), 4u);
    EXPECT_EQ(Json::parse(notes->added[0].content->toStdString()).size(), 3u);
    // Times are a whole 10 s ahead for the notebook and its source.
    EXPECT_EQ(sample.created_time->millisecondsSinceEpoch(), now + 10000);
    EXPECT_EQ(Json::parse(notes->added[4].content->toStdString())["answer"],
        wTr(Msg::setupNotebookNotebook0Note0Content).toStdString());

    EXPECT_EQ(chats->calls, QStringList({ "start", "add", "stop" }));
    ASSERT_EQ(chats->added.size(), 1);
    EXPECT_EQ(chats->added[0].input, wTr(Msg::setupNotebookNotebook0Chat0Title));

    EXPECT_EQ(WStorageUtils::getBool(QStringLiteral("has_setup")), std::optional<bool>(true));
    // The status travels to the server as a request that may still be under way when the task is
    // done, so the test waits for it to be logged.
    ASSERT_TRUE(waitUntil([&] { return statusPuts().size() == 1; }));
    EXPECT_EQ(statusPuts().first().json.value("status", 0), 2);

    // Once only.
    runSetup(clock);
    EXPECT_EQ(notebooks->notebooks.size(), 1);
    EXPECT_EQ(notes->added.size(), 5);
}

// Each row gives one reason to make no sample, either the account's status or what the library
// already holds. A skipped run must leave no notebook, note, flag or server request behind.
TEST_F(HomeSetupNotebookTest, NoSampleForASetUpAccountOrBesideALocalOrSampleNotebook)
{
    testsupport::ManualClock clock;
    NotebookModel local = homeNotebook(-5, QStringLiteral("Mine"));
    local.is_local = true;
    NotebookModel sampleLike = homeNotebook(9, QStringLiteral("Built-in"));
    sampleLike.stat = -3;
    const struct {
        const char* name;
        std::optional<qint64> status;
        QList<NotebookModel> library;
    } cases[] = {
        { "status 2", 2, {} },
        { "a local notebook", std::nullopt, { local } },
        { "a negative stat", std::nullopt, { homeNotebook(3, QStringLiteral("Server")), sampleLike } },
    };
    for (const auto& row : cases) {
        nlohmann::ordered_json user = { { "id", 7 }, { "login_id", "zub.someone" } };
        // The key is left out altogether when a row has no status, so in those rows only the
        // library can hold the sample back.
        if (row.status)
            user["status"] = *row.status;
        // Every row mounts a new provider, so no status is carried over from the row before.
        delete users;
        users = new WUserProvider;
        users->setUser(WUser::fromJson(user));
        WKeys::instance().mount(users);
        notebooks->notebooks = row.library;
        runSetup(clock);
        EXPECT_EQ(notebooks->notebooks.size(), row.library.size()) << row.name;
        EXPECT_TRUE(notes->added.isEmpty()) << row.name;
        EXPECT_EQ(WStorageUtils::getBool(QStringLiteral("has_setup")), std::nullopt) << row.name;
    }
    EXPECT_TRUE(statusPuts().isEmpty());
}

TEST_F(HomeSetupNotebookTest, AFailureMidwayKeepsWhatWasWrittenAndSetsNoFlag)
{
    testsupport::ManualClock clock;
    signIn(QStringLiteral("zub.someone"));
    notes->failAt = 2;
    // The task is watched here and not through runSetup because its failure is examined
    // afterwards.
    auto running = testsupport::watch(HomeSetupNotebook::run());
    for (int i = 0; i < 200 && !running->done; ++i) {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::milliseconds(HomeSetupNotebook::kStepPauseMs));
    }
    ASSERT_TRUE(running->done);
    EXPECT_TRUE(running->failure);
    // Nothing is rolled back: the notebook, its source and the first two of the five notes stay.
    // The chat comes after the notes, so it is never reached, and neither are the flag and the
    // status request.
    EXPECT_EQ(notebooks->notebooks.size(), 1);
    EXPECT_EQ(sources->sources.size(), 1);
    EXPECT_EQ(notes->added.size(), 2);
    EXPECT_TRUE(chats->added.isEmpty());
    EXPECT_EQ(WStorageUtils::getBool(QStringLiteral("has_setup")), std::nullopt);
    EXPECT_TRUE(statusPuts().isEmpty());
    // The local notebook now keeps a later start from making a second sample.
    notes->failAt = -1;
    runSetup(clock);
    EXPECT_EQ(notebooks->notebooks.size(), 1);
}

TEST_F(HomeSetupNotebookTest, AnEmptyLibraryShowsTheSampleOnTheHomePageLightAndDark)
{
    // The page's start and the set-up's pauses run on the kit's clock, moved on here step by step.
    testsupport::ManualClock clock;
    for (const bool dark : { false, true }) {
        // A fresh user each round: the first round's sample marks its user as set up once the server answers.
        signIn(QStringLiteral("zub.someone"));
        if (dark)
            useDark();
        notebooks->notebooks.clear();
        sources->sources.clear();
        // The round before has set the flag, and the condition below would take that old value for
        // a finished set-up.
        testsupport::await(WStorageUtils::remove(QStringLiteral("has_setup")));
        openPage(true);
        // The page and its library may not exist yet while this is polled, so each pointer is
        // tested before it is used.
        const auto shown = [&] {
            return page && page->loadStat() == WStat::success
                && WStorageUtils::getBool(QStringLiteral("has_setup")).value_or(false) && page->library()
                && page->library()->grid() && page->library()->params().notebooks.size() == 1;
        };
        // The stores answer from their worker threads, so the loop waits for events, not for a count of turns.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            if (shown())
                return true;
            clock.advance(std::chrono::milliseconds(HomeSetupNotebook::kStepPauseMs));
            return false;
        }));
        // Ten turns of 16 ms let 160 ms pass on the manual clock between the sample's arrival and
        // the picture.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(16));
        }
        ASSERT_EQ(page->library()->params().notebooks.size(), 1);
        // The cast gives null if the grid shows some other widget, which proves that the app's own
        // card came from the notebook store.
        auto* card = qobject_cast<TNotebookCard*>(page->library()->grid()->itemWidget(0));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->accessibleName(), wTr(Msg::setupNotebookNotebook0Title));
        const QImage image = testsupport::writeSnapshot(
            window.get(), dark ? QStringLiteral("home_sample_notebook_dark") : QStringLiteral("home_sample_notebook_light"));
        EXPECT_FALSE(image.isNull());
        window.reset();
    }
}

// The sample's recording and transcript are read from the web host of the deployment in force,
// which the stand-in serves: a 258 s MP3 and the very transcript the sample stores.
TEST_F(HomeSetupNotebookTest, TheSampleReadsItsRecordingAndTranscriptFromTheWebHost)
{
    // The files must be on the server before the run and the downloads that read them.
    ASSERT_TRUE(testserver::putStandInSetupFiles(server));
    const testsupport::WebHostInForce webHost(server.baseUrl());
    testsupport::ManualClock clock;
    signIn(QStringLiteral("zub.someone"));
    runSetup(clock);
    ASSERT_EQ(sources->sources.size(), 1);
    const SourceModel source = sources->sources.first();
    ASSERT_TRUE(source.payload);
    EXPECT_EQ(source.payload->public_url, server.baseUrl() + QStringLiteral("/setup/notebook0.mp3"));
    EXPECT_EQ(source.payload->url, server.baseUrl() + QStringLiteral("/setup/notebook0.txt"));

    // The stored address is really fetched, and the bytes must equal the transcript kept in the
    // source itself.
    const QByteArray transcript = testsupport::await(WFileDownload::bytes(QUrl(*source.payload->url)));
    EXPECT_EQ(QString::fromUtf8(transcript), source.content.value_or(QString()));

    QTemporaryDir dir;
    const QString audioPath = dir.filePath(QStringLiteral("notebook0.mp3"));
    QFile audio(audioPath);
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write(testsupport::await(WFileDownload::bytes(QUrl(*source.payload->public_url))));
    // Closing flushes the file, so the other process reads all of it.
    audio.close();
    QProcess probe;
    // These arguments make ffprobe print the bare duration in seconds. The tool must be installed:
    // if it cannot start, the wait below fails.
    probe.start(QStringLiteral("ffprobe"),
        { "-v", "error", "-show_entries", "format=duration", "-of", "default=noprint_wrappers=1:nokey=1", audioPath });
    ASSERT_TRUE(probe.waitForFinished(30000));
    const double seconds = probe.readAllStandardOutput().trimmed().toDouble();
    // With a stored duration of 258 the file may last from 257 to 259 seconds. Output that is no
    // number becomes 0 and fails here.
    EXPECT_NEAR(seconds, double(source.payload->duration.value_or(0)), 1.0);
}

// A sample made without a web host keeps no bare paths, and a later start with a web host gives
// it (and a sample an older build stored with bare paths) the addresses of the web host.
TEST_F(HomeSetupNotebookTest, ASampleWithoutUsableAddressesIsMendedOnceAWebHostAppears)
{
    testsupport::ManualClock clock;
    signIn(QStringLiteral("zub.someone"));
    runSetup(clock);
    ASSERT_EQ(sources->sources.size(), 1);
    sources->sources[0].id = -1;

    const QString audio = server.baseUrl() + QStringLiteral("/setup/notebook0.mp3");
    const QString text = server.baseUrl() + QStringLiteral("/setup/notebook0.txt");
    // Made without a web host, this source has no addresses, so the bare paths are put in by hand.
    SourceModel bare = HomeSetupNotebook::source(-2, WDayUtils::now());
    bare.id = -2;
    SourceModel::Payload barePayload = *bare.payload;
    barePayload.public_url = QStringLiteral("/setup/notebook0.mp3");
    barePayload.url = QStringLiteral("/setup/notebook0.txt");
    bare.payload = barePayload;
    SourceModel good = HomeSetupNotebook::source(-3, WDayUtils::now());
    good.id = -3;
    SourceModel::Payload goodPayload = *good.payload;
    // Complete addresses on another host must be left as they are, even though they differ from
    // the web host's.
    goodPayload.public_url = QStringLiteral("https://elsewhere.example/a.mp3");
    goodPayload.url = QStringLiteral("https://elsewhere.example/a.txt");
    good.payload = goodPayload;
    // A user's own local audio without an address is no sample.
    SourceModel own = bare;
    own.id = -4;
    own.stat = 1;
    // Positions in the list from here on: 0 is the source the run made, 1 has bare paths, 2 has
    // complete addresses and 3 is the user's own.
    sources->sources << bare << good << own;

    // Still no web host: nothing to mend with.
    sources->calls.clear();
    runSetup(clock);
    EXPECT_TRUE(sources->calls.isEmpty());

    // It is created only now, so the runs above had no web host and the ones below do.
    const testsupport::WebHostInForce webHost(server.baseUrl());
    runSetup(clock);
    // Exactly two updates in list order, and no "start" or "add", which a second sample would have
    // logged.
    EXPECT_EQ(sources->calls, QStringList({ "update -1", "update -2" }));
    for (const int i : { 0, 1 }) {
        EXPECT_EQ(sources->sources[i].payload->public_url, audio) << i;
        EXPECT_EQ(sources->sources[i].payload->url, text) << i;
        EXPECT_EQ(sources->sources[i].content, sources->sources[0].content) << "the transcript stays";
    }
    EXPECT_EQ(sources->sources[2].payload->public_url, goodPayload.public_url);
    EXPECT_EQ(sources->sources[3].payload->public_url, QStringLiteral("/setup/notebook0.mp3"));
    EXPECT_EQ(notebooks->notebooks.size(), 1) << "mending makes no second sample";

    // Mended once: a further start changes nothing.
    sources->calls.clear();
    runSetup(clock);
    EXPECT_TRUE(sources->calls.isEmpty());
}
