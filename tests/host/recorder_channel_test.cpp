// The recorder's channel protocol and its recording states, on the generator input and a manual clock.
#include "recorder_fixture.h"

#include "audio_probe.h"
#include "host/w_file_recorder.h"

#include <QFile>
#include <QStorageInfo>

#include <signal.h>

TEST_F(RecorderTest, RepliesToEveryMethodInItsEnvelope)
{
    open(QStringLiteral("sine"));
    const QJsonObject pong = call(QStringLiteral("ping"));
    EXPECT_EQ(pong, QJsonObject({ { "type", "success" }, { "data", "pong" }, { "message", "success" } }));

    // Names match exactly.
    EXPECT_EQ(call(QStringLiteral("Ping")),
        QJsonObject({ { "type", "error" }, { "data", "methodNotFound" }, { "message", "method not found" } }));

    EXPECT_EQ(call(QStringLiteral("hasPermission")).value("data"), true);
    EXPECT_EQ(call(QStringLiteral("requestPermission")).value("data"), true);
    // Before the first start the recorder reads as paused and stopped at the same time, so
    // isPaused is not the opposite of isStopped. A client must not take paused to mean that there
    // is a recording to resume.
    EXPECT_EQ(call(QStringLiteral("isPaused")).value("data"), true);
    EXPECT_EQ(call(QStringLiteral("isStopped")).value("data"), true);
    EXPECT_EQ(call(QStringLiteral("isRecording")).value("data"), false);
    EXPECT_EQ(call(QStringLiteral("getDuration")).value("data"), 0.0);
    // -160 is the reading while nothing has been measured; captured digital silence reads -140, so
    // the two can be told apart.
    EXPECT_EQ(
        call(QStringLiteral("getAmplitude")).value("data"), QJsonObject({ { "current", -160.0 }, { "max", -160.0 } }));

    const QJsonObject mix = call(QStringLiteral("setMixWithOthers"), recorderArgs({ { "mixWithOthers", true } }));
    EXPECT_EQ(mix, QJsonObject({ { "type", "success" }, { "data", QJsonValue::Null }, { "message", "success" } }));

    // The stored device id picks the device; a missing id clears it.
    const QJsonArray devices = call(QStringLiteral("getInputDevices")).value("data").toArray();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices.first().toObject().keys(), (QStringList { "portName", "portType", "uid" }));
    const QString uid = devices.first().toObject().value("uid").toString();
    EXPECT_EQ(call(QStringLiteral("setInputDeviceById"), recorderArgs({ { "id", uid } })).value("data"), true);
    EXPECT_EQ(call(QStringLiteral("getSelectedInputDevice")).value("data"), devices.first());
    // An id that matches no device is still accepted with true. The mismatch shows only when the
    // selected device is asked for and comes back null.
    EXPECT_EQ(call(QStringLiteral("setInputDeviceById"), recorderArgs({ { "id", "elsewhere" } })).value("data"), true);
    EXPECT_TRUE(call(QStringLiteral("getSelectedInputDevice")).value("data").isNull());
    EXPECT_EQ(call(QStringLiteral("setInputDeviceById")).value("data"), false);
    EXPECT_TRUE(call(QStringLiteral("getSelectedInputDevice")).value("data").isNull());

    // Storage in KiB, not bytes.
    const QJsonObject storage = call(QStringLiteral("getStorageInfo")).value("data").toObject();
    const QStorageInfo home(QDir::homePath());
    EXPECT_EQ(storage.value("total").toInteger(), home.bytesTotal() / 1024);
    // The total must match exactly, but free space can change between the two readings, so it may
    // differ by up to 65536 KiB, which is 64 MiB.
    EXPECT_NEAR(double(storage.value("free").toInteger()), double(home.bytesAvailable() / 1024), 64 * 1024);
}

TEST_F(RecorderTest, StartRefusalsReplyTheirErrors)
{
    open(QStringLiteral("sine"));
    // A path of the wrong type gets the same refusal as a missing one, and neither leaves a
    // recording behind.
    EXPECT_EQ(call(QStringLiteral("startRecording"), recorderArgs({ { "path", 42 } })),
        QJsonObject({ { "type", "error" }, { "data", QJsonValue::Null }, { "message", "path is required" } }));
    EXPECT_EQ(call(QStringLiteral("startRecording")).value("message"), "path is required");
    EXPECT_EQ(call(QStringLiteral("isStopped")).value("data"), true);
}

TEST_F(RecorderTest, NoInputDeviceRefusesWhenAskedToCheck)
{
    open(QStringLiteral("none"));
    EXPECT_TRUE(call(QStringLiteral("getInputDevices")).value("data").toArray().isEmpty());
    const QJsonObject reply = start(QStringLiteral("none.m4a"), recorderArgs({ { "checkInputChannel", true } }));
    EXPECT_EQ(reply, QJsonObject({ { "type", "error" }, { "data", QJsonValue::Null }, { "message", "noInputs" } }));
    EXPECT_EQ(call(QStringLiteral("isStopped")).value("data"), true);
    // The refused start leaves no file. The sync that follows lets a late event arrive, so the
    // empty list means that none was sent.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("none.m4a"))));
    sync();
    EXPECT_TRUE(seen.isEmpty());

    // Unchecked, the start goes ahead; with nothing to capture the recorder reads as paused.
    EXPECT_EQ(start(QStringLiteral("none2.m4a")).value("type"), "success");
    // start() does not wait for ticks with this input, so the state is polled until it settles.
    // Not recording does not mean stopped here: the recorder exists and a stop still succeeds with
    // a finish event.
    EXPECT_TRUE(testsupport::waitUntil([&] { return call(QStringLiteral("isRecording")).value("data") == false; }));
    EXPECT_EQ(call(QStringLiteral("isStopped")).value("data"), false);
    EXPECT_EQ(call(QStringLiteral("stopRecording")).value("data"), true);
    EXPECT_TRUE(waitForEvent("finish"));
}

TEST_F(RecorderTest, AFileRecorderThatCannotBeCreatedStopsWithOneStateEvent)
{
    struct Case {
        const char* name;
        QString encoder;
        QString path;
    };
    QTemporaryDir scratch;
    const QList<Case> cases {
        { "unwritable path", QStringLiteral("ffmpeg"), scratch.filePath(QStringLiteral("missing/folder/a.m4a")) },
        { "encoder cannot start", scratch.filePath(QStringLiteral("no-such-ffmpeg")),
            scratch.filePath(QStringLiteral("b.m4a")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        open(QStringLiteral("sine"), c.encoder);
        // call() is used because start() would replace the path with one inside the fixture's
        // folder, where the first case could not fail.
        const QJsonObject reply = call(QStringLiteral("startRecording"), recorderArgs({ { "path", c.path } }));
        EXPECT_EQ(reply.value("type"), "error");
        const QJsonObject data = reply.value("data").toObject();
        EXPECT_EQ(data.keys(), (QStringList { "error", "message" }));
        EXPECT_EQ(reply.value("message"), data.value("message"));
        EXPECT_FALSE(reply.value("message").toString().isEmpty());
        // A second of clock time would let a state timer left running tick, so the single event
        // also shows that none is active.
        advance(1);
        sync();
        EXPECT_EQ(types(), QStringList { "state" });
        EXPECT_EQ(ofType("state").value(0).value(QLatin1String("state")).toString(), "stop");
        EXPECT_EQ(call(QStringLiteral("isStopped")).value("data"), true);
        // Each case closes its recorder by hand. open() constructs the new plugin before the
        // assignment destroys the old one, so without this two would share the same channels for a
        // moment.
        events.cancel();
        recorder.reset();
    }
}

TEST_F(RecorderTest, StateEventsFollowTheTimerAndEveryChange)
{
    open(QStringLiteral("sine"));
    EXPECT_EQ(start(QStringLiteral("a.m4a"), recorderArgs({ { "emitStateInterval", 0.1 } })).value("type"), "success");
    advance(0.35);
    sync();
    QList<QCborMap> states = ofType("state");
    ASSERT_EQ(states.size(), 4); // start and three ticks
    // The start event comes at 0 and the ticks at 0.1, 0.2 and 0.3; the next would be due at 0.4,
    // after the 0.35 advanced.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(states[i].value(QLatin1String("state")).toString(), "record");
        EXPECT_NEAR(states[i].value(QLatin1String("duration")).toDouble(), 0.1 * i, 1e-9);
    }

    // Pause: one event, the timer stops, the clock holds.
    EXPECT_EQ(call(QStringLiteral("pauseRecording")).value("data"), true);
    advance(1);
    // A second pause is answered false yet still sends a state event. That makes 4 + 2 = 6, with
    // nothing from the second that passed in between.
    EXPECT_EQ(call(QStringLiteral("pauseRecording")).value("data"), false);
    sync();
    states = ofType("state");
    ASSERT_EQ(states.size(), 6);
    EXPECT_EQ(states[4].value(QLatin1String("state")).toString(), "pause");
    EXPECT_EQ(states[5].value(QLatin1String("state")).toString(), "pause");
    EXPECT_NEAR(states[4].value(QLatin1String("duration")).toDouble(), 0.35, 1e-9);
    EXPECT_NEAR(states[5].value(QLatin1String("duration")).toDouble(), 0.35, 1e-9);
    EXPECT_NEAR(call(QStringLiteral("getDuration")).value("data").toDouble(), 0.35, 1e-9);
    EXPECT_EQ(call(QStringLiteral("isPaused")).value("data"), true);

    // Resume once; a second resume while recording changes nothing.
    EXPECT_EQ(resume().value("data"), true);
    EXPECT_EQ(call(QStringLiteral("resumeRecording")).value("data"), false);
    sync();
    ASSERT_EQ(ofType("state").size(), 7);
    EXPECT_EQ(ofType("state")[6].value(QLatin1String("state")).toString(), "record");
    // The timer starts a fresh interval on resume: its tick comes at 0.35 + 0.1 = 0.45. Had it
    // kept its old rhythm, the tick would have come at 0.4.
    advance(0.1);
    sync();
    EXPECT_EQ(ofType("state").size(), 8);
    EXPECT_NEAR(ofType("state")[7].value(QLatin1String("duration")).toDouble(), 0.45, 1e-9);

    // Stop: one event, then the clock is frozen and nothing ticks.
    EXPECT_EQ(call(QStringLiteral("stopRecording")).value("data"), true);
    advance(2);
    sync();
    states = ofType("state");
    ASSERT_EQ(states.size(), 9);
    EXPECT_EQ(states[8].value(QLatin1String("state")).toString(), "stop");
    EXPECT_NEAR(states[8].value(QLatin1String("duration")).toDouble(), 0.45, 1e-9);
    EXPECT_NEAR(call(QStringLiteral("getDuration")).value("data").toDouble(), 0.45, 1e-9);
    EXPECT_EQ(call(QStringLiteral("isStopped")).value("data"), true);
    EXPECT_EQ(call(QStringLiteral("stopRecording")).value("data"), false);

    // finish comes separately from the reply to stopRecording, so it has to be waited for before
    // the file is probed.
    ASSERT_TRUE(waitForEvent("finish"));
    const QCborMap finish = ofType("finish").first();
    EXPECT_TRUE(finish.value(QLatin1String("successfully")).toBool());
    EXPECT_TRUE(finish.value(QLatin1String("lastStorageInfo")).isMap());
    EXPECT_EQ(finish.value(QLatin1String("audioContext")).toMap(), QCborMap());
    // A successful finish carries lastStorageInfo and an unsuccessful one storageInfo, so a
    // listener has to look under the key that goes with the outcome.
    EXPECT_FALSE(finish.contains(QLatin1String("storageInfo")));
    // The file holds what was recorded: 0.35 s, the pause left out, then 0.1 s.
    EXPECT_NEAR(probeAudio(path(QStringLiteral("a.m4a"))).duration, 0.45, 0.025);

    // Nothing to resume after a stop: no capture, no event.
    const qsizetype before = seen.size();
    const qsizetype chunks = chunkSizes.size();
    EXPECT_EQ(call(QStringLiteral("resumeRecording")).value("data"), false);
    advance(1);
    sync();
    EXPECT_EQ(seen.size(), before);
    EXPECT_EQ(chunkSizes.size(), chunks);
    // No tickers left means that neither the state timer nor the input is still attached to the
    // clock.
    EXPECT_EQ(clock.activeTickers(), 0);
}

TEST_F(RecorderTest, StartWhileRecordingFinishesTheOldFileAndStartsFromZero)
{
    open(QStringLiteral("sine"));
    start(QStringLiteral("first.m4a"));
    advance(1);
    // One second holds 48000 / 2048 = 23 whole chunks, so 20 are sure to come and the first file
    // has audio in it when the second start ends it.
    ASSERT_TRUE(waitForChunks(20));
    EXPECT_EQ(start(QStringLiteral("second.m4a")).value("type"), "success");
    ASSERT_TRUE(waitForEvent("finish"));
    EXPECT_TRUE(ofType("finish").first().value(QLatin1String("successfully")).toBool());
    const QCborMap restarted = ofType("state").last();
    EXPECT_EQ(restarted.value(QLatin1String("state")).toString(), "record");
    EXPECT_EQ(restarted.value(QLatin1String("duration")).toDouble(), 0.0);
    EXPECT_EQ(amplitude(restarted, "max"), -160.0);
    EXPECT_TRUE(probeAudio(path(QStringLiteral("first.m4a"))).ok);

    // Without a path the running recording still ends first.
    EXPECT_EQ(call(QStringLiteral("startRecording")).value("message"), "path is required");
    // seen still holds the first finish, so the second has to be asked for by count.
    ASSERT_TRUE(waitForEvent("finish", 2));
    EXPECT_EQ(call(QStringLiteral("isStopped")).value("data"), true);
}

TEST_F(RecorderTest, AnEncoderKilledMidRecordingSendsOneErrorThenAnUnsuccessfulFinish)
{
    open(QStringLiteral("sine"));
    start(QStringLiteral("killed.m4a"));
    advance(0.5);
    ASSERT_TRUE(waitForChunks(5));
    auto* file = recorder->findChild<WFileRecorder*>();
    ASSERT_NE(file, nullptr);
    // Wait for a positive process id: kill() with 0 signals the caller's whole process group,
    // which would end the test run itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return file->pid() > 0; }));
    ::kill(pid_t(file->pid()), SIGKILL);
    ASSERT_TRUE(waitForEvent("finish"));
    advance(0.5); // the capture goes on writing nowhere
    sync();
    // State events depend on timing and are left out. The order of the others matters: the error
    // must come before the finish, and once only, although the capture goes on after it.
    QStringList notState = types();
    notState.removeAll(QStringLiteral("state"));
    EXPECT_EQ(notState, (QStringList { "error", "finish" }));
    EXPECT_EQ(ofType("error").first().value(QLatin1String("type")).toString(), "audioRecorderEncodeErrorDidOccur");
    const QCborMap finish = ofType("finish").first();
    EXPECT_FALSE(finish.value(QLatin1String("successfully")).toBool());
    EXPECT_TRUE(finish.value(QLatin1String("storageInfo")).isMap());
    // The recorder stays, no longer recording; it cannot be resumed.
    EXPECT_EQ(call(QStringLiteral("isStopped")).value("data"), false);
    EXPECT_EQ(call(QStringLiteral("isRecording")).value("data"), false);
    EXPECT_EQ(call(QStringLiteral("resumeRecording")).value("data"), false);
    EXPECT_EQ(call(QStringLiteral("stopRecording")).value("data"), true);
}

TEST_F(RecorderTest, QuittingWhileRecordingLeavesACompleteFileAndNoStateEvent)
{
    open(QStringLiteral("ramp"));
    start(QStringLiteral("quit.m4a"), recorderArgs({ { "emitStateInterval", 0.5 } }));
    advance(2);
    // Two seconds hold 96000 / 2048 = 46.9 chunks, so 46 whole ones arrive.
    ASSERT_TRUE(waitForChunks(46));
    sync();
    const qsizetype states = ofType("state").size();
    // Called directly, not through the channel, and the file is probed without waiting for finish.
    // The call must therefore return only when the file is complete.
    recorder->stopRecordingBeforeTerminate();
    advance(2);
    sync();
    EXPECT_EQ(ofType("state").size(), states);
    const AudioProbe probe = probeAudio(path(QStringLiteral("quit.m4a")));
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_EQ(probe.codec, "aac");
    // 46 chunks last 1.963 s. The tolerance also admits the full 2 s, so the unfilled last chunk
    // may be in the file or not.
    EXPECT_NEAR(probe.duration, 46 * 2048 / 48000.0, 0.05);
}
