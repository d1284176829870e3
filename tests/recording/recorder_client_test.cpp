/*
 * Drives the recorder's client API against a scriptable host, reached by method calls one way and
 * events the other. Each test sets the host's fields or its `intercept`, makes a call through
 * WRecorder or channel(), awaits it, then checks the result or the arguments the host logged.
 * Event tests subscribe first and call settle() so the listen reaches the host before anything is
 * sent, then settle again so the events arrive. An intercept stays in force until it is replaced
 * or cleared.
 */
#include "recording_fixture.h"
#include "support/exception_of.h"

#include "recording/session/w_recorder.h"
#include "recording/session/w_recorder_state.h"

#include "kit/w_exception.h"
#include "kit/w_json.h"

#include <QCborMap>
#include <QDir>

using namespace recordingtest;
using testsupport::await;
using testsupport::waitUntil;

namespace {

// QCborMap keeps its stored order and does not sort, so comparing this list checks the order of
// the keys as well as their presence. A key that is not a string would show up as an empty string.
QStringList keysOf(const QCborMap& map)
{
    QStringList keys;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        keys.append(it.key().toString());
    return keys;
}

// A host that answers every call with `reply` as its raw value.
std::function<std::optional<QCborValue>(const engine::MethodCall&)> answering(QCborValue reply)
{
    return [reply](const engine::MethodCall&) -> std::optional<QCborValue> { return reply; };
}

class RecorderClient : public RecordingFixture { };

} // namespace

// Data that is null, absent or not numeric gives 0 instead of an error. The error row gives 0 as
// well, its data being text that is no number.
TEST_F(RecorderClient, DurationIsTheTextOfTheReplyDataReadAsANumber)
{
    const struct {
        const char* reply;
        double seconds;
    } cases[] = {
        { R"({"type":"success","data":null,"message":"success"})", 0 },
        { R"({"type":"success","message":"success"})", 0 },
        { R"({"type":"success","data":12,"message":"success"})", 12 },
        { R"({"type":"success","data":"12.5","message":"success"})", 12.5 },
        { R"({"type":"success","data":"x","message":"success"})", 0 },
        { R"({"type":"error","data":"methodNotFound","message":"method not found"})", 0 },
    };
    for (const auto& c : cases) {
        recorder->intercept = answering(QString::fromUtf8(c.reply));
        EXPECT_DOUBLE_EQ(await(channel().getDurationInSecond()), c.seconds) << c.reply;
    }
    // Clearing the intercept lets the host answer from its own state again. Otherwise the reply of
    // the last row would still be served and setDuration would not show.
    recorder->intercept = {};
    recorder->setDuration(3.25);
    EXPECT_DOUBLE_EQ(await(channel().getDurationInSecond()), 3.25);
}

TEST_F(RecorderClient, StartSendsTheConfiguredKeysInOrder)
{
    // The test does not create audios/one itself, so the exists() check below shows that start
    // makes the parent folder.
    const QString path = dir.filePath(QStringLiteral("audios/one/a.m4a"));
    // Without a configuration holder: no interval, no input check.
    EXPECT_TRUE(await(WRecorder(path).start(false)));
    QCborMap sent = recorder->lastArguments(QStringLiteral("startRecording"));
    // Settings without a value are left out of the map, not sent as null: neither
    // preferredSampleRate nor emitStateInterval appears, while checkInputChannel is sent as false.
    EXPECT_EQ(keysOf(sent),
        QStringList({ "path", "startAudioEngine", "emitPcmBuffer", "checkInputChannel" }));
    EXPECT_EQ(sent.value(QStringLiteral("path")).toString(), path);
    EXPECT_FALSE(sent.value(QStringLiteral("checkInputChannel")).toBool());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("audios/one"))).exists());

    // Mounting a configuration without naming values turns the input check on and adds an interval
    // of 0.11. The argument of start is separate from it and shows in startAudioEngine.
    mountConfig();
    EXPECT_TRUE(await(WRecorder(path).start(true)));
    sent = recorder->lastArguments(QStringLiteral("startRecording"));
    EXPECT_EQ(keysOf(sent),
        QStringList({ "path", "startAudioEngine", "emitPcmBuffer", "checkInputChannel", "emitStateInterval" }));
    EXPECT_TRUE(sent.value(QStringLiteral("startAudioEngine")).toBool());
    EXPECT_TRUE(sent.value(QStringLiteral("emitPcmBuffer")).toBool());
    EXPECT_TRUE(sent.value(QStringLiteral("checkInputChannel")).toBool());
    EXPECT_DOUBLE_EQ(sent.value(QStringLiteral("emitStateInterval")).toDouble(), 0.11);

    // The named values win over those defaults: 0.25 replaces 0.11 and false replaces true. The
    // sample rate takes the third place, before emitPcmBuffer, not the end of the map.
    mountConfig({ { "preferred_sample_rate", 44100.0 }, { "check_input_channel", false },
        { "emit_state_interval", 0.25 } });
    EXPECT_TRUE(await(WRecorder(path).start(false)));
    sent = recorder->lastArguments(QStringLiteral("startRecording"));
    EXPECT_EQ(keysOf(sent), QStringList({ "path", "startAudioEngine", "preferredSampleRate", "emitPcmBuffer",
                                "checkInputChannel", "emitStateInterval" }));
    EXPECT_DOUBLE_EQ(sent.value(QStringLiteral("preferredSampleRate")).toDouble(), 44100.0);
    EXPECT_FALSE(sent.value(QStringLiteral("startAudioEngine")).toBool());
    EXPECT_FALSE(sent.value(QStringLiteral("checkInputChannel")).toBool());
    EXPECT_DOUBLE_EQ(sent.value(QStringLiteral("emitStateInterval")).toDouble(), 0.25);
}

// For startRecording an error reply is thrown as a WException carrying the reply's message, unlike
// the calls in the next test, which return a plain value.
TEST_F(RecorderClient, RefusalsOfTheRecorderBecomeErrorsWithMessageAndDetails)
{
    // The configuration makes start send checkInputChannel as true, which asks the host to look
    // for inputs.
    mountConfig();
    const QString path = dir.filePath(QStringLiteral("a.m4a"));
    recorder->hasInputs = false;
    WException noInputs = testsupport::exceptionOf(WRecorder(path).start(false));
    EXPECT_EQ(noInputs.type, QStringLiteral("error"));
    EXPECT_EQ(noInputs.message, QStringLiteral("noInputs"));
    // The details hold the text "null", not an absent value, so their presence alone does not mean
    // there is something to tell.
    EXPECT_EQ(noInputs.details, QStringLiteral("null"));

    // Inputs come back first, so that the refusal seen next is that of the file and not noInputs
    // again.
    recorder->hasInputs = true;
    recorder->failFileCreate = true;
    WException create = testsupport::exceptionOf(WRecorder(path).start(false));
    EXPECT_EQ(create.message, QStringLiteral("The operation couldn't be completed."));
    EXPECT_TRUE(create.details->contains(QStringLiteral("NSOSStatusErrorDomain"))) << create.details->toStdString();

    // Going through invokeMethod allows a path that is not text. It also hands back the error
    // envelope itself, so type and message are read from a result and not from an exception.
    const auto noPath = await(channel().invokeMethod(QStringLiteral("startRecording"), Json { { "path", 7 } }));
    EXPECT_EQ(noPath.type, QStringLiteral("error"));
    EXPECT_EQ(noPath.message, QStringLiteral("path is required"));
}

TEST_F(RecorderClient, OtherMethodsReadAnErrorReplyAsAPlainResult)
{
    recorder->intercept = answering(QStringLiteral(R"({"type":"error","data":"methodNotFound","message":"x"})"));
    EXPECT_FALSE(await(channel().pauseRecording()));
    EXPECT_FALSE(await(channel().resumeRecording(false)));
    EXPECT_FALSE(await(channel().stopRecording()));
    EXPECT_FALSE(await(channel().requestPermission()));
    // Data that is not a map reads as an empty object, so callers can look up keys without first
    // checking for an error.
    EXPECT_EQ(await(channel().getStorageInfo()), Json::object());

    recorder->intercept = {};
    EXPECT_EQ(await(channel().getStorageInfo()), (Json { { "free", 1000000 }, { "total", 2000000 } }));
    // Method names are case-sensitive: the capital S alone makes this one unknown.
    const auto unknown = await(channel().invokeMethod(QStringLiteral("StartRecording")));
    EXPECT_EQ(unknown.type, QStringLiteral("error"));
    EXPECT_EQ(unknown.message, QStringLiteral("method not found"));
    await(WRecorder::setMixWithOthers(true));
    EXPECT_TRUE(recorder->lastArguments(QStringLiteral("setMixWithOthers")).value(QStringLiteral("mixWithOthers")).toBool());
}

TEST_F(RecorderClient, RepliesThatAreNotTheJsonEnvelopeFail)
{
    // In order: an object without fields, text that is no JSON, an array, an envelope without its
    // message, a number, and bytes in place of text. Data may be missing, as the duration test
    // shows, but the message may not.
    const QCborValue replies[] = { QStringLiteral("{}"), QStringLiteral("not json"), QStringLiteral("[1]"),
        QStringLiteral(R"({"type":"success","data":true})"), QCborValue(42), QCborValue(QByteArray("{}")) };
    for (const QCborValue& reply : replies) {
        recorder->intercept = answering(reply);
        const WException failure = testsupport::exceptionOf(channel().pauseRecording());
        EXPECT_EQ(failure.type, QStringLiteral("error")) << reply.toDiagnosticNotation().toStdString();
    }
    // Nobody serving the channel is an error too.
    recorder.reset();
    // stopRecording returns false for an error envelope but throws when no host answers, so
    // callers have to handle both.
    const WException missing = testsupport::exceptionOf(channel().stopRecording());
    EXPECT_TRUE(missing.message.contains(QStringLiteral("No implementation"))) << missing.message.toStdString();
}

TEST_F(RecorderClient, RefusedMicrophoneYieldsFalseWithoutStarting)
{
    recorder->permission = false;
    EXPECT_FALSE(await(WRecorder(dir.filePath(QStringLiteral("a.m4a"))).start(true)));
    // The full call log is compared, so this also proves that startRecording was not sent after
    // the refusal.
    EXPECT_EQ(recorder->methods(), QStringList { QStringLiteral("requestPermission") });
}

TEST_F(RecorderClient, APauseEventArrivesBeforeItsReply)
{
    await(WRecorder(dir.filePath(QStringLiteral("a.m4a"))).start(false));
    QStringList seen;
    WRecorderSubscription states
        = channel().infoStream().listen([&seen](const WRecorderState& state) { seen.append(state.state); });
    // Lets the listen and any state left from the start arrive, so that after the clear only
    // events of the pause are recorded.
    settle();
    seen.clear();
    EXPECT_TRUE(await(channel().pauseRecording()));
    // There is no settle() before this check on purpose: the event must already have been
    // delivered when the awaited reply completes.
    EXPECT_EQ(seen, QStringList { QStringLiteral("pause") });
    EXPECT_FALSE(await(channel().pauseRecording()));
}

TEST_F(RecorderClient, EventsSplitByTypeAndNonMapDataReadsAsAnEmptyMap)
{
    std::vector<Json> finishes, interrupts, errors;
    QList<QByteArray> chunks;
    QList<WRecorderState> states;
    // Declared after the lists its listeners write to, so it is destroyed before them and no
    // listener can outlive its target.
    std::vector<WRecorderSubscription> subscriptions;
    subscriptions.push_back(channel().finishStream().listen([&](const Json& d) { finishes.push_back(d); }));
    subscriptions.push_back(channel().interruptStream().listen([&](const Json& d) { interrupts.push_back(d); }));
    subscriptions.push_back(channel().errorStream().listen([&](const Json& d) { errors.push_back(d); }));
    subscriptions.push_back(channel().dataStream().listen([&](const QByteArray& d) { chunks.append(d); }));
    subscriptions.push_back(channel().infoStream().listen([&](const WRecorderState& s) { states.append(s); }));
    settle();
    for (const char* type : { "finish", "interrupt", "error" })
        recorder->sendEvent(QString::fromLatin1(type), QCborValue(5));
    recorder->sendInterrupt(true);
    recorder->sendError(QStringLiteral("encoder"));
    recorder->sendEvent(QStringLiteral("state"), QCborMap { { QStringLiteral("state"), QStringLiteral("record") } });
    recorder->sendState(QStringLiteral("pause"), 2.5, -20, -3);
    // An unknown type must reach no stream; the exact sizes checked below would reveal a stray
    // delivery.
    recorder->sendEvent(QStringLiteral("unknown"), QCborMap());
    recorder->sendEvent(QStringLiteral("data"), QByteArray("\x01\x02", 2));
    settle();

    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0], Json::object());
    ASSERT_EQ(interrupts.size(), 2u);
    EXPECT_EQ(interrupts[0], Json::object());
    EXPECT_EQ(interrupts[1], (Json { { "isBegin", true } }));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], (Json { { "message", "encoder" }, { "type", "audioRecorderEncodeErrorDidOccur" } }));
    ASSERT_EQ(chunks.size(), 1);
    EXPECT_EQ(chunks[0], QByteArray("\x01\x02", 2));
    ASSERT_EQ(states.size(), 2);
    // No "duration" reads as 0, no "amplitudes" as an empty ring.
    EXPECT_EQ(states[0].state, QStringLiteral("record"));
    EXPECT_EQ(states[0].duration, 0);
    EXPECT_EQ(states[0].amplitude, WRecorderAmplitude {});
    EXPECT_TRUE(states[0].amplitudes.isEmpty());
    EXPECT_EQ(states[1].duration, 2.5);
    // sendState takes the current level before the maximum, while WRecorderAmplitude lists the
    // maximum first: -20, -3 becomes { -3, -20 }.
    EXPECT_EQ(states[1].amplitude, (WRecorderAmplitude { -3, -20 }));
    EXPECT_EQ(states[1].toString(), QStringLiteral("State{state: pause, duration: 2.5, amplitude: Amplitude{max: -3.0, current: -20.0}}"));
}

TEST_F(RecorderClient, ManySubscribersShareOneListenThatEndsAfterTheLast)
{
    int events = 0;
    WRecorderSubscription a = channel().infoStream().listen([&](const WRecorderState&) { ++events; });
    WRecorderSubscription b = channel().infoStream().listen([&](const WRecorderState&) { ++events; });
    // Held by pointer so that the test can end this subscription by destroying it, where the
    // others use cancel().
    auto c = std::make_unique<WRecorderSubscription>(channel().finishStream().listen([](const Json&) { }));
    settle();
    EXPECT_EQ(recorder->listenCount, 1);
    EXPECT_TRUE(recorder->listening());
    recorder->sendState(QStringLiteral("record"), 1);
    settle();
    EXPECT_EQ(events, 2);

    a.cancel();
    c.reset();
    settle();
    // One listener has cancelled and one is destroyed, but b remains, so the host keeps its single
    // listen. The next event then adds one, taking the count from 2 to 3.
    EXPECT_EQ(recorder->cancelCount, 0);
    recorder->sendState(QStringLiteral("record"), 1);
    settle();
    EXPECT_EQ(events, 3);

    b.cancel();
    // The client stops listening at once, while the host learns of it only after settle().
    EXPECT_FALSE(channel().isListening());
    settle();
    EXPECT_EQ(recorder->cancelCount, 1);
    EXPECT_FALSE(recorder->listening());
    // Sent while nobody listens: dropped on the host side, never buffered for a later subscriber.
    recorder->sendState(QStringLiteral("record"), 1);
    WRecorderSubscription late = channel().infoStream().listen([&](const WRecorderState&) { ++events; });
    settle();
    EXPECT_EQ(events, 3);
    // A new subscriber after the last one left opens a second listen, and the count of 3 shows it
    // was not given the earlier state.
    EXPECT_EQ(recorder->listenCount, 2);
}
