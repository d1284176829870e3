/*
 * Exercises the source store against a scripted test server, a disk store and a notebook list set
 * by hand. The shared fixture mounts a user, registers the notebook list and builds one
 * SourceProvider, in that order, before a test body runs. The tests then compare up to three
 * places for a change: the provider's list in memory, the records stored under "source" and the
 * requests the server logged. The changed signal is counted too, because some operations must
 * announce themselves and others must stay quiet. Work that outlives an awaited call is observed
 * with waitUntil or by advancing the UI clock.
 */
#include "sources_fixture.h"
#include "support/services/bare_services.h"

#include "data/extensions/source_model_extension.h"
#include "kit/store/w_disk_store.h"
#include "shell/services/notebook_services.h"
#include "shell/startup/root_holders.h"
#include "shell/startup/start_steps.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/sources_install.h"
#include "sources/store/source_provider.h"
#include "sources/store/source_uploads.h"

#include <QSignalSpy>

#include <algorithm>
#include <cstdlib>

using namespace sourcestest;

namespace {

// The notebook list of the notebook subsystem, as far as the source store reads it.
class ListedNotebooks : public testsupport::BareNotebookServices {
public:
    QList<NotebookModel> list() const override { return notebooks; }
    // Public so that a test can change which notebooks are known after the service is registered;
    // the sync test drops notebook 7 this way between two syncs.
    QList<NotebookModel> notebooks;
};

NotebookModel notebook(qint64 id)
{
    NotebookModel model;
    model.id = id;
    return model;
}

// Fills in the id, notebook and type and leaves title, content, payload and times as the model's
// defaults, so a test sets just the fields it checks. An id of std::nullopt gives a source that
// has no id yet.
SourceModel source(std::optional<qint64> id, qint64 nid, const QString& type = QStringLiteral("text2"))
{
    SourceModel model;
    model.id = id;
    model.nid = nid;
    model.type = type;
    return model;
}

AudioTranscript segment(const QString& text)
{
    AudioTranscript transcript;
    transcript.start = 0;
    transcript.content = text;
    return transcript;
}

// Keeps a missing id as std::nullopt instead of skipping it, so one comparison checks the length,
// the order and the place of sources without an id.
QList<std::optional<qint64>> idsOf(const QList<SourceModel>& list)
{
    QList<std::optional<qint64>> ids;
    for (const SourceModel& model : list)
        ids.append(model.id);
    return ids;
}

class SourceProviderTest : public SourcesFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to be up first, and the user and the notebook service must be in
        // place before the provider exists, because init and sync depend on the list of known
        // notebooks. Mounting in WKeys comes last since it needs the finished provider.
        SourcesFixture::SetUp();
        mountUser(QStringLiteral("user-login-12345678"));
        notebooks = std::make_shared<ListedNotebooks>();
        notebooks->notebooks = { notebook(7), notebook(8) };
        Services::set<NotebookServices>(notebooks);
        provider = std::make_unique<SourceProvider>();
        WKeys::instance().mount(provider.get());
    }
    void TearDown() override
    {
        // Destroys the provider while the environment of the base fixture still stands; the
        // reverse order would leave it alive after the base has been torn down.
        provider.reset();
        SourcesFixture::TearDown();
    }

    // What the disk store "source" holds, in its stored order.
    static QList<SourceModel> stored()
    {
        // Opens a separate box on the same store name with the model's own conversions and the
        // provider's key function. Reading through it shows what was really saved, independent of
        // the list the provider holds in memory.
        WDiskStore<SourceModel> box(QStringLiteral("source"),
            [](const SourceModel& s) { return NoteSourceModelExtension::toRequest(s); },
            [](const Json& json) { return NoteSourceModelExtension::fromRequest(json); }, &SourceProvider::getKey);
        const std::vector<SourceModel> all = await(box.getAll());
        return QList<SourceModel>(all.begin(), all.end());
    }
    static std::optional<SourceModel> storedById(qint64 id)
    {
        // A linear search through a fresh read of the store. A source without an id cannot match,
        // because an empty optional differs from any number.
        for (const SourceModel& model : stored()) {
            if (model.id == id)
                return model;
        }
        return std::nullopt;
    }

    // Builds the address under which the test server serves an uploaded object. The upload test
    // does the reverse and cuts uploadUrlBase() off a returned address to get the key.
    QString objectUrl(const QString& key) const { return server.uploadUrlBase() + key; }

    // Shared with the Services registry, so editing the list through this pointer changes what the
    // provider sees.
    std::shared_ptr<ListedNotebooks> notebooks;
    std::unique_ptr<SourceProvider> provider;
};

} // namespace

TEST_F(SourceProviderTest, SortsByAbsoluteIdAndPreparesTheNextStoreOnce)
{
    // By absolute value the ids are 5, none and 7, so descending order gives -7, 5, none. The sign
    // does not count, which lets a source with a negative id sort by its size among the others.
    QList<SourceModel> list { source(5, 7), source(std::nullopt, 7), source(-7, 7) };
    SourceProvider::sortList(list);
    EXPECT_EQ(idsOf(list), (QList<std::optional<qint64>> { -7, 5, std::nullopt }));
    EXPECT_EQ(SourceProvider::getKey(source(std::nullopt, 7)), QStringLiteral("null"));

    await(provider->addToLocal(source(5, 7)));
    await(provider->addToLocal(source(std::nullopt, 7)));
    await(provider->addToLocal(source(-7, 8)));
    EXPECT_EQ(idsOf(provider->list()), (QList<std::optional<qint64>> { -7, 5, std::nullopt }));

    // A newly built provider starts empty even though the store holds three sources. prepare()
    // loads them for the next provider to be built, which takes them over; the one built after
    // that is empty again, so the prepared list is handed out once.
    EXPECT_TRUE(SourceProvider().list().isEmpty());
    await(SourceProvider::prepare());
    EXPECT_EQ(idsOf(SourceProvider().list()), (QList<std::optional<qint64>> { -7, 5, std::nullopt }));
    EXPECT_TRUE(SourceProvider().list().isEmpty());
}

// Sorting moves the records themselves: each keeps its own fields, equal ids keep their order,
// whatever cycles the order makes of the list.
TEST(SourceSortTest, MovesWholeRecordsAlongAnyOrderAndKeepsTiesInPlace)
{
    // In the fourth case the positions end up as 2, 5, 0, 1, 4, 6, 3: first 9 and -9, then 5, -5
    // and 5 in their original order, then 1, and last the source without an id.
    const QList<QList<std::optional<qint64>>> cases {
        { 1, 2, 3, 4, 5, 6 }, // reversed: three swaps
        { 3, 1, 2 }, // one cycle through all
        { 2, 1, 4, 3, 6, 5 }, // three pairs
        { 5, -5, 9, std::nullopt, 5, -9, 1 }, // ties by absolute id, no id last
        { 7 },
    };
    for (const QList<std::optional<qint64>>& ids : cases) {
        QList<SourceModel> list;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            SourceModel model = source(ids[i], 1);
            // Title and content both carry the starting position. If sorting moved an id without
            // its other fields, or split title from content, the comparison below would show it.
            model.title = QString::number(i);
            model.content = QStringLiteral("content of %1").arg(i);
            list.append(model);
        }
        QList<SourceModel> expected = list;
        // The reference order comes from the standard stable sort: larger absolute id first, a
        // missing id counted as 0, ties left as they were. None of the cases holds a real id 0,
        // which would tie with a missing one.
        std::stable_sort(expected.begin(), expected.end(), [](const SourceModel& a, const SourceModel& b) {
            return std::llabs(a.id.value_or(0)) > std::llabs(b.id.value_or(0));
        });
        SourceProvider::sortList(list);
        ASSERT_EQ(list.size(), expected.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].id, expected[i].id) << i;
            EXPECT_EQ(list[i].title, expected[i].title) << i;
            EXPECT_EQ(list[i].content, QStringLiteral("content of ") + *expected[i].title) << i;
        }
    }
}

TEST_F(SourceProviderTest, AddsLocalSourcesQuietlyAndServerSourcesAfterTheServer)
{
    // The counts below add up from here. The local source contributes none, and the source with id
    // 0 and the posted text together bring the total to two.
    QSignalSpy changed(provider.get(), &SourceProvider::changed);
    SourceModel local = source(std::nullopt, 7);
    local.is_local = true;
    const SourceModel added = await(provider->add(local));
    ASSERT_TRUE(added.id);
    // A local source is given a negative id on this device, which keeps it apart from the positive
    // ids the server hands out.
    EXPECT_LT(*added.id, 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(storedById(*added.id));

    // An id of 0 also keeps the source away from the server, although is_local is not set.
    await(provider->add(source(0, 7)));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_source"), QStringLiteral("POST")), 0);

    // The negative id is a placeholder: the source is posted, and the returned model carries the
    // server's positive id in its place.
    SourceModel text = source(-5, 7);
    text.content = QStringLiteral("long text");
    text.title = QStringLiteral("Notes");
    const SourceModel created = await(provider->add(text));
    ASSERT_EQ(server.count(QStringLiteral("/rest/zub_source"), QStringLiteral("POST")), 1);
    const Json body = server.last(QStringLiteral("/rest/zub_source"), QStringLiteral("POST")).json;
    // The text itself stays out of the request, yet the returned model still has it, so add() has
    // to carry the content over from its argument. The id may be left out of the body but must not
    // be sent as null.
    EXPECT_FALSE(body.contains("content"));
    EXPECT_FALSE(body.contains("id") && body["id"].is_null());
    ASSERT_TRUE(created.id);
    EXPECT_GT(*created.id, 0);
    EXPECT_EQ(created.content, QStringLiteral("long text"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(provider->getSourceByNotebook(notebook(7))->id, created.id);

    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_source"), testserver::Scripted::apiError(-1, "full"));
    // Taken before the failing call, to show that a rejected post leaves no half-added source in
    // the list. The server's message reaches the caller through the exception.
    const qsizetype before = provider->list().size();
    EXPECT_EQ(testsupport::exceptionOf(provider->add(source(std::nullopt, 7))).message, QStringLiteral("full"));
    EXPECT_EQ(provider->list().size(), before);
}

TEST_F(SourceProviderTest, InitAndStartFetchOnlyWhatIsMissing)
{
    // Notebooks 7 and 8 are known to the fixture and 9 is not. Source 13 therefore stays out of
    // init() and arrives later, when notebook 9 is started.
    server.addRecord(QStringLiteral("zub_source"), Json { { "id", 11 }, { "nid", 7 }, { "type", "text2" } });
    server.addRecord(QStringLiteral("zub_source"), Json { { "id", 12 }, { "nid", 8 }, { "type", "text2" } });
    server.addRecord(QStringLiteral("zub_source"), Json { { "id", 13 }, { "nid", 9 }, { "type", "text2" } });
    QSignalSpy changed(provider.get(), &SourceProvider::changed);
    await(provider->init(true));
    EXPECT_EQ(idsOf(provider->list()), (QList<std::optional<qint64>> { 12, 11 }));
    EXPECT_EQ(server.last(QStringLiteral("/rest/zub_source"), QStringLiteral("GET")).queryValues(QStringLiteral("notebooks")),
        (QStringList { QStringLiteral("7"), QStringLiteral("8") }));
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(changed.count(), 1);

    // Nothing is held for notebook 9 yet, so start() asks the server for that one notebook, stores
    // the result and makes it the current source, with a single signal.
    await(provider->start(notebook(9), true));
    EXPECT_EQ(server.last(QStringLiteral("/rest/zub_source"), QStringLiteral("GET")).queryValue(QStringLiteral("nid")),
        QStringLiteral("9"));
    EXPECT_EQ(provider->currentSource()->id, 13);
    EXPECT_TRUE(storedById(13));
    EXPECT_EQ(changed.count(), 2);
    // Clearing the log here lets one check cover the next two starts. Repeating notebook 9 neither
    // asks nor signals; switching to 7 signals, but source 11 is already held from init() and
    // needs no request.
    server.clearLog();
    await(provider->start(notebook(9), true));
    EXPECT_EQ(changed.count(), 2);
    await(provider->start(notebook(7), true));
    EXPECT_EQ(server.requests().size(), 0);
    EXPECT_EQ(changed.count(), 3);
    // Stopping drops the current notebook without a signal, so the count stays at three.
    await(provider->stop());
    EXPECT_FALSE(provider->currentNotebook());
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(SourceProviderTest, PartialUpdatesStoreFirstAndSendWithoutWaiting)
{
    // Adding with id -1 goes through the server, so the source has a real id and the later PUT has
    // an address to go to.
    const SourceModel text = await(provider->add(source(-1, 7)));
    bool completed = false;
    SourceUpdateOptions options;
    // The callback tells when the background send has ended. It captures the flag by reference,
    // and the same options serve all three updates below, so the flag is reset before each reuse.
    options.onCompleted = [&completed] { completed = true; };
    const SourceModel merged = await(provider->partialUpdate(
        text, Json { { "title", "New" }, { "content", "body" } }, options));
    EXPECT_EQ(merged.title, QStringLiteral("New"));
    EXPECT_EQ(merged.content, QStringLiteral("body"));
    // The store already holds the new title before the test waits for the request, which shows
    // that saving does not depend on the server's answer.
    EXPECT_EQ(storedById(*text.id)->title, QStringLiteral("New"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return completed; }));
    const Json put = server.last(QStringLiteral("/rest/zub_source/") + QString::number(*text.id), "PUT").json;
    EXPECT_EQ(put["id"], *text.id);
    EXPECT_EQ(put["title"], "New");
    EXPECT_FALSE(put.contains("content"));

    // A failure is swallowed: the local change stays.
    server.script(QStringLiteral("PUT"), QStringLiteral("/rest/zub_source"), testserver::Scripted::http(500));
    // The callback runs after a failed PUT as well, so waiting on it ends in both cases and tells
    // nothing about success.
    completed = false;
    await(provider->partialUpdate(text, Json { { "title", "Kept" } }, options));
    ASSERT_TRUE(testsupport::waitUntil([&] { return completed; }));
    EXPECT_EQ(provider->getItemByKey(QString::number(*text.id))->title, QStringLiteral("Kept"));

    // For a local source there is nothing to send. The callback has already run when partialUpdate
    // returns, which is why the flag is checked without waitUntil.
    SourceModel local = source(std::nullopt, 7);
    local.is_local = true;
    local = await(provider->add(local));
    server.clearLog();
    completed = false;
    await(provider->partialUpdate(local, Json { { "title", "Local" } }, options));
    EXPECT_TRUE(completed);
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(SourceProviderTest, RecordedTranscriptsReachTheServerOnlyWhenFinal)
{
    SourceModel audio = source(-1, 7, QStringLiteral("audio2"));
    audio.payload = SourceModel::Payload {};
    audio.payload->url = objectUrl(QStringLiteral("old/content.txt"));
    server.putObject(QStringLiteral("old/content.txt"), "old");
    audio = await(provider->add(audio));
    // Drops the requests made while adding the source, so that the zero below speaks for the
    // transcript update alone.
    server.clearLog();

    SourceModel live = audio;
    SourceTraits::setLazyAudioTranscripts(live, { segment(QStringLiteral("Hello")) });
    // updateTranscribe takes a patch of fields in request form. Serialising a copy that carries
    // the transcript yields its "content" in exactly the form the store reads back.
    const Json segments = Json { { "content", NoteSourceModelExtension::toRequest(live)["content"] } };
    await(provider->updateTranscribe(audio, segments));
    EXPECT_EQ(server.requests().size(), 0);
    EXPECT_EQ(NoteSourceModelExtension::lazyAudioTranscripts(*storedById(*audio.id)).size(), 1);

    // The third argument marks the transcript as final. The text is then uploaded as a file and
    // one PUT follows; the PUT names the source and notebook and reports is_sync, but leaves the
    // content out because the text lives in the uploaded file.
    const SourceModel final = await(provider->updateTranscribe(audio, segments, true));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 1);
    const QString sourcePath = QStringLiteral("/rest/zub_source/") + QString::number(*audio.id);
    ASSERT_EQ(server.count(sourcePath, QStringLiteral("PUT")), 1);
    const Json put = server.last(sourcePath, QStringLiteral("PUT")).json;
    EXPECT_FALSE(put.contains("content"));
    EXPECT_EQ(put["transcript_context_v2"]["is_final"], true);
    EXPECT_EQ(put["transcript_context_v2"]["sid"], *audio.id);
    EXPECT_EQ(put["transcript_context_v2"]["nid"], 7);
    EXPECT_EQ(put["payload"]["is_sync"], true);
    // The assertion protects the dereferences that follow. The new address must be in both the
    // returned model and the store, or a restart would lead back to the replaced file.
    ASSERT_TRUE(final.payload && final.payload->url);
    EXPECT_TRUE(final.payload->url->startsWith(server.uploadUrlBase()));
    EXPECT_EQ(storedById(*audio.id)->payload->url, final.payload->url);
    // The replaced transcript file goes a moment later.
    EXPECT_EQ(server.count(QStringLiteral("/rest/gcp_file")), 0);
    // Removal of the old file waits on the UI clock, so it happens only after the clock is moved.
    // The request must name the address the source had before the update.
    WUiClock::instance().advance(16);
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count(QStringLiteral("/rest/gcp_file")) == 1; }));
    EXPECT_EQ(server.last(QStringLiteral("/rest/gcp_file")).json["url"], audio.payload->url->toStdString());
}

TEST_F(SourceProviderTest, FinalTranscriptWithoutNewFileKeepsTheOldOne)
{
    SourceModel audio = source(-1, 7, QStringLiteral("audio2"));
    audio.payload = SourceModel::Payload {};
    audio.payload->url = objectUrl(QStringLiteral("old/content.txt"));
    audio = await(provider->add(audio));
    SourceModel withText = audio;
    SourceTraits::setLazyAudioTranscripts(withText, { segment(QStringLiteral("Hi")) });
    const Json segments = Json { { "content", NoteSourceModelExtension::toRequest(withText)["content"] } };

    // The upload fails: no URL, "is_sync" false, the old file stays, the server still hears of it.
    server.script(QStringLiteral("/rest/zub_gcp_upload"), testserver::Scripted::http(500));
    SourceModel final = await(provider->updateTranscribe(audio, segments, true));
    EXPECT_FALSE(final.payload->url);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_source/") + QString::number(*audio.id), "PUT"), 1);
    // Moves the clock well past the 16 that was enough in the test above and lets pending events
    // run, so that a removal, had one been scheduled, would appear in the log.
    WUiClock::instance().advance(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.count(QStringLiteral("/rest/gcp_file")), 0);

    // A given URL is stored without an upload.
    server.clearScripts();
    // The log is emptied between the parts, since each counts requests from zero.
    server.clearLog();
    final = await(provider->updateTranscribe(audio, segments, true, QStringLiteral("https://h/given.txt")));
    EXPECT_EQ(final.payload->url, QStringLiteral("https://h/given.txt"));
    EXPECT_EQ(final.payload->is_sync, true);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 0);

    // Nothing to upload: no URL, "is_sync" false, the PUT still goes out.
    server.clearLog();
    // This source has neither payload nor content and the patch is empty. The model returned must
    // still carry a payload, because the test reads its url directly.
    final = await(provider->updateTranscribe(source(*audio.id, 7, QStringLiteral("audio2")), Json::object(), true));
    EXPECT_FALSE(final.payload->url);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 0);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_source/") + QString::number(*audio.id), "PUT"), 1);
}

TEST_F(SourceProviderTest, OverlappingUpdatesSendOnlyTheNewest)
{
    const SourceModel video = await(provider->add(source(-1, 7, QStringLiteral("youtube2"))));
    // Holds back the first PUT, and that one alone, so its cancel token is still registered when
    // the second update starts. Unlike a recording, a youtube2 source is sent without being marked
    // final.
    server.script(QStringLiteral("PUT"), QStringLiteral("/rest/zub_source"), testserver::Scripted::delay(3000).times(1));
    await(provider->updateTranscribe(video, Json { { "title", "first" } }));
    const WCancelTokenPtr first = provider->transcribeCancelTokens().get(video);
    ASSERT_TRUE(first);
    await(provider->updateTranscribe(video, Json { { "title", "second" } }));
    // A newer update for the same source cancels the token of the one before it. An empty token
    // set then means that both sends have ended and cleaned up after themselves.
    EXPECT_TRUE(first->isCancelled());
    const QString path = QStringLiteral("/rest/zub_source/") + QString::number(*video.id);
    ASSERT_TRUE(testsupport::waitUntil([&] { return provider->transcribeCancelTokens().size() == 0; }));
    EXPECT_EQ(server.last(path, QStringLiteral("PUT")).json["title"], "second");
}

TEST_F(SourceProviderTest, SyncKeepsSourcesOfKnownNotebooksAndCleansTheRest)
{
    // Belongs to notebook 9, which is not in the list, and has an audio file on disk. Sync must
    // remove both the record and the file.
    SourceModel orphan = source(3, 9, QStringLiteral("audio2"));
    orphan.payload = SourceModel::Payload {};
    orphan.payload->file_name = QStringLiteral("orphan.m4a");
    writeFile(SourceTraits::getLocalAudioPath(orphan), "audio");
    await(provider->addToLocal(orphan));
    await(provider->addToLocal(source(2, 7)));
    SourceModel older = source(1, 8);
    older.title = QStringLiteral("local");
    await(provider->addToLocal(older));

    SourceModel newer = older;
    newer.title = QStringLiteral("server");
    QSignalSpy changed(provider.get(), &SourceProvider::changed);
    // The server's list holds source 1 alone. Source 2 survives because notebook 7 is known,
    // source 3 goes with its unknown notebook, and source 1 takes the server's title; all of this
    // gives one signal.
    await(provider->sync({ newer }));
    EXPECT_EQ(idsOf(provider->list()), (QList<std::optional<qint64>> { 2, 1 }));
    EXPECT_EQ(provider->getItemByKey(QStringLiteral("1"))->title, QStringLiteral("server"));
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(changed.count(), 1);
    // The file is deleted after sync() has returned, so the test has to wait for it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(SourceTraits::getLocalAudioPath(orphan)); }));

    // An empty server list keeps what belongs to known notebooks.
    notebooks->notebooks = { notebook(8) };
    // With notebook 7 gone from the known list, source 2 is dropped, while source 1 in notebook 8
    // stays although the server named nothing.
    await(provider->sync({}));
    EXPECT_EQ(idsOf(provider->list()), (QList<std::optional<qint64>> { 1 }));
    EXPECT_EQ(idsOf(stored()), (QList<std::optional<qint64>> { 1 }));
}

// The server's copy of an uploaded recording knows nothing of the transcript this device stored:
// a sync keeps the transcript and takes what the server's copy adds.
TEST_F(SourceProviderTest, SyncKeepsTheTranscriptAndTheNewerOfEachField)
{
    // Turns small day numbers into times exactly 86,400,000 ms apart, so the order of the four
    // stamps can be read from the numbers 1 to 4.
    const auto at = [](int day) { return WDateTime::fromMillisecondsSinceEpoch(1'770'000'000'000 + day * 86'400'000LL); };
    SourceModel local = source(5, 8, QStringLiteral("uploaded_audio2"));
    local.title = QStringLiteral("Interview.m4a");
    local.audio_transcript = QList<AudioTranscript> { segment(QStringLiteral("Hello and welcome")) };
    local.created_time = at(1);
    local.updated_time = at(3);
    SourceModel::Payload localPayload;
    localPayload.file_name = QStringLiteral("interview.m4a");
    localPayload.duration = 95;
    local.payload = localPayload;
    await(provider->addToLocal(local));

    // Updated on day 4 against day 3 locally, so this copy is the later one. It brings a url and
    // an audio status but no title text, transcript, file name or duration, and those have to come
    // from the local copy.
    SourceModel remote = source(5, 8, QStringLiteral("uploaded_audio2"));
    remote.title = QString();
    remote.created_time = at(2);
    remote.updated_time = at(4);
    SourceModel::Payload remotePayload;
    remotePayload.url = QStringLiteral("https://files.example/transcript.txt");
    remotePayload.audio_status = 3;
    remote.payload = remotePayload;

    await(provider->sync({ remote }));
    // Runs the same checks on the copy in memory and the copy on disk, so a merge that reached
    // just one of them fails.
    for (const SourceModel& merged : { *provider->getItemByKey(QStringLiteral("5")), stored().first() }) {
        EXPECT_EQ(merged.title, QStringLiteral("Interview.m4a"));
        ASSERT_EQ(NoteSourceModelExtension::lazyAudioTranscripts(merged).size(), 1);
        EXPECT_EQ(NoteSourceModelExtension::lazyAudioTranscripts(merged).first().content,
            QStringLiteral("Hello and welcome"));
        ASSERT_TRUE(merged.payload);
        EXPECT_EQ(merged.payload->file_name, QStringLiteral("interview.m4a"));
        EXPECT_EQ(merged.payload->duration, 95);
        EXPECT_EQ(merged.payload->url, remotePayload.url);
        EXPECT_EQ(merged.payload->audio_status, 3);
        // The two times merge in opposite directions: the update time becomes the later day 4, the
        // creation time stays at the earlier day 1.
        EXPECT_EQ(merged.updated_time, at(4));
        EXPECT_EQ(merged.created_time, at(1));
    }
}

TEST_F(SourceProviderTest, NotebookTokensAreForgottenByNotebookPrefix)
{
    SourceModelCancelTokenUtils tokens;
    const WCancelTokenPtr a = tokens.add(source(40, 12));
    tokens.add(source(-5, 12));
    // Notebook 120 begins with the same digits as 12. Keys have the form notebook, underscore,
    // source, so removal has to match "12_" and must leave "120_5" alone.
    const WCancelTokenPtr other = tokens.add(source(5, 120));
    EXPECT_EQ(tokens.getKey(source(std::nullopt, 12)), QStringLiteral("12_null"));
    tokens.removeByNotebook(notebook(12));
    EXPECT_EQ(tokens.size(), 1);
    EXPECT_EQ(tokens.get(source(5, 120)), other);
    // Removing a token merely forgets it; whoever still holds it does not see a cancellation.
    EXPECT_FALSE(a->isCancelled());
}

TEST_F(SourceProviderTest, DeletingRemovesLocallyAndAsksTheServerForTheRest)
{
    // Three kinds of source: a local one and a server one in notebook 7, and a server one in
    // notebook 8 that must outlive the first deletion.
    SourceModel local = source(std::nullopt, 7);
    local.is_local = true;
    local = await(provider->add(local));
    await(provider->addToLocal(source(4, 7)));
    await(provider->addToLocal(source(5, 8)));
    QSignalSpy changed(provider.get(), &SourceProvider::changed);
    await(provider->deleteList({}));
    EXPECT_EQ(changed.count(), 0);

    await(provider->deleteByNotebook(notebook(7)));
    EXPECT_EQ(idsOf(provider->list()), (QList<std::optional<qint64>> { 5 }));
    EXPECT_EQ(idsOf(stored()), (QList<std::optional<qint64>> { 5 }));
    EXPECT_EQ(changed.count(), 1);
    // The server is asked after the local removal has returned, hence the wait. The ids hold 4
    // alone, because the local source of the same notebook was not created there.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count(QStringLiteral("/rest/zub_source"), "DELETE") == 1; }));
    EXPECT_EQ(server.last(QStringLiteral("/rest/zub_source"), QStringLiteral("DELETE")).json["ids"], Json::array({ 4 }));
    EXPECT_FALSE(provider->getSourceByNotebook(notebook(7)));

    // Empties list and store without a signal, so the count is still the one from the deletion
    // above.
    await(provider->removeLocalWithClean());
    EXPECT_TRUE(provider->list().isEmpty());
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SourceProviderTest, NotificationsFollowTheTable)
{
    const SourceModel one = await(provider->add(source(-1, 7)));
    struct Case {
        const char* name;
        std::function<void()> run;
        bool notifies;
    };
    // The cases run in this order on one provider and share its state, so inserting or moving a
    // row can change what a later row finds. Source 999 is in no list, which is why updating it
    // stays quiet.
    const QList<Case> cases {
        { "setCurrentNotebook", [&] { provider->setCurrentNotebook(notebook(7)); }, true },
        { "setCurrentNotebook quietly", [&] { provider->setCurrentNotebook(notebook(8), false); }, false },
        { "setSelectedAudioSource", [&] { provider->setSelectedAudioSource(one); }, true },
        { "updateLocal present", [&] { await(provider->updateLocal(one)); }, true },
        { "updateLocal absent", [&] { await(provider->updateLocal(source(999, 7))); }, false },
        { "updateLocalTranscribe", [&] { await(provider->updateLocalTranscribe(one)); }, true },
        { "initAudioDir", [&] { await(provider->initAudioDir()); }, false },
        { "lookups", [&] { provider->getSourceByNotebook(notebook(7)); await(provider->getLatestItemByKey("1")); }, false },
        { "addToLocal", [&] { await(provider->addToLocal(source(77, 7))); }, true },
    };
    for (const Case& c : cases) {
        // A new spy for each case starts its count at zero, so signals from earlier rows cannot
        // leak in.
        QSignalSpy changed(provider.get(), &SourceProvider::changed);
        c.run();
        EXPECT_EQ(changed.count(), c.notifies ? 1 : 0) << c.name;
    }
    EXPECT_TRUE(QFileInfo(inDocuments(QStringLiteral("audios"))).isDir());
}

TEST_F(SourceProviderTest, LatestSourceOfANotebookFollowsAddsAndUpdates)
{
    await(provider->addToLocal(source(30, 7)));
    await(provider->addToLocal(source(20, 7)));
    // Source 20 wins because it was added last, although 30 comes first in the sorted list.
    // Updating 30 then makes it the latest, so recency of change decides, not the id.
    EXPECT_EQ(provider->getSourceByNotebook(notebook(7))->id, 20);
    await(provider->updateLocal(source(30, 7)));
    EXPECT_EQ(provider->getSourceByNotebook(notebook(7))->id, 30);
    EXPECT_FALSE(provider->getSourceByNotebook(notebook(99)));
    SourceModel unpinned = source(40, 8);
    // A stat of 0 marks the source as unpinned, while source 41, whose stat is left alone, counts
    // as pinned.
    unpinned.stat = 0;
    await(provider->addToLocal(unpinned));
    await(provider->addToLocal(source(41, 8)));
    EXPECT_EQ(idsOf(provider->getPinnedSourcesByNotebook(notebook(8))), (QList<std::optional<qint64>> { 41 }));

    // Each notebook's sources, in list order, follow a source moved to another notebook, a
    // deletion and a source without a notebook.
    EXPECT_EQ(idsOf(provider->getSourcesByNotebook(notebook(7))), (QList<std::optional<qint64>> { 30, 20 }));
    // Same id with another notebook: the update has to take the source out of the group of
    // notebook 7 and put it into that of 8, at its sorted place after 41 and 40.
    SourceModel moved = source(30, 8);
    await(provider->updateLocal(moved));
    EXPECT_EQ(idsOf(provider->getSourcesByNotebook(notebook(7))), (QList<std::optional<qint64>> { 20 }));
    EXPECT_EQ(idsOf(provider->getSourcesByNotebook(notebook(8))), (QList<std::optional<qint64>> { 41, 40, 30 }));
    await(provider->deleteList({ source(41, 8) }));
    EXPECT_EQ(idsOf(provider->getSourcesByNotebook(notebook(8))), (QList<std::optional<qint64>> { 40, 30 }));
    SourceModel orphan = source(50, 0);
    orphan.nid.reset();
    await(provider->addToLocal(orphan));
    // A notebook built with default values finds the sources that have no nid, so the two missing
    // values match each other.
    NotebookModel unsaved;
    EXPECT_EQ(idsOf(provider->getSourcesByNotebook(unsaved)), (QList<std::optional<qint64>> { 50 }));
    EXPECT_TRUE(provider->getSourcesByNotebook(notebook(99)).isEmpty());
}

TEST_F(SourceProviderTest, UploadsTextsAsContentFilesAndNothingForEmptyOnes)
{
    // A source without content counts as a success with no address, so callers must check url as
    // well as isSuccess.
    const SourceUploads::GcpUpload empty = await(SourceUploads::uploadToGcp(source(1, 7)));
    EXPECT_TRUE(empty.isSuccess);
    EXPECT_FALSE(empty.url);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 0);

    SourceModel text = source(1, 7, QStringLiteral("web"));
    text.content = QStringLiteral("page text");
    const SourceUploads::GcpUpload uploaded = await(SourceUploads::uploadToGcp(text));
    ASSERT_TRUE(uploaded.url);
    // Cutting off the base address leaves the object's key, which contains the source type; the
    // stored bytes are the plain text with nothing around it.
    const QString key = uploaded.url->mid(server.uploadUrlBase().size());
    EXPECT_TRUE(key.contains(QLatin1String("source/web"))) << key.toStdString();
    EXPECT_EQ(server.object(key), QByteArray("page text"));
}

TEST_F(SourceProviderTest, InstallRegistersThePrepareStepAndTheStoreService)
{
    // The steps are one instance for the whole process, so they are copied here and put back
    // below; otherwise later tests would run with the reduced set.
    const StartSteps savedSteps = StartSteps::instance();
    StartSteps::resetForTests();
    RootHolders::instance().clear();
    sources::install();
    // The second call is deliberate: installing again must not register the step or the holder
    // type twice, as the exact lists below confirm.
    sources::install();
    QList<PrepareStep> steps;
    for (const StartSteps::Step& step : StartSteps::instance().ordered())
        steps.append(step.id);
    EXPECT_EQ(steps, (QList<PrepareStep> { PrepareStep::sourceList, PrepareStep::database }));
    StartSteps::instance() = savedSteps;
    EXPECT_EQ(RootHolders::instance().startTypes(), QList<const QMetaObject*> { &SourceProvider::staticMetaObject });
    // Takes the fixture's provider out of WKeys, so that the holder looked up below can be the one
    // mounted under the root.
    WKeys::instance().unmount(provider.get());
    SourceServices& services = Services::get<SourceServices>();
    QSignalSpy changed(&services, &SourceServices::changed);
    {
        // The root's store answers through the services and announces its changes there.
        QObject root;
        // Mounting creates the registered holder as a child of root. Leaving the block destroys
        // root and, through Qt's parent rule, the store with it.
        RootHolders::instance().mount(&root);
        SourceProvider* holder = WKeys::instance().holder<SourceProvider>();
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->parent(), &root);
        await(holder->addToLocal(source(5, 7)));
        EXPECT_EQ(idsOf(services.list()), (QList<std::optional<qint64>> { 5 }));
        EXPECT_EQ(changed.count(), 1);
    }
    // The store went with its root: the services know no sources.
    EXPECT_TRUE(services.list().isEmpty());
    // Removes the holder type that install() registered, so it does not stay behind for other
    // tests.
    RootHolders::instance().clear();
}
