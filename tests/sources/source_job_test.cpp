// The server transcription job against the stand-in server: the request phase with real ffmpeg
// runs on generated audio, the poll phase's outcomes, and the rising auto-refresh schedule on the
// kit's manual clock.
#include "data/catalog/app_message_keys.h"
#include "sources_fixture.h"

#include "data/object_store_accounts.h"

#include "support/fake_host.h"
#include "support/fake_recorder_host.h"

#include "data/config/config_provider_extension.h"
#include "data/extensions/source_model_extension.h"
#include "data/net/external/external_apis.h"
#include "kit/crypto/w_object_store_settings.h"
#include "kit/net/common_apis.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"
#include "recording/session/record_provider.h"
#include "recording/session/w_recorder_ios_method_channel.h"
#include "shell/services/notebook_services.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/files/source_files.h"
#include "sources/job/source_job.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>


using namespace sourcestest;
using namespace NoteSourceModelExtension;
using namespace SourceTraits;
using testserver::LoggedRequest;
using testserver::TranscribeJobScript;

namespace {

// The id also appears as text in this file, as `501` in keys and addresses and in `7_501` for the
// recorder, so a change here has to be made there too.
constexpr qint64 kSid = 501;
constexpr qint64 kNid = 7;

// Drives SourceJob through single passes or its timer, with the local store on one side and the
// test server on the other. A test calls `start`, puts a source in with `add`, runs a pass, and
// reads the result back with `local`.
class SourceJobTest : public SourcesFixture {
protected:
    // CommonApis and SourceJob are singletons, so what an earlier test left in them is cleared
    // before the first pass.
    void SetUp() override
    {
        SourcesFixture::SetUp();
        CommonApis::resetForTests();
        SourceJob::instance().resetForTests();
    }

    // The order matters. The event connection goes first, so nothing is appended to `finished` any
    // more, and the jobs are reset while the store they work on still exists. The throttle entry
    // of source 501 has to go as well, or it could swallow the next test's first timer run.
    void TearDown() override
    {
        QObject::disconnect(finishedWatch);
        SourceJob::instance().resetForTests();
        WDebounceAndThresholdUtils::instance().removeThrottle(QStringLiteral("source_job_") + QString::number(kSid));
        ExternalApis::setInstanceForTests(nullptr);
        WObjectStoreSettings::setRequestBase(std::nullopt);
        store.reset();
        recorder.reset();
        CommonApis::resetForTests();
        SourcesFixture::TearDown();
    }

    // Configuration, user, source store and recorder mounted; FinishTranscribe counted.
    void start(const Json& config = Json::object())
    {
        mountConfig(config);
        mountUser(QStringLiteral("user-login-12345678"));
        store = std::make_unique<SourceProvider>();
        // Only the raw pointer is mounted; the fixture keeps ownership and drops the store in
        // `TearDown`.
        WKeys::instance().mount(store.get());
        recorder = std::make_unique<RecordProvider>();
        WKeys::instance().mount(recorder.get());
        // Lets a test call `start` twice without counting each finished event twice.
        QObject::disconnect(finishedWatch);
        finishedWatch
            = QObject::connect(&WEventEmitterExtension::instance(), &WEventEmitterExtension::finishedTranscribe,
                [this](const SourceModel& source) { finished.append(source); });
    }

    // The source in the local store and on the server.
    SourceModel add(SourceModel source)
    {
        // The server record is built from the source as passed in, while the returned model is the
        // one the local store gives back.
        server.addRecord(QStringLiteral("zub_source"), toRequest(source));
        return await(store->addToLocal(source));
    }

    // Needs a source that was put in by `add`, since the lookup is dereferenced unchecked. The
    // result is a copy, so it has to be read again after each pass.
    SourceModel local() const { return *store->getItemByKey(QString::number(kSid)); }

    // `is_live` is set to false on purpose: a live source yields no job item unless it is
    // transcribed again.
    static SourceModel audio(const QString& type = QStringLiteral("uploaded_audio2"))
    {
        SourceModel source;
        source.id = kSid;
        source.nid = kNid;
        source.type = type;
        source.payload = SourceModel::Payload {};
        source.payload->is_live = false;
        return source;
    }

    // A record with a job name makes a pass poll the server instead of posting a new job. The
    // payload's `v` then picks the address: with 3 the poll goes by the source id, without it by
    // the job name.
    static SourceModel loading(const QString& job, std::optional<qint64> v = std::nullopt)
    {
        SourceModel source = audio();
        Transcribe record;
        record.stat = QStringLiteral("loading");
        record.job_name = job;
        source.payload->transcribe = record;
        source.payload->v = v;
        return source;
    }

    // True means that polling has come to an end for this source. False covers both a job that was
    // only just posted and one still waiting for its answer. An exception thrown by the pass comes
    // out of this call.
    bool pass(SourceJobItem item) { return drive(SourceJob::instance().runPass(std::move(item))); }

    // Only for sources that do yield an item, as the optional is dereferenced unchecked.
    static SourceJobItem itemOf(const SourceModel& source, bool reTranscribe = false)
    {
        return *SourceJobItem::fromSource(source, reTranscribe);
    }

    QString storedAudio(const QString& name, double seconds)
    {
        const QString file = inDocuments(QStringLiteral("audios/") + name);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns one.
        EXPECT_TRUE(sine(file, seconds));
        return file;
    }

    std::unique_ptr<SourceProvider> store;
    std::unique_ptr<RecordProvider> recorder;
    // The sources carried by the finished events, in order of arrival; the tests mostly look at
    // how many there are.
    QList<SourceModel> finished;
    QMetaObject::Connection finishedWatch;
};

// An item is refused for a live source, for one that exists only locally and for one that is not
// audio. Asking for re-transcription lifts the first of these.
TEST_F(SourceJobTest, ItemsOnlyForAudioThatIsNotLocalAndNotLiveUnlessReTranscribed)
{
    SourceModel live = audio(QStringLiteral("audio2"));
    live.payload->is_live = true;
    EXPECT_FALSE(SourceJobItem::fromSource(live));
    EXPECT_TRUE(SourceJobItem::fromSource(live, true));
    SourceModel localOnly = audio();
    localOnly.is_local = true;
    EXPECT_FALSE(SourceJobItem::fromSource(localOnly));
    EXPECT_FALSE(SourceJobItem::fromSource(audio(QStringLiteral("text2"))));
    const SourceJobItem item = *SourceJobItem::fromSource(loading(QStringLiteral("job-1")), true);
    EXPECT_EQ(item.sourceKey, QStringLiteral("501"));
    EXPECT_EQ(item.transcribe.job_name, QStringLiteral("job-1"));
    // A copy made without arguments keeps the transcribe record but drops the re-transcription
    // wish, so the wish does not carry over by accident.
    EXPECT_FALSE(item.copyWith().isReTranscribe);
    EXPECT_EQ(item.copyWith().transcribe.job_name, QStringLiteral("job-1"));
}

// Follows one recording through the whole request phase: compress, upload, then post the job with
// the settings taken from the payload.
TEST_F(SourceJobTest, RequestPhaseCompressesUploadsAndPostsTheJob)
{
    start();
    storedAudio(QStringLiteral("rec.m4a"), 2.0);
    SourceModel source = audio();
    source.payload->file_name = QStringLiteral("rec.m4a");
    // The target language is sent only for a translatable source, so both fields are needed for
    // `translation_lang` to appear in the body.
    source.payload->translatable = true;
    source.payload->translated_lang = QStringLiteral("fr");
    source.payload->lang = QStringLiteral("de-DE");
    source.payload->show_speaker_label = true;
    add(source);
    QList<qint64> statuses;
    QObject::connect(store.get(), &SourceProvider::changed, [&] {
        const std::optional<qint64> status = local().payload->audio_status;
        // The store reports changes that leave the status alone too; comparing with the last entry
        // keeps only the steps from one status to the next.
        if (status && (statuses.isEmpty() || statuses.last() != *status))
            statuses.append(*status);
    });

    EXPECT_FALSE(pass(itemOf(source)));
    // The other tests show what the numbers go with: 1 is set when the request phase begins, 2 is
    // where a failed upload stays, and 4 stands once the job is posted.
    EXPECT_EQ(statuses, (QList<qint64> { 1, 2, 3, 4 }));
    ASSERT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload"), QStringLiteral("POST")), 1);
    const LoggedRequest upload = server.last(QStringLiteral("/rest/zub_gcp_upload"));
    ASSERT_TRUE(upload.part(QStringLiteral("prefix")));
    EXPECT_TRUE(upload.part(QStringLiteral("prefix"))->data.endsWith("source/audio"));

    const Json body = server.last(QStringLiteral("/rest/zub_transcribe"), QStringLiteral("POST")).json;
    const SourceModel stored = local();
    const std::string url = stored.payload->remote_url->toStdString();
    EXPECT_EQ(body["sid"], kSid);
    EXPECT_EQ(body["nid"], kNid);
    EXPECT_EQ(body["url"], url);
    EXPECT_EQ(body["translation_lang"], "fr");
    EXPECT_EQ(body["language_code"], "de-DE");
    EXPECT_EQ(body["duration"], 2);
    // The storage id is escaped because it may hold characters with a meaning in a pattern, and
    // the digits are left open because they change from run to run. The anchoring below makes the
    // pattern cover the whole key.
    const QString storageKey = QRegularExpression::escape(WUserProvider::find()->storageId())
        + QStringLiteral("/source/uploaded_audio2/content_\\d+_501\\.txt");
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(storageKey))
                    .match(QString::fromStdString(body["storage_key"].get<std::string>()))
                    .hasMatch())
        << body["storage_key"];
    // The language, duration and ids are sent a second time inside this object, so a change to one
    // of them has to reach both places.
    EXPECT_EQ(body["transcript_context"],
        (Json { { "language_code", "de-DE" }, { "show_speaker", true }, { "duration", 2 }, { "nid", kNid },
            { "sid", kSid } }));
    // These are the payload values that go with the job: the final status 4, and one address used
    // as both the remote and the public one.
    EXPECT_EQ(body["extra_state"],
        (Json { { "v", 3 }, { "is_sync", false }, { "remote_url", url }, { "public_url", url }, { "audio_status", 4 } }));
    EXPECT_EQ(stored.payload->public_url, stored.payload->remote_url);
    EXPECT_EQ(stored.payload->transcribe->stat, QStringLiteral("loading"));
    // The record now holds a job name and the stat `loading`, which is what turns the next pass
    // into a poll.
    EXPECT_FALSE(stored.payload->transcribe->job_name.value_or(QString()).isEmpty());

    // The compressed copy goes once the audio check has read it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(getLocalAudioCompressedPath(stored)); }));
}

// The server out of reach at the upload: the recording keeps the lines heard live and is marked as
// waiting for the page to say so; the next pass gets it through and the mark goes.
TEST_F(SourceJobTest, AFailedUploadWaitsWithTheLiveLinesKeptUntilAPassGetsItThrough)
{
    start();
    storedAudio(QStringLiteral("rec.m4a"), 2.0);
    SourceModel source = audio(QStringLiteral("audio2"));
    source.payload->file_name = QStringLiteral("rec.m4a");
    AudioTranscript heard;
    heard.start = 0;
    heard.content = QStringLiteral("Heard while recording");
    setLazyAudioTranscripts(source, { heard });
    add(source);
    // No number of times is given, so the upload keeps failing until the scripts are cleared
    // below.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_gcp_upload"), testserver::Scripted::http(500));

    // The error leaves the pass, but only after the source has been marked as waiting.
    EXPECT_THROW(pass(itemOf(source)), WException);
    EXPECT_TRUE(SourceJob::instance().uploadWaiting(QString::number(kSid)));
    SourceModel waiting = local();
    // The status stays at the upload step, and no job is posted, as there is no address to send.
    EXPECT_EQ(waiting.payload->audio_status, 2);
    EXPECT_TRUE(lazyScript(waiting).contains(QStringLiteral("Heard while recording")));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_transcribe"), QStringLiteral("POST")), 0);

    server.clearScripts();
    // Starts from the stored source, as a later pass would, and not from the model built at the
    // top. False is the good answer here, since the job has only been posted.
    EXPECT_FALSE(pass(itemOf(waiting)));
    EXPECT_FALSE(SourceJob::instance().uploadWaiting(QString::number(kSid)));
    EXPECT_EQ(local().payload->audio_status, 4);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_transcribe"), QStringLiteral("POST")), 1);
}

TEST_F(SourceJobTest, PostBodyVariants)
{
    start();
    const QString remote = server.baseUrl() + QStringLiteral("/files/calls/call.m4a");
    const QString made = path(QStringLiteral("call.m4a"));
    ASSERT_TRUE(sine(made, 3.0));
    QFile file(made);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file has to be real audio: with nothing stored locally, the duration of 3 in the body
    // can only be measured from this object.
    server.putObject(QStringLiteral("calls/call.m4a"), file.readAll(), "audio/mp4");

    // An uploaded call without local audio: the remote duration; not translatable: no key.
    SourceModel source = audio();
    source.payload->remote_url = remote;
    source.payload->call_id = QStringLiteral("call-9");
    add(source);
    EXPECT_FALSE(pass(itemOf(source)));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 0) << "a remote url skips the upload";
    const Json body = server.last(QStringLiteral("/rest/zub_transcribe"), QStringLiteral("POST")).json;
    EXPECT_EQ(body["url"], remote.toStdString());
    EXPECT_EQ(body["duration"], 3);
    EXPECT_FALSE(body.contains("translation_lang"));
    // Without a language in the payload the app's start language is sent.
    EXPECT_EQ(body["language_code"], WLocaleUtils::instance().startLanguageCode().toStdString());
    EXPECT_FALSE(local().payload->audio_status == 1) << "no compression ran";
}

// Covers a source whose job has already succeeded: the wish to transcribe again outweighs the
// finished record, and also the one still loading after the first round.
TEST_F(SourceJobTest, ReTranscriptionMarksLoadingAtOnceAndPostsAgain)
{
    start();
    SourceModel source = audio();
    source.payload->remote_url = server.baseUrl() + QStringLiteral("/files/a.m4a");
    Transcribe done;
    done.stat = QStringLiteral("success");
    done.job_name = QStringLiteral("old-job");
    source.payload->transcribe = done;
    add(source);
    QStringList firstStats;
    // Collects the stat at each store change. The first entry shows what the user sees first,
    // which has to be `loading` and not the old `success`.
    QObject::connect(store.get(), &SourceProvider::changed,
        [&] { firstStats.append(local().payload->transcribe->stat.value_or(QString())); });

    EXPECT_FALSE(pass(itemOf(source, true)));
    ASSERT_FALSE(firstStats.isEmpty());
    EXPECT_EQ(firstStats.first(), QStringLiteral("loading"));
    // The stored source now has a loading record, which on its own would lead to a poll; the flag
    // makes the pass post once more.
    EXPECT_FALSE(pass(itemOf(local(), true)));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_transcribe"), QStringLiteral("POST")), 2)
        << "the same url is posted again";
    // Without re-transcription a source with a record only polls.
    pass(itemOf(local()));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_transcribe"), QStringLiteral("POST")), 2);
}

// A file the user keeps elsewhere is neither uploaded nor removed. The pass ends with the message
// for a missing file, even though the file is there.
TEST_F(SourceJobTest, LocalAudioOutsideTheAppsFoldersIsNeverUploaded)
{
    start();
    const QString outside = path(QStringLiteral("outside/mine.m4a"));
    ASSERT_TRUE(sine(outside, 1.5));
    SourceModel source = audio();
    source.payload->file_name = outside;
    add(source);
    const auto failure = testsupport::watch(SourceJob::instance().runPass(itemOf(source)));
    // The pass is watched and not driven, so its error can be examined. The clock moves on by 100
    // ms per check to let timed waits inside it run out.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        WUiClock::instance().advance(100);
        return failure->done;
    }));
    ASSERT_TRUE(failure->error);
    EXPECT_EQ(failure->error->message, wTr(Msg::messagesFileNotExists));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 0);
    EXPECT_TRUE(QFileInfo::exists(outside));

    // With a remote url it still posts.
    SourceModel withRemote = local();
    withRemote.payload->remote_url = server.baseUrl() + QStringLiteral("/files/mine.m4a");
    await(store->updateLocal(withRemote));
    EXPECT_FALSE(pass(itemOf(withRemote)));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_transcribe"), QStringLiteral("POST")), 1);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 0);
}

// Compression is tried twice and each failure is reported, the second marked as a retry. After
// that the pass carries on with the uncompressed file instead of failing.
TEST_F(SourceJobTest, AFailedCompressionIsReportedAndRetriedOnce)
{
    start();
    const QString junk = inDocuments(QStringLiteral("audios/broken.m4a"));
    writeFile(junk, QByteArray("not audio at all"));
    SourceModel source = audio();
    source.payload->file_name = QStringLiteral("broken.m4a");
    add(source);
    EXPECT_FALSE(pass(itemOf(source)));
    // The audio check of the broken original may report too; only compression reports count here.
    QList<LoggedRequest> reports = server.requests(QStringLiteral("/rest/client_error"));
    // The audio check runs on its own and may report at any moment, so its entries are removed
    // before the reports are counted and read by position.
    reports.removeIf([](const LoggedRequest& r) { return r.json["type"] != "compress_audio_exception"; });
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].json["type"], "compress_audio_exception");
    EXPECT_EQ(reports[0].json["is_retry"], false);
    EXPECT_EQ(reports[1].json["is_retry"], true);
    EXPECT_EQ(reports[0].json["source_id"], kSid);
    // The upload falls back to the local file, and the job is posted.
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_gcp_upload")), 1);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_transcribe"), QStringLiteral("POST")), 1);
    // This report can arrive after the pass has returned, so it is waited for.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const QList<LoggedRequest> all = server.requests(QStringLiteral("/rest/client_error"));
        return std::any_of(all.begin(), all.end(), [](const LoggedRequest& r) { return r.json["type"] == "check_audio"; });
    })) << "the unreadable original is reported by the audio check";
}

// A pass must not touch a source while it is being recorded: it returns false, the stored model
// stays equal to the copy taken before, and no request for a job is sent.
TEST_F(SourceJobTest, TheSourceBeingRecordedIsLeftAlone)
{
    start();
    testsupport::FakeHost host;
    // Has to be in place before the recorder starts, since the start goes through this channel to
    // the fake host.
    WRecorderIOSMethodChannel::setMessenger(&host.appSide());
    auto fakeRecorder = std::make_unique<testsupport::FakeRecorderHost>(host.hostSide());
    const SourceModel source = add(audio(QStringLiteral("audio2")));
    store->setSelectedAudioSource(source);
    RecordProvider::StartOptions options;
    // The id joins `kNid` and `kSid`. Together with the selected source it ties the running
    // recording to this item.
    options.id = QStringLiteral("7_501");
    options.path = inDocuments(QStringLiteral("audios/501.m4a"));
    ASSERT_TRUE(drive(recorder->start(options)));
    // The recorder reaches its recording state only as the manual clock moves on, in steps of 50
    // ms.
    testsupport::waitUntil([&] {
        WUiClock::instance().advance(50);
        return recorder->state() == QLatin1String("record");
    });
    ASSERT_EQ(recorder->state(), QStringLiteral("record"));

    const SourceModel before = local();
    EXPECT_FALSE(pass(itemOf(source)));
    EXPECT_EQ(local(), before);
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_transcribe")), 0);

    // Another source is not held back by the recording.
    store->setSelectedAudioSource(std::nullopt);
    // The recorder is still running, but the source is no longer the selected one. The same item
    // now enters the request phase and fails for want of audio, which shows that the guard was
    // what stopped it before.
    EXPECT_ANY_THROW(pass(itemOf(source))) << "the request phase runs and finds no audio";

    // Taken down in this order because the recorder still talks to the fake host while it stops.
    // The messenger is a plain pointer to the local `host`, so it must be cleared before `host`
    // goes out of scope.
    drive(recorder->stop());
    recorder->destroy();
    fakeRecorder.reset();
    WRecorderIOSMethodChannel::setMessenger(nullptr);
}

// The object-store account whose keys the stand-in checks for "s3_output" reads.
void useReadAccount(testserver::StandInServer& server)
{
    const Json config = resttest::objectStoreAccounts();
    // Replaces the shared ExternalApis with one that reads the account from its own configuration.
    // This and the request base set below are undone in `TearDown`.
    ExternalApis::setInstanceForTests(std::make_unique<ExternalApis>(ConfigProviderExtension(config)));
    server.setAwsCredentials(QStringLiteral("AKID-aw_r_"), QStringLiteral("secret-aw_r_"));
    WObjectStoreSettings::setRequestBase(server.baseUrl());
}

// Builds a result in which only the status varies. It holds both `items` and `audio_segments`, and
// the text of the item must never reach the source. The second segment has no translation, so that
// field is covered as missing too.
Json batchOutput(const char* status)
{
    return { { "status", status }, { "transcript_url", "https://store/transcript.txt" },
        { "results",
            { { "items",
                  { { { "type", "pronunciation" }, { "start_time", "0.0" },
                      { "alternatives", { { { "content", "ignored item" } } } } } } },
                { "audio_segments",
                    { { { "transcript", "Hello there." }, { "translation", "Bonjour." }, { "start_time", "0.0" },
                          { "end_time", "1.0" }, { "speaker_label", "spk_0" } },
                        { { "transcript", "General Kenobi." }, { "start_time", "1.5" }, { "end_time", "2.5" },
                            { "speaker_label", "spk_1" } } } } } } };
}

// Each case goes through the same steps with another server answer: reset the script, store a
// fresh loading source, start the timer, run one pass, then compare the stored record, the texts,
// the event count and the timer.
TEST_F(SourceJobTest, PollPhaseByJobNameEndsAsTheServerSays)
{
    // `loadingPolls` is the number of polls answered with "still loading" before `outcome`
    // applies. `pass` is the expected end of polling, which also decides whether an event is sent
    // and the timer goes.
    struct Case {
        const char* name;
        TranscribeJobScript::Outcome outcome;
        int loadingPolls;
        Json result;
        bool failResultRead;
        bool pass;
        QString stat;
        std::optional<QString> error;
        QStringList texts;
    };
    using O = TranscribeJobScript::Outcome;
    const QString tmpError = QStringLiteral("message.tmp_error");
    const QStringList both { QStringLiteral("Hello there."), QStringLiteral("General Kenobi.") };
    // COMPLETED becomes `success`, FAILED becomes `error` with a translated message, and an
    // unknown status such as QUEUED becomes `unset`. In all three the segments are kept. A missing
    // object ends the job with an error, but a result that answers with HTTP 500 does not: the
    // stat stays `loading`, so a later poll can try again.
    const Case cases[] = {
        { "still loading", O::resultUrl, 1, nullptr, false, false, "loading", std::nullopt, {} },
        { "result file", O::resultUrl, 0, batchOutput("COMPLETED"), false, true, "success", std::nullopt, both },
        { "object read", O::s3Output, 0, batchOutput("COMPLETED"), false, true, "success", std::nullopt, both },
        { "failed output", O::s3Output, 0, batchOutput("FAILED"), false, true, "error", tmpError, both },
        { "output in progress", O::resultUrl, 0, batchOutput("IN_PROGRESS"), false, true, "loading", std::nullopt, both },
        { "odd output status", O::resultUrl, 0, batchOutput("QUEUED"), false, true, "unset", std::nullopt, both },
        { "missing object", O::missingResult, 0, nullptr, false, true, "error", tmpError, {} },
        { "unreadable result", O::resultUrl, 0, batchOutput("COMPLETED"), true, false, "loading", std::nullopt, {} },
        { "server error", O::error, 0, nullptr, false, true, "error", QStringLiteral("stand-in transcription failed"), {} },
        { "other stat", O::otherStat, 0, nullptr, false, true, "unset", std::nullopt, {} },
    };
    // With 100000000 ms, nearly 28 hours, the timer exists but never fires here, so the passes run
    // only where the test calls them.
    start(Json { { "refresh_transcript_interval_ms", 100000000 } });
    useReadAccount(server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearScripts();
        finished.clear();
        // A name per case keeps one case's requests apart from the next. Spaces become dashes
        // because the name is part of the address: "still loading" gives `job-still-loading`.
        const QString job = QStringLiteral("job-") + QString::fromLatin1(c.name).replace(' ', '-');
        server.addRecord(QStringLiteral("zub_transcribe"),
            Json { { "job_name", job.toStdString() }, { "sid", kSid }, { "nid", kNid }, { "stat", "loading" } });
        server.transcribeJob() = TranscribeJobScript {};
        server.transcribeJob().outcome = c.outcome;
        server.transcribeJob().loadingPolls = c.loadingPolls;
        server.transcribeJob().result = c.result;
        if (c.failResultRead)
            server.script(QStringLiteral("/files/transcribe"), testserver::Scripted::http(500));
        // Only the first case has to create the source. The later ones overwrite it with a bare
        // loading record, which also clears the texts of the case before.
        if (store->getItemByKey(QStringLiteral("501")))
            await(store->updateLocal(loading(job)));
        else
            add(loading(job));
        const SourceJobItem item = itemOf(local());
        drive(SourceJob::instance().processAndAutoRefresh(item));
        // Makes sure there is a timer to lose; otherwise its absence after the pass would prove
        // nothing.
        ASSERT_TRUE(SourceJob::instance().hasTimer(item.sourceKey));

        EXPECT_EQ(pass(item), c.pass);
        const LoggedRequest get = server.last(QStringLiteral("/rest/zub_transcribe/") + job, QStringLiteral("GET"));
        EXPECT_EQ(get.queryValue(QStringLiteral("id")), job);
        EXPECT_EQ(get.queryValue(QStringLiteral("sid")), QStringLiteral("501"));
        const SourceModel stored = local();
        EXPECT_EQ(stored.payload->transcribe->stat, c.stat);
        EXPECT_EQ(stored.payload->transcribe->error_message,
            c.error ? std::optional(WI18n::instance().translate(*c.error)) : std::nullopt);
        QStringList texts;
        for (const AudioTranscript& segment : lazyAudioTranscripts(stored))
            texts.append(segment.content.value_or(QString()));
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(finished.size(), c.pass ? 1 : 0);
        EXPECT_EQ(SourceJob::instance().hasTimer(item.sourceKey), !c.pass);
        // In the cases that go on polling the timer is still there, and the next case uses the
        // same key.
        SourceJob::instance().cancelTimer(item.sourceKey);
    }
}

// Same poll, but addressed by the source id, as the payload carries `v` 3. The job name is stored
// all the same and must not be used for the request.
TEST_F(SourceJobTest, PollPhaseByTheSourceIdTakesTheAnsweredSource)
{
    start(Json { { "refresh_transcript_interval_ms", 100000000 } });
    add(loading(QStringLiteral("stand-in-job-501"), 3));
    server.addRecord(QStringLiteral("zub_transcribe"),
        Json { { "id", kSid }, { "job_name", "stand-in-job-501" }, { "sid", kSid }, { "nid", kNid }, { "stat", "loading" } });
    // One answer of "still loading" comes first, so the first pass returns false without an event
    // and the second ends the job.
    server.transcribeJob().loadingPolls = 1;
    server.transcribeJob().result = batchOutput("COMPLETED");

    EXPECT_FALSE(pass(itemOf(local()))) << "no answer while the job runs";
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(pass(itemOf(local())));
    const LoggedRequest get = server.last(QStringLiteral("/rest/zub_transcribe/501"), QStringLiteral("GET"));
    EXPECT_EQ(get.queryValue(QStringLiteral("id")), QStringLiteral("501"));
    const SourceModel stored = local();
    EXPECT_EQ(stored.payload->transcribe->stat, QStringLiteral("success"));
    const QList<AudioTranscript> segments = lazyAudioTranscripts(stored);
    ASSERT_EQ(segments.size(), 2) << "audio segments replace the items";
    EXPECT_EQ(segments[0].content, QStringLiteral("Hello there."));
    EXPECT_EQ(segments[0].translation, QStringLiteral("Bonjour."));
    EXPECT_EQ(finished.size(), 1);
}

// Runs the timer itself on the manual clock. With the empty configuration of `start` one tick is
// 4000 ms.
class SourceJobScheduleTest : public SourceJobTest {
protected:
    int polls() const { return server.count(QStringLiteral("/rest/zub_transcribe/job-s"), QStringLiteral("GET")); }

    // One interval of the timer; then the server's answers, when `expected` polls are due.
    void tick(int expected)
    {
        // Moving the clock only fires the timer; the request and its answer need the event loop.
        // The wait covers the polls that are due, and the extra rounds after it let the answers be
        // handled and any poll too many show up in the count.
        WUiClock::instance().advance(4000);
        EXPECT_TRUE(testsupport::waitUntil([&] { return polls() >= expected; }));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    SourceJobItem pending()
    {
        start();
        server.addRecord(QStringLiteral("zub_transcribe"), Json { { "job_name", "job-s" }, { "sid", kSid }, { "nid", kNid } });
        server.transcribeJob().outcome = TranscribeJobScript::Outcome::resultUrl;
        // Far more than the 25 runs of the schedule, so the job never ends by itself and only the
        // schedule can stop the timer.
        server.transcribeJob().loadingPolls = 1000;
        return itemOf(add(loading(QStringLiteral("job-s"))));
    }
};

// The gap between runs grows by one tick each time, so they fall on ticks 1, 3, 6, 10, 15 and so
// on. The 25th comes at 25 * 26 / 2 = 325, and the timer is gone after it.
TEST_F(SourceJobScheduleTest, RunsOnTheRisingScheduleAndStopsAfterTheLast)
{
    const SourceJobItem item = pending();
    drive(SourceJob::instance().processAndAutoRefresh(item));
    // Lets work that is due at once run, without coming closer to the first tick.
    WUiClock::instance().advance(0);
    int expected = 0;
    int runs = 0;
    QList<int> pollTicks;
    for (int tickNo = 1; tickNo <= 340; ++tickNo) {
        // Adds 1, 2, 3 and so on until the sum reaches the tick. For tick 6 the sums are 1, 3, 6,
        // which hits it, so a run is due. For tick 7 the sum jumps from 6 to 10, so none is.
        int sum = 0;
        for (int k = 1; sum < tickNo; ++k)
            sum += k;
        const bool scheduled = sum == tickNo && runs < 25;
        if (scheduled) {
            ++runs;
            // The second run falls inside the first one's throttle window: dropped, but counted.
            if (runs != 2)
                ++expected;
        }
        const int before = polls();
        tick(expected);
        if (polls() > before)
            pollTicks.append(tickNo);
        if (tickNo == 3) {
            // Two runs are counted although only one poll went out: the counter includes the run
            // that the throttle dropped.
            EXPECT_EQ(SourceJob::instance().timerRuns(item.sourceKey), 2);
        }
    }
    // Tick 3 is absent because of the throttle, which is also why the 25 runs make only 24 polls.
    EXPECT_EQ(pollTicks.mid(0, 4), (QList<int> { 1, 6, 10, 15 }));
    EXPECT_EQ(pollTicks.last(), 325);
    EXPECT_EQ(polls(), 24);
    EXPECT_FALSE(SourceJob::instance().hasTimer(item.sourceKey));
}

// Asking twice for the same source must not add a second timer, and the next tick brings a single
// poll.
TEST_F(SourceJobScheduleTest, OneTimerPerKey)
{
    const SourceJobItem item = pending();
    drive(SourceJob::instance().processAndAutoRefresh(item));
    drive(SourceJob::instance().processAndAutoRefresh(item));
    EXPECT_EQ(SourceJob::instance().timerCount(), 1);
    tick(1);
    EXPECT_EQ(polls(), 1);
}

TEST_F(SourceJobScheduleTest, AFailingTimerPassIsLoggedAndTheNextTickStillRuns)
{
    start();
    // Request phase without any audio: the pass fails.
    const SourceModel source = add(audio());
    const SourceJobItem item = itemOf(source);
    drive(SourceJob::instance().processAndAutoRefresh(item));
    WUiClock::instance().advance(4000);
    // The status 1 shows that the timer's pass has entered the request phase, where it finds no
    // audio.
    EXPECT_TRUE(testsupport::waitUntil([&] { return local().payload->audio_status == 1; }));
    // Twenty steps of 100 ms give the failure time to come through. At 2000 ms they stay below the
    // next tick, so no further run mixes in.
    for (int i = 0; i < 20; ++i) {
        WUiClock::instance().advance(100);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(SourceJob::instance().hasTimer(item.sourceKey));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_transcribe"), QStringLiteral("POST")), 0);

    // The audio turns up remotely; the run at tick 3 falls in the first run's throttle window,
    // the one at tick 6 posts.
    SourceModel withRemote = local();
    withRemote.payload->remote_url = server.baseUrl() + QStringLiteral("/files/late.m4a");
    await(store->updateLocal(withRemote));
    // Five more intervals take the clock from 6000 to 26000 ms, past tick 6 at 24000 but short of
    // tick 7 at 28000. The runs so far are those of ticks 1, 3 and 6, hence the count of 3.
    WUiClock::instance().advance(4000 * 5);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return server.count(QStringLiteral("/rest/zub_transcribe"), QStringLiteral("POST")) == 1; }));
    EXPECT_EQ(SourceJob::instance().timerRuns(item.sourceKey), 3);
}

TEST_F(SourceJobScheduleTest, DeleteCancelsOnlyALoadingJob)
{
    const SourceJobItem item = pending();
    drive(SourceJob::instance().processAndAutoRefresh(item));
    drive(SourceJob::instance().deleteItem(item));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_transcribe/job-s"), QStringLiteral("DELETE")), 1);
    EXPECT_FALSE(SourceJob::instance().hasTimer(item.sourceKey));

    SourceModel done = local();
    done.payload->transcribe->stat = QStringLiteral("success");
    await(store->updateLocal(done));
    // The item still carries the loading record from the start, yet no second DELETE is sent, so
    // the decision rests on the source in the store and not on the item.
    drive(SourceJob::instance().deleteItem(item));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_transcribe/job-s"), QStringLiteral("DELETE")), 1);
}

TEST_F(SourceJobTest, ConcurrentTranscriptFetchesDownloadOnce)
{
    start();
    server.putObject(QStringLiteral("t/transcript.txt"), QByteArray("00:00(Speaker 1): Hello\n00:05(Speaker 2): Hi"));
    SourceModel source = audio(QStringLiteral("audio2"));
    source.payload->is_sync = true;
    source.payload->url = server.baseUrl() + QStringLiteral("/files/t/transcript.txt");
    add(source);
    // Both fetches start before either is finished, so the second has to join the first one's
    // download instead of making its own.
    const auto first = testsupport::watch(SourceJob::instance().fetchAudioTranscript(source));
    const auto second = testsupport::watch(SourceJob::instance().fetchAudioTranscript(source));
    EXPECT_TRUE(testsupport::waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(server.count(QStringLiteral("/files/t/transcript.txt")), 1);
    // The parsed lines are looked up in the store, which is where the fetch leaves its result.
    EXPECT_FALSE(lazyAudioTranscripts(local()).isEmpty());
}

TEST_F(SourceJobTest, TextContentIsFetchedIntoTheStore)
{
    start();
    server.putObject(QStringLiteral("t/content.txt"), QByteArray("The stored text."));
    SourceModel source = audio(QStringLiteral("text2"));
    source.payload->url = server.baseUrl() + QStringLiteral("/files/t/content.txt");
    add(source);
    await(SourceJob::instance().fetchTextContent(source));
    EXPECT_EQ(local().content, QStringLiteral("The stored text."));

    // A failed download leaves the source as it was and does not fail the caller.
    SourceModel missing = local();
    // The text fetched above is cleared first; otherwise it would hide whether the failed download
    // had written anything.
    missing.content.reset();
    missing.payload->url = server.baseUrl() + QStringLiteral("/files/t/none.txt");
    await(store->updateLocal(missing));
    // `await` would pass an error on and fail the test here, so getting past this line shows that
    // the caller is spared.
    await(SourceJob::instance().fetchTextContent(missing));
    EXPECT_FALSE(local().content.has_value());
}

} // namespace
