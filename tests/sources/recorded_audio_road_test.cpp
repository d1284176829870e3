// Road A, recorded audio: the wizard's payload, the creation that starts the recording, the
// throttled live transcript store, the stop (kept, too short, synced, without live transcription)
// and the background upload of the recording, against the fake recorder host and the stand-in
// server.
#include "audio_sources_fixture.h"

#include "shell/w_event_emitter_extension.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"

#include <QRegularExpression>

using namespace sourcestest;
using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

// Takes a recording through its life in steps that build on each other: start, prepared, created,
// then hear and stopAt. The notebook of the latest created call stays in the notebook member, and
// each finishedTranscribe event adds its source to finished. The model returned by created is a
// snapshot, so tests look at later changes through local, which reads the store.
class RecordedAudioRoadTest : public AudioSourcesTest {
protected:
    void TearDown() override
    {
        // The emitter is a singleton and the slot captures this, so the connection has to end
        // before the fixture does; a later event would otherwise append to a destroyed list.
        QObject::disconnect(finishedWatch);
        AudioSourcesTest::TearDown();
    }

    void start(const Json& config = Json::object())
    {
        AudioSourcesTest::start(config);
        // Drops the connection of an earlier start in the same test, which would otherwise record
        // each event twice. On the first call the handle is empty and this does nothing.
        QObject::disconnect(finishedWatch);
        finishedWatch
            = QObject::connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::finishedTranscribe,
                [this](const SourceModel& source) { finished.append(source); });
    }

    // The wizard's unsaved recording of type "audio2".
    SourceModel prepared(bool live = true, bool deviceTranscript = false)
    {
        SourceServices::CreateSourceRequest request;
        request.type = QStringLiteral("audio2");
        request.live = live;
        request.onDevice = deviceTranscript;
        std::optional<SourceModel> source = drive(services.beforeCreateSource(ui.page, request));
        EXPECT_TRUE(source.has_value());
        // An ASSERT cannot be used in a function that returns a value, so a missing source is
        // reported by the EXPECT above and an empty model lets the test run on without reading an
        // empty optional.
        return source.value_or(SourceModel {});
    }

    // Creates the recording in a new notebook; the recording runs afterwards.
    SourceModel created(SourceModel source)
    {
        notebook = addNotebook();
        std::optional<SourceModel> made
            = drive(services.handleCreateSource(notebook, std::move(source), false, std::make_shared<WCancelToken>()));
        EXPECT_TRUE(made.has_value());
        settle();
        return made.value_or(SourceModel {});
    }

    // A recognised segment arriving from live transcription.
    void hear(qint64 start, const QString& text)
    {
        AudioTranscript segment;
        segment.start = start;
        // The same moment in both units: hear(2, ...) gives start 2 and start_ms 2000.
        segment.start_ms = start * 1000;
        segment.content = text;
        segment.is_pending = false;
        // The segment travels through the callback of the latest transcriber request, so hear
        // needs a recording with live transcription already running. A failed ASSERT leaves only
        // this helper, and the calling test goes on.
        ASSERT_FALSE(transcriber->requests.isEmpty());
        transcriber->requests.last().onTranscript(segment);
        settle();
    }

    // The recorder's "stop" event after `seconds` (the recorder paused first, so that no further
    // events follow), then everything that follows it.
    void stopAt(double seconds)
    {
        ASSERT_TRUE(drive(record->pause()));
        recorderHost->sendState(QStringLiteral("stop"), seconds);
        // Both conditions are needed: the state can already read "stop" while the recorder still
        // exists, and the tests look at what is left once it is gone.
        ASSERT_TRUE(tickUntil([&] { return record->state() == "stop" && !record->recorder(); }));
        settle();
    }

    // Reads the store's present copy. The source must be in the store, since the result is
    // dereferenced unchecked.
    SourceModel local(const SourceModel& source) const { return *store->getItemByKey(SourceProvider::getKey(source)); }

    NotebookModel notebook;
    QList<SourceModel> finished;
    QMetaObject::Connection finishedWatch;
};

} // namespace

TEST_F(RecordedAudioRoadTest, TheRecordingStartsWithTheSourcesSettings)
{
    start();
    const SourceModel unsaved = prepared(true, true);
    EXPECT_EQ(unsaved.type, "audio2");
    ASSERT_TRUE(unsaved.payload);
    EXPECT_TRUE(QRegularExpression(R"(^audio_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.m4a$)")
                    .match(unsaved.payload->file_name.value_or(QString()))
                    .hasMatch())
        << unsaved.payload->file_name.value_or(QString()).toStdString();
    EXPECT_EQ(unsaved.payload->is_sync, false);
    EXPECT_EQ(unsaved.payload->is_live, true);
    EXPECT_EQ(unsaved.payload->device_transcript, true);
    EXPECT_EQ(unsaved.payload->show_speaker_label, false);
    EXPECT_EQ(unsaved.payload->mix_with_others, false);
    EXPECT_FALSE(unsaved.payload->remote_url || unsaved.payload->duration || unsaved.payload->lang);

    // The settings are made on the unsaved copy, because the recording starts inside the creation
    // and takes them from the payload it is given.
    SourceModel withSettings = unsaved;
    withSettings.payload->backup = true;
    withSettings.payload->show_speaker_label = true;
    withSettings.payload->lang = QStringLiteral("de-DE");
    withSettings.payload->translatable = true;
    withSettings.payload->translated_lang = QStringLiteral("fr-FR");
    const SourceModel source = created(withSettings);
    ASSERT_TRUE(source.id);
    EXPECT_EQ(source.nid, notebook.id);
    EXPECT_EQ(server.last("/rest/zub_source", "POST").json["nid"], *notebook.id);
    EXPECT_EQ(store->selectedAudioSource()->id, source.id);
    EXPECT_EQ(store->currentNotebook()->id, notebook.id);

    // The session id joins notebook and source: notebook 12 with source 34 gives "12_34".
    EXPECT_EQ(record->id(), QString::number(*notebook.id) + "_" + QString::number(*source.id));
    EXPECT_EQ(recorderHost->path(), getLocalAudioPath(source));
    EXPECT_TRUE(record->hasBackupSink());
    EXPECT_TRUE(QFileInfo::exists(getLocalBackupPcmPath(source)));
    EXPECT_EQ(record->transcribeFlags().startTranscribe, true);
    EXPECT_EQ(record->transcribeFlags().showSpeakerLabel, true);
    // Stays false although the payload still has device_transcript set from prepared(true, true):
    // this flag is not taken from the payload.
    EXPECT_EQ(record->transcribeFlags().useDeviceTranscribe, false) << "as the caller passed it";
    EXPECT_EQ(record->liveTranscript().translation().from(), "de-DE");
    EXPECT_TRUE(record->liveTranscript().translation().translatable());
    EXPECT_EQ(record->liveTranscript().translation().to(), "fr-FR");
    EXPECT_TRUE(SourceUtilsAudio::isListening());

    // The log entry is sent apart from the creation, so the test waits for it instead of expecting
    // it as soon as created returns.
    ASSERT_TRUE(tickUntil([&] { return server.count("/rest/app_log", "POST") == 1; }));
    const Json logged = server.last("/rest/app_log", "POST").json;
    EXPECT_EQ(logged["type"], "record_start");
    EXPECT_EQ(logged["nid"], *notebook.id);
    EXPECT_EQ(logged["sid"], *source.id);
    EXPECT_TRUE(logged.contains("storage"));
}

TEST_F(RecordedAudioRoadTest, ARecordingThatDoesNotStartEndsWithNone)
{
    start();
    // Without the permission the recorder cannot start. That shows only after the source was
    // created on the server, which is why the record counted below exists although the call ends
    // with none.
    recorderHost->permission = false;
    notebook = addNotebook();
    const std::optional<SourceModel> made
        = drive(services.handleCreateSource(notebook, prepared(), false, std::make_shared<WCancelToken>()));
    EXPECT_FALSE(made.has_value());
    EXPECT_FALSE(SourceUtilsAudio::isListening());
    EXPECT_EQ(server.records("zub_source").size(), 1u) << "the created source stays";
}

TEST_F(RecordedAudioRoadTest, TheLiveTranscriptIsStoredOncePerWindowAndTheStopStoresItAll)
{
    // The window is 10000 and the clock moves on by only 3000 between the two segments, so the
    // first is stored at once and the second waits in memory until the stop.
    start({ { "sync_delay_3", 10000 } });
    const SourceModel source = created(prepared());
    // Puts a real tone where the recorder would have written its file, since the fake host records
    // nothing and the stop and the upload need a file of the right length.
    ASSERT_TRUE(sine(getLocalAudioPath(source), 2.5));

    hear(0, QStringLiteral("Good morning"));
    ASSERT_TRUE(tickUntil([&] { return lazyAudioTranscripts(local(source)).size() == 1; }));
    WUiClock::instance().advance(3000);
    hear(2, QStringLiteral("everyone"));
    settle();
    ASSERT_EQ(record->liveTranscript().transcripts().size(), 2);
    EXPECT_EQ(lazyAudioTranscripts(local(source)).size(), 1) << "within the window: not stored";

    stopAt(2.5);
    ASSERT_TRUE(tickUntil([&] { return finished.size() == 1; }));
    const SourceModel stored = local(source);
    const QList<AudioTranscript> segments = lazyAudioTranscripts(stored);
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments.at(1).content, "everyone");
    EXPECT_EQ(stored.payload->is_sync, true);
    // The duration is kept in whole seconds with the fraction cut off: 2.5 becomes 2.
    EXPECT_EQ(stored.payload->duration, 2);
    EXPECT_EQ(finished.first().id, source.id);
    EXPECT_FALSE(store->selectedAudioSource());
    EXPECT_FALSE(SourceUtilsAudio::isListening());
    EXPECT_FALSE(record->recorder()) << "the session is destroyed";

    // One tick later the recording is compressed and uploaded; its public address is kept.
    ASSERT_TRUE(tickUntil([&] { return local(source).payload->public_url.has_value(); }));
    // The last request to the upload address is the recording's; its prefix part names the folder
    // it goes to.
    const testserver::LoggedRequest upload = server.last("/rest/zub_gcp_upload", "POST");
    ASSERT_TRUE(upload.part("prefix"));
    EXPECT_TRUE(upload.part("prefix")->data.endsWith("source/audio"));
}

TEST_F(RecordedAudioRoadTest, AStopBelowTheShortestDurationDeletesTheNotebook)
{
    start({ { "min_duration_in_sec", 2 } });
    const auto listed = [](qint64 id) {
        const QList<NotebookModel> all = Services::get<NotebookServices>().list();
        return std::any_of(all.begin(), all.end(), [id](const NotebookModel& n) { return n.id == id; });
    };
    struct Case {
        double seconds;
        bool kept;
    };
    // The two cases lie on either side of the limit of 2: a stop at 1.9 seconds removes the
    // notebook, a stop at exactly 2.0 keeps it.
    for (const Case c : { Case { 1.9, false }, Case { 2.0, true } }) {
        finished.clear();
        const SourceModel source = created(prepared());
        ASSERT_TRUE(sine(getLocalAudioPath(source), c.seconds));
        // Copied now, because the checks after the stop need the id even when the notebook is
        // gone, and the next round replaces the member.
        const qint64 id = *notebook.id;
        ASSERT_TRUE(listed(id));
        stopAt(c.seconds);
        if (c.kept) {
            ASSERT_TRUE(tickUntil([&] { return finished.size() == 1; })) << c.seconds;
            EXPECT_TRUE(listed(id));
            EXPECT_FALSE(store->selectedAudioSource());
            // The background upload ends before the next case.
            EXPECT_TRUE(tickUntil([&] { return local(source).payload->public_url.has_value(); }));
        } else {
            ASSERT_TRUE(tickUntil([&] { return !listed(id); })) << c.seconds;
            EXPECT_TRUE(finished.isEmpty());
            // The local list is emptied first and the request follows, so the server's log is
            // polled separately.
            EXPECT_TRUE(tickUntil([&] {
                const QList<testserver::LoggedRequest> deletes = server.requests();
                return std::any_of(deletes.begin(), deletes.end(), [](const testserver::LoggedRequest& r) {
                    return r.method == "DELETE" && r.path.startsWith("/rest/zub_notebook");
                });
            })) << "removed on the server too";
        }
    }
}

TEST_F(RecordedAudioRoadTest, StoppingAnAlreadySyncedRecordingStoresNothing)
{
    start();
    const SourceModel source = created(prepared());
    SourceModel synced = local(source);
    synced.payload->is_sync = true;
    // Both the stored copy and the selected one are marked as synced, so the stop finds the same
    // flag in either place.
    await(store->updateLocal(synced));
    store->setSelectedAudioSource(synced);
    // The creation has already sent requests for this source; clearing the log makes the zero
    // counts below speak of the stop alone.
    server.clearLog();

    hear(0, QStringLiteral("Hello"));
    stopAt(3);
    settle();
    EXPECT_FALSE(store->selectedAudioSource());
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_source/") + QString::number(*source.id)), 0);
    EXPECT_EQ(server.count("/rest/zub_gcp_upload"), 0);
}

TEST_F(RecordedAudioRoadTest, WithoutLiveTranscriptionTheJobTranscribesTheLongerDuration)
{
    start({ { "auto_refresh_transcript", true } });
    const SourceModel source = created(prepared(false));
    EXPECT_FALSE(record->transcribeFlags().startTranscribe);
    // The file lasts 3 seconds and the session stops at 4.6. The longer one counts and its
    // fraction is cut, which gives the 4 expected below; the file alone would give 3.
    ASSERT_TRUE(sine(getLocalAudioPath(source), 3));
    stopAt(4.6);
    ASSERT_TRUE(tickUntil([&] { return server.count("/rest/zub_transcribe", "POST") == 1; }));
    const SourceModel stored = local(source);
    EXPECT_EQ(stored.payload->duration, 4) << "the session ran longer than the file";
    EXPECT_EQ(stored.payload->is_live, false);
    EXPECT_EQ(stored.payload->device_transcript, false);
    EXPECT_FALSE(store->selectedAudioSource());
    ASSERT_TRUE(tickUntil([&] { return SourceJob::instance().hasTimer(SourceProvider::getKey(source)); }))
        << "then the periodic refresh";
}

TEST_F(RecordedAudioRoadTest, UploadsAreSharedPerSourceWhileTheyRun)
{
    start();
    notebook = addNotebook();
    // Makes a finished recording without running the recorder: a record on the server, a
    // one-second tone at the local path the upload reads, and the source in the store.
    const auto recording = [&](qint64 id) {
        SourceModel source;
        source.id = id;
        source.nid = notebook.id;
        source.type = QStringLiteral("audio2");
        source.payload = SourceModel::Payload {};
        source.payload->file_name = QStringLiteral("rec_%1.m4a").arg(id);
        server.addRecord("zub_source", toRequest(source));
        EXPECT_TRUE(sine(getLocalAudioPath(source), 1));
        return await(store->addToLocal(source));
    };
    const SourceModel first = recording(601);
    const SourceModel second = recording(602);
    // Both sources have the same cacheKey, so running uploads must not be shared by it; the second
    // recording would then never be sent.
    ASSERT_EQ(cacheKey(first), cacheKey(second)) << "one type in one notebook";

    // All three calls start before any is waited for, so the second call for the first recording
    // meets a running upload and joins it: three calls, two requests.
    auto a = testsupport::watch(SourceUtilsAudio::uploadAudio(first));
    auto b = testsupport::watch(SourceUtilsAudio::uploadAudio(first));
    auto c = testsupport::watch(SourceUtilsAudio::uploadAudio(second));
    ASSERT_TRUE(tickUntil([&] { return a->done && b->done && c->done; }));
    EXPECT_FALSE(a->failure || b->failure || c->failure);
    EXPECT_EQ(server.count("/rest/zub_gcp_upload", "POST"), 2) << "one per recording";
    ASSERT_TRUE(tickUntil([&] { return local(first).payload->public_url && local(second).payload->public_url; }));
    EXPECT_NE(local(first).payload->public_url, local(second).payload->public_url);

    // An ended upload is not kept: the next call uploads again.
    drive(SourceUtilsAudio::uploadAudio(first));
    EXPECT_EQ(server.count("/rest/zub_gcp_upload", "POST"), 3);

    // Without its local file there is nothing to upload.
    QFile::remove(getLocalAudioPath(second));
    // The call still completes, and the count stays at 3 because no request is made.
    drive(SourceUtilsAudio::uploadAudio(second));
    EXPECT_EQ(server.count("/rest/zub_gcp_upload", "POST"), 3);
}
