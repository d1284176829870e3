/*
 * Drives RecordProvider end to end against a fake recorder host, a fake transcriber, a test server
 * and a clock that moves only when told. A typical test starts a recording through the fixture's
 * helper, pushes state events, PCM chunks or recogniser callbacks in from the host side, then
 * settles the event loop before checking what the provider kept, signalled or sent back. The order
 * matters: signal spies are created before the events they count, and the transcriber's mode is
 * set before the start or retry it should affect. Counts kept by the fakes run on across several
 * recordings within one test, so later expectations build on earlier ones.
 */
#include "fake_transcriber.h"
#include "kit/kit_message_keys.h"
#include "recording_fixture.h"

#include "recording/session/record_provider.h"
#include "recording/session/w_recorder.h"

#include "kit/async/spawn.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_navigator.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace recordingtest;
using testsupport::await;
using testsupport::waitUntil;

namespace {

// Holds the helpers shared by the tests below: one builds start options, one brings a recording to
// the "record" state, and one reads a written file back.
class RecordProviderTest : public FakeTranscriberFixture {
protected:
    // With backup false, backupPath stays unset. The fixed id matters too, because the finish log
    // is checked against "12_34".
    RecordProvider::StartOptions options(bool backup = false, bool live = false)
    {
        RecordProvider::StartOptions o;
        o.id = QStringLiteral("12_34");
        o.path = dir.filePath(QStringLiteral("audios/34.m4a"));
        o.backup = backup;
        if (backup)
            o.backupPath = dir.filePath(QStringLiteral("audios_bak/34.pcm"));
        o.startTranscribe = live;
        return o;
    }

    // Starts, then lets the recorder's state timer tick once: the event the host sends while it
    // starts goes out before anyone listens.
    void start(RecordProvider::StartOptions o)
    {
        // A fatal assertion leaves only this helper, not the test that called it, so after a
        // failed start the test body still runs on.
        ASSERT_TRUE(await(provider->start(std::move(o))));
        settle();
        WUiClock::instance().advance(250);
        settle();
        // Callers rely on this: once the helper returns, the state change to "record" has already
        // been signalled, so counts taken afterwards start from a running recording.
        ASSERT_EQ(provider->state(), QStringLiteral("record"));
    }

    // A file that cannot be opened gives the same empty array as an empty file, so callers compare
    // against a non-zero size or known bytes.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

};

} // namespace

// With no recorder, pause, resume and stop still answer true and the duration is 0, so callers
// need not check for a running recording first. The empty call list shows that nothing reached the
// host.
TEST_F(RecordProviderTest, WithoutARecordingControlsSucceedAndSendNothing)
{
    EXPECT_TRUE(await(provider->pause()));
    EXPECT_TRUE(await(provider->resume(true)));
    EXPECT_TRUE(await(provider->stop()));
    EXPECT_EQ(await(provider->getDurationInSecond()), 0);
    EXPECT_TRUE(recorder->calls.isEmpty());
    EXPECT_TRUE(provider->isStop());
}

TEST_F(RecordProviderTest, StateEventsKeepTheLatestLevelsAndNotifyOnlyOnChange)
{
    // The spies are attached before the start, so the change into "record" is the one state change
    // counted below.
    QSignalSpy states(provider.get(), &RecordProvider::recorderStateChanged);
    QSignalSpy changes(provider.get(), &RecordProvider::changed);
    QList<WRecorderState> infos;
    QObject::connect(provider.get(), &RecordProvider::recorderInfo, [&](const WRecorderState& s) { infos.append(s); });
    start(options());
    EXPECT_EQ(states.count(), 1);
    // Taken as a baseline because starting emits changed() itself; what matters is that the 84
    // level events add nothing to it.
    const int changesAfterStart = int(changes.count());

    // The start's own event, then 84 more: 85 in all.
    for (int i = 1; i <= 84; ++i)
        recorder->sendState(QStringLiteral("record"), i * 0.1, -double(i), -1);
    settle();
    EXPECT_EQ(states.count(), 1);
    EXPECT_EQ(changes.count(), changesAfterStart);
    // The ring holds 84 levels. 85 events have arrived, so the start's own level has been pushed
    // out, and the first entry is -1 from the loop's first pass, the last -84.
    ASSERT_EQ(provider->amplitudes().size(), 84);
    EXPECT_EQ(provider->amplitudes().first().current, -1);
    EXPECT_EQ(provider->amplitudes().last().current, -84);
    // The last loop event carried 84 * 0.1 = 8.4, so the duration follows the newest event and is
    // not a sum.
    EXPECT_DOUBLE_EQ(provider->duration(), 8.4);
    // Each event's view carries the ring as extended by that event.
    EXPECT_EQ(infos.last().amplitudes, provider->amplitudes());
    EXPECT_DOUBLE_EQ(infos.last().duration, 8.4);

    // Only a different state raises recorderStateChanged: this is the second one after 85 events,
    // the first being the start.
    recorder->sendState(QStringLiteral("pause"), 9);
    settle();
    EXPECT_EQ(states.count(), 2);
    EXPECT_EQ(states.last().first().toString(), QStringLiteral("pause"));
    EXPECT_TRUE(provider->isPaused());
}

TEST_F(RecordProviderTest, MaximumDurationPausesThenStopsAboveItNotAtIt)
{
    mountConfig({ { "max_premium_audio_duration", 10 } });
    start(options());
    // Exactly at the limit of 10 the recording goes on; the check while recording is strictly
    // "greater than".
    recorder->sendState(QStringLiteral("record"), 10);
    settle();
    EXPECT_FALSE(recorder->methods().contains(QStringLiteral("pauseRecording")));

    recorder->sendState(QStringLiteral("record"), 10.01);
    // The pause and stop follow from the state event with no call by the test, so it has to wait
    // for the second of them to reach the host.
    ASSERT_TRUE(waitUntil([&] { return recorder->methods().contains(QStringLiteral("stopRecording")); }));
    const QStringList methods = recorder->methods();
    EXPECT_LT(methods.indexOf(QStringLiteral("pauseRecording")), methods.indexOf(QStringLiteral("stopRecording")));
    settle();
    EXPECT_TRUE(provider->isStop());
}

TEST_F(RecordProviderTest, ResumeAtTheMaximumRefusesAndStops)
{
    mountConfig({ { "max_premium_audio_duration", 10 } });
    start(options());
    EXPECT_TRUE(await(provider->pause()));
    recorder->setDuration(10);
    // Resuming is stricter than recording on: a duration equal to the limit is already refused
    // here, while a running recording is stopped only above it. The refusal also triggers a stop,
    // awaited below.
    EXPECT_FALSE(await(provider->resume()));
    EXPECT_FALSE(recorder->methods().contains(QStringLiteral("resumeRecording")));
    ASSERT_TRUE(waitUntil([&] { return recorder->methods().contains(QStringLiteral("stopRecording")); }));

    start(options());
    EXPECT_TRUE(await(provider->pause()));
    // Just below the limit, 9.5 against 10, the same pause and resume goes through.
    recorder->setDuration(9.5);
    EXPECT_TRUE(await(provider->resume()));
    EXPECT_EQ(recorder->lastArguments(QStringLiteral("resumeRecording")).value(QStringLiteral("isInterrupted")).toBool(),
        false);
}

TEST_F(RecordProviderTest, BackupHoldsEveryChunkAndClosesAtTheStopEvent)
{
    // Runs once without and once with live transcription, since both consume the same PCM and the
    // backup must be complete either way.
    for (const bool live : { false, true }) {
        start(options(true, live));
        ASSERT_TRUE(provider->hasBackupSink());
        recorder->emitPcmChunks(40);
        settle();
        EXPECT_TRUE(ticking(provider->stop()));
        settle();
        EXPECT_FALSE(provider->hasBackupSink());
        const QByteArray backup = readFile(dir.filePath(QStringLiteral("audios_bak/34.pcm")));
        // Both passes expect exactly 40 chunks at the same path, so the second recording must
        // replace the first one's backup, not append to it.
        EXPECT_EQ(backup.size(), 40 * testsupport::FakeRecorderHost::kChunkBytes) << live;
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole audio buffer; the
        // streamed flag tells which pass failed.
        EXPECT_TRUE(backup == recorder->emittedPcm) << live;
        // The host wrote a real recording of the same audio.
        EXPECT_GT(QFile(dir.filePath(QStringLiteral("audios/34.m4a"))).size(), 0);
        provider->destroy();
    }
}

TEST_F(RecordProviderTest, BackupWithoutAPathWritesNothingAndClosesTheOpenFile)
{
    start(options(true));
    recorder->emitPcmChunks(2);
    settle();
    RecordProvider::StartOptions noPath = options(true);
    // Backup stays switched on and only its path is removed, which separates asking the host for
    // PCM from having a file to put it in.
    noPath.backupPath.reset();
    const QString second = dir.filePath(QStringLiteral("audios_bak/34.pcm"));
    // Moving the first file away leaves the backup path free, so a file created by the second
    // start would be noticed. The first recording was never stopped; if its sink stayed open, the
    // three later chunks could make first.pcm larger than two.
    QFile::rename(second, dir.filePath(QStringLiteral("first.pcm")));
    start(noPath);
    EXPECT_FALSE(provider->hasBackupSink());
    recorder->emitPcmChunks(3);
    settle();
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("first.pcm"))).size(), 2 * testsupport::FakeRecorderHost::kChunkBytes);
    // PCM was asked for (backup on), but with nothing to write it goes nowhere.
    EXPECT_TRUE(recorder->lastArguments(QStringLiteral("startRecording")).value(QStringLiteral("emitPcmBuffer")).toBool());
}

TEST_F(RecordProviderTest, QueuedChunksReachTheRecogniserFirstAndInOrder)
{
    transcriber->mode = FakeTranscriber::Mode::Hold;
    start(options(false, true));
    recorder->emitPcmChunks(3);
    settle();
    // In Hold mode the connection attempt stays unfinished, so there is no sink yet and the three
    // chunks wait in the queue.
    EXPECT_EQ(provider->liveTranscription().queueCount(), 3);
    EXPECT_FALSE(provider->hasTranscribeSink());

    transcriber->open();
    ASSERT_TRUE(waitUntil([&] { return provider->hasTranscribeSink(); }));
    // A chunk sent after the connection opened must land behind the three queued ones; comparing
    // the joined bytes with what the host emitted proves the order as well as the count.
    recorder->emitPcmChunks(1);
    settle();
    ASSERT_EQ(transcriber->sink->chunks.size(), 4);
    EXPECT_EQ(transcriber->sink->bytes(), recorder->emittedPcm);
    EXPECT_EQ(provider->liveTranscription().queueCount(), 0);
    EXPECT_EQ(transcriber->requests.first().languageCode, QStringLiteral("en-US"));
}

TEST_F(RecordProviderTest, TheQueueKeepsTheNewestMinuteOfAudio)
{
    transcriber->mode = FakeTranscriber::Mode::Hold;
    start(options(false, true));
    // The number of chunks that fit in the cap, rounded down, plus 50 more, so the queue must
    // overflow whatever the chunk size is. If 100 fitted, 150 would be sent.
    const int chunks = int(LiveTranscription::kPcmQueueCapBytes / testsupport::FakeRecorderHost::kChunkBytes) + 50;
    recorder->emitPcmChunks(chunks);
    settle();
    EXPECT_LE(provider->liveTranscription().queueBytes(), LiveTranscription::kPcmQueueCapBytes);
    // Together with the upper bound this shows that whole chunks are dropped and no more than
    // needed: the space left under the cap is smaller than one chunk.
    EXPECT_GT(provider->liveTranscription().queueBytes(),
        LiveTranscription::kPcmQueueCapBytes - testsupport::FakeRecorderHost::kChunkBytes);
    const QList<QByteArray> queue = provider->liveTranscription().queue();
    QByteArray held;
    for (const QByteArray& chunk : queue)
        held.append(chunk);
    // What remains must be an unbroken tail of the emitted audio, so chunks are dropped from the
    // oldest end.
    EXPECT_TRUE(recorder->emittedPcm.endsWith(held));
}

TEST_F(RecordProviderTest, AFailedStartIsRetried51TimesThenGivenUp)
{
    transcriber->mode = FakeTranscriber::Mode::Fail;
    start(options(false, true));
    ASSERT_TRUE(waitUntil([&] { return transcriber->attempts == 1; }));
    // Each retry waits on the clock and finds the network up first.
    auto probes = [&] { return server.count(QStringLiteral("/rest/config"), QStringLiteral("GET")); };
    // Attempt 1 came from the start itself, so 2 to 52 are the 51 retries. The clock moves one
    // step per pass and the test waits for the attempt before moving it again, as the next delay
    // begins only after that failure.
    for (int attempt = 2; attempt <= 52; ++attempt) {
        WUiClock::instance().advance(5000);
        ASSERT_TRUE(waitUntil([&] { return transcriber->attempts == attempt; })) << attempt;
        // The first attempt does not probe the network, hence one probe fewer than attempts: 1 at
        // attempt 2, 51 at attempt 52.
        EXPECT_EQ(probes(), attempt - 1);
    }
    // The 51st retry's failure still waits and probes, then starts nothing more.
    WUiClock::instance().advance(5000);
    ASSERT_TRUE(waitUntil([&] { return probes() == 52; }));
    settle();
    // A further step of the clock would fire a retry that was still scheduled; unchanged counts
    // show that none is.
    WUiClock::instance().advance(5000);
    settle();
    EXPECT_EQ(transcriber->attempts, 52);
    EXPECT_EQ(probes(), 52);
    // Giving up on transcription leaves the recording itself running.
    EXPECT_TRUE(provider->isRecord());
}

TEST_F(RecordProviderTest, AnEndTheProviderCausedNeverRestartsButAnOutsideOneDoes)
{
    start(options(false, true));
    ASSERT_TRUE(waitUntil([&] { return provider->hasTranscribeSink(); }));
    // Keeps the first connection's sink alive and reachable, because the transcriber's own pointer
    // moves on to the next sink at the reconnect.
    std::shared_ptr<RecordingSink> first = transcriber->sink;

    // The recogniser drops the connection by itself: a new one opens at the recorded offset.
    recorder->sendState(QStringLiteral("record"), 61.5);
    settle();
    // Called while the provider has closed nothing, so it counts as an outside end and leads to a
    // second attempt.
    transcriber->requests.last().onTranscribeDone();
    ASSERT_TRUE(waitUntil([&] { return transcriber->attempts == 2 && provider->hasTranscribeSink(); }));
    AudioTranscript result;
    result.start_ms = 2000;
    result.content = QStringLiteral("hi");
    transcriber->requests.last().onTranscript(result);
    ASSERT_EQ(provider->liveTranscript().transcripts().size(), 1);
    // A new connection counts its times from zero, so the recorded offset is added: 61.5 s is
    // 61500 ms, plus 2000 gives 63500. The whole-second start is cut down, not rounded, to 63.
    EXPECT_EQ(provider->liveTranscript().transcripts().first().start_ms, 63500);
    EXPECT_EQ(provider->liveTranscript().transcripts().first().start, 63);

    // Pause closes it; the recogniser's late report of that end changes nothing.
    EXPECT_TRUE(ticking(provider->pause()));
    // This is the second connection's sink; the pause closed it exactly once.
    EXPECT_EQ(transcriber->sink->closed, 1);
    EXPECT_FALSE(provider->hasTranscribeSink());
    transcriber->requests.last().onTranscribeDone();
    transcriber->requests.last().onTranscribeError(std::make_exception_ptr(WException("error", "late")));
    settle();
    EXPECT_EQ(transcriber->attempts, 2);

    // The same after stop and destroy.
    EXPECT_TRUE(await(provider->resume()));
    ASSERT_TRUE(waitUntil([&] { return transcriber->attempts == 3 && provider->hasTranscribeSink(); }));
    EXPECT_TRUE(ticking(provider->stop()));
    transcriber->requests.last().onTranscribeDone();
    settle();
    provider->destroy();
    // Gives a delayed restart the chance to fire after destroy; the attempts must stay at 3.
    WUiClock::instance().advance(500);
    settle();
    EXPECT_EQ(transcriber->attempts, 3);
    EXPECT_GE(transcriber->stops, 3);
    // The recogniser ended the first connection by itself, so the provider never closed that sink.
    EXPECT_EQ(first->closed, 0);
}

TEST_F(RecordProviderTest, ARefusedStartPropagatesWithoutKeepingARecorder)
{
    mountConfig();
    recorder->hasInputs = false;
    QSignalSpy changes(provider.get(), &RecordProvider::changed);
    // Missing inputs surface as an exception from start(), unlike the denied permission further
    // down, which is an ordinary false.
    const std::exception_ptr failure = testsupport::awaitFailure(provider->start(options()));
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const WException& e) {
        EXPECT_EQ(e.type, QStringLiteral("error"));
        EXPECT_EQ(e.message, QStringLiteral("noInputs"));
    }
    EXPECT_EQ(provider->recorder(), nullptr);
    // A failed start still notifies once, although no recorder is left behind.
    EXPECT_EQ(changes.count(), 1);

    // hasInputs is still false here, yet start() answers false without throwing, so the permission
    // is decided before the inputs are looked at.
    recorder->permission = false;
    EXPECT_FALSE(await(provider->start(options())));
    EXPECT_EQ(provider->recorder(), nullptr);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(RecordProviderTest, FinishAndErrorEventsBecomeLogsAndReports)
{
    // The host's finish event then carries no success flag. The provider counts that as success:
    // the log says true, while the raw context has no such key.
    recorder->finishSuccessfully = std::nullopt;
    start(options());
    EXPECT_TRUE(await(provider->stop()));
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/app_log")) == 1; }));
    const Json logged = server.last(QStringLiteral("/rest/app_log")).json;
    EXPECT_EQ(logged["type"], "record_finish");
    EXPECT_EQ(logged["id"], "12_34");
    EXPECT_EQ(logged["successfully"], true);
    // These flags reflect a start without live transcription.
    EXPECT_EQ(logged["transcript"],
        (Json { { "useDeviceTranscribe", false }, { "showSpeakerLabel", false }, { "startTranscribe", false } }));
    EXPECT_FALSE(logged["context"].contains("successfully"));
    EXPECT_TRUE(logged["context"].contains("lastStorageInfo"));
    settle();
    // Checked only after settling, so that a report sent late would still be seen.
    EXPECT_EQ(server.count(QStringLiteral("/rest/client_error")), 0);

    // An explicit false sends the finish to the error endpoint under the same "record_finish"
    // type.
    recorder->finishSuccessfully = false;
    start(options());
    EXPECT_TRUE(await(provider->stop()));
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/client_error")) == 1; }));
    const Json report = server.last(QStringLiteral("/rest/client_error")).json;
    EXPECT_EQ(report["type"], "record_finish");
    EXPECT_EQ(report["context"]["successfully"], false);
    EXPECT_TRUE(report["context"].contains("storageInfo"));

    start(options());
    // An error event is only reported; it does not end the recording. The expected count of 2
    // includes the failed finish above.
    recorder->sendError(QStringLiteral("encoder broke"));
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/rest/client_error")) == 2; }));
    const Json error = server.last(QStringLiteral("/rest/client_error")).json;
    EXPECT_EQ(error["type"], "recorder_error");
    EXPECT_EQ(error["context"]["message"], "encoder broke");
    EXPECT_TRUE(provider->isRecord());
}

TEST_F(RecordProviderTest, InterruptionsAreRebroadcastAndABeginningStopsTranscription)
{
    start(options(false, true));
    ASSERT_TRUE(waitUntil([&] { return provider->hasTranscribeSink(); }));
    QSignalSpy interrupts(provider.get(), &RecordProvider::interrupted);
    // The end of an interruption is passed on to listeners but leaves the open connection alone;
    // only a beginning closes it.
    recorder->sendInterrupt(false);
    settle();
    ASSERT_EQ(interrupts.count(), 1);
    EXPECT_EQ(interrupts.first().first().toMap().value(QStringLiteral("isBegin")), false);
    EXPECT_TRUE(provider->hasTranscribeSink());

    recorder->sendInterrupt(true);
    ASSERT_TRUE(tickUntil([&] { return !provider->hasTranscribeSink(); }));
    EXPECT_EQ(interrupts.count(), 2);
}

// Interim words shown when the recogniser closes (pause or stop) are not kept as a line; the
// final words it sends while closing are.
TEST_F(RecordProviderTest, PausingAndStoppingDropTheWordsTheRecogniserLeftPending)
{
    // Builds a recogniser result. Its start time is relative to the connection that delivers it,
    // and pending marks words that may still change.
    const auto segment = [](qint64 startMs, const char* text, bool pending) {
        AudioTranscript result;
        result.start_ms = startMs;
        result.content = QString::fromLatin1(text);
        result.is_pending = pending;
        return result;
    };
    // Lists the lines as text with "*" after a pending one, so an interim line left behind cannot
    // pass for a confirmed one.
    const auto contents = [&] {
        QStringList out;
        for (const AudioTranscript& line : provider->liveTranscript().transcripts())
            out << line.content.value_or(QString()) + (line.is_pending.value_or(false) ? "*" : "");
        return out;
    };
    start(options(false, true));
    ASSERT_TRUE(waitUntil([&] { return provider->hasTranscribeSink(); }));
    QSignalSpy transcripts(&provider->liveTranscript(), &LiveTranscript::changed);
    transcriber->requests.last().onTranscript(segment(0, "Good morning everyone.", false));
    transcriber->requests.last().onTranscript(segment(4000, "Let us", true));
    EXPECT_EQ(transcripts.count(), 2);

    // Paused mid-sentence: the half-sentence goes, the confirmed line stays.
    EXPECT_TRUE(ticking(provider->pause()));
    EXPECT_EQ(contents(), QStringList({ "Good morning everyone." }));
    // Dropping the pending line is itself a change listeners hear about: two for the segments, one
    // for the removal.
    EXPECT_EQ(transcripts.count(), 3);

    // Resumed: the new connection's words follow; the first one's half-sentence is not repeated.
    recorder->setDuration(10);
    EXPECT_TRUE(await(provider->resume()));
    ASSERT_TRUE(waitUntil([&] { return transcriber->attempts == 2 && provider->hasTranscribeSink(); }));
    transcriber->requests.last().onTranscript(segment(0, "Let us begin.", false));
    transcriber->requests.last().onTranscript(segment(3000, "The first", true));
    // This time the recogniser confirms the words while it closes.
    transcriber->sink->onClose = [&] { transcriber->requests.last().onTranscript(segment(3000, "The first item.", false)); };
    // The confirmed segment arrives during the close with the same start, 3000, as the pending
    // "The first" and takes its place. The pending words must therefore be dropped only after the
    // sink has closed, or the final line would be lost.
    EXPECT_TRUE(ticking(provider->stop()));
    EXPECT_EQ(contents(), QStringList({ "Good morning everyone.", "Let us begin.", "The first item." }));

    // A stop with words still pending after the close drops them too.
    provider->destroy();
    settle();
    start(options(false, true));
    ASSERT_TRUE(waitUntil([&] { return provider->hasTranscribeSink(); }));
    transcriber->requests.last().onTranscript(segment(0, "Half a", true));
    EXPECT_TRUE(ticking(provider->stop()));
    // Empty rather than three older lines: the new recording began with a fresh transcript, and
    // its only segment was still pending.
    EXPECT_TRUE(contents().isEmpty());
}

TEST_F(RecordProviderTest, PermissionIsAskedOfTheRecorder)
{
    EXPECT_TRUE(await(provider->checkPermissionAndPromoteSettingIfNeed()));
    recorder->permission = false;
    // No window to ask in: the caller goes on.
    EXPECT_TRUE(await(provider->checkPermissionAndPromoteSettingIfNeed()));
    // The recorder is asked again on the second call; the earlier grant is not remembered.
    EXPECT_EQ(recorder->methods().count(QStringLiteral("requestPermission")), 2);
}

TEST_F(RecordProviderTest, ARefusalInAWindowOffersTheSettingsAndAnswersFalse)
{
    // Without animations the alert's route appears and goes without a transition running in
    // between.
    WNavigator::setAnimationsEnabled(false);
    auto* content = new QLabel(QStringLiteral("page"));
    auto navigatorView = std::make_unique<WNavigator>(content);
    navigatorView->resize(900, 700);
    navigatorView->show();
    // Mounting the key gives the provider a window to show its alert in, which the previous test
    // lacked.
    WKeys::instance().navigatorKey.mount(content);
    auto settings = std::make_shared<WFakeAppSettings>();
    WPlatformServices::setAppSettings(settings);
    recorder->permission = false;

    for (const int button : { 0, 1 }) {
        std::optional<bool> answer;
        // Spawned instead of awaited, because the call stays suspended until a button is clicked
        // and the test has to do the clicking.
        spawn([&]() -> QCoro::Task<void> { answer = co_await provider->checkPermissionAndPromoteSettingIfNeed(); },
            QStringLiteral("test"));
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<WMacAlertView*>(navigatorView->currentRoute()->view()); }));
        auto* alert = qobject_cast<WMacAlertView*>(navigatorView->currentRoute()->view());
        ASSERT_EQ(alert->buttons().size(), 2);
        EXPECT_EQ(alert->buttons().at(1)->text(), wTr(Msg::commonOpenSettings));
        alert->buttons().at(button)->click();
        // The coroutine writes to a local of this loop pass, so it must have finished before the
        // pass ends.
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        // Settings or not, the recording cannot start now.
        EXPECT_EQ(answer, false);
        // The button index doubles as the expected count: 0 after declining, 1 after opening the
        // settings, since the same settings object serves both passes.
        EXPECT_EQ(settings->opened, button);
        // The closed alert must be gone before the next pass, which would otherwise find it and
        // click on the old one.
        ASSERT_TRUE(waitUntil([&] { return !qobject_cast<WMacAlertView*>(navigatorView->currentRoute()->view()); }));
    }
    // The services and the navigator key are shared by the whole process, so they are put back for
    // the tests that follow.
    WPlatformServices::reset();
    WKeys::instance().navigatorKey.unmount(content);
}

TEST_F(RecordProviderTest, AFailedStartMarksLiveTranscriptionUnavailableUntilAConnectionOpens)
{
    transcriber->mode = FakeTranscriber::Mode::Fail;
    QSignalSpy changes(provider.get(), &RecordProvider::changed);
    start(options(false, true));
    ASSERT_TRUE(waitUntil([&] { return transcriber->attempts == 1; }));
    settle();
    // The first failure is enough to mark it unavailable, while retries are still pending.
    EXPECT_TRUE(provider->liveTranscription().isUnavailable());
    EXPECT_GE(changes.count(), 1);

    transcriber->mode = FakeTranscriber::Mode::Open;
    // The mode was switched before the clock moved, so the scheduled retry succeeds and clears the
    // mark.
    WUiClock::instance().advance(5000);
    ASSERT_TRUE(waitUntil([&] { return provider->hasTranscribeSink(); }));
    EXPECT_FALSE(provider->liveTranscription().isUnavailable());
    EXPECT_TRUE(ticking(provider->stop()));
    provider->destroy();

    // A start that fails after a pause overtook it says nothing about the recogniser.
    transcriber->mode = FakeTranscriber::Mode::Hold;
    start(options(false, true));
    // Attempts add up over the test: one failed, one opened, and this one held.
    ASSERT_TRUE(waitUntil([&] { return transcriber->attempts == 3; }));
    EXPECT_TRUE(ticking(provider->pause()));
    // Fails the held attempt only after the pause has ended interest in it, so the late error must
    // not set the mark.
    transcriber->gate->completeError(WException(QStringLiteral("error"), QStringLiteral("late")));
    settle();
    EXPECT_FALSE(provider->liveTranscription().isUnavailable());
}
