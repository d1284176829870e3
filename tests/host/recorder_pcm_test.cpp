// The PCM stream and the level meter: chunking, continuity, levels and conversion.
#include "recorder_fixture.h"

#include "audio_probe.h"
#include "host/audio/w_pcm_converter.h"
#include "host/w_audio_capture.h"

#include <QFile>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtEndian>

#include <numbers>

namespace {

// The first sample that breaks the ramp (each sample one more than the last, wrapping), or -1.
qsizetype firstRampBreak(const QByteArray& pcm)
{
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    // Comparing as quint16 makes the wrap count as a step of one: after 32767 comes -32768, and
    // both sides become 32768. Fewer than two samples give -1, as nothing can break.
    for (qsizetype i = 1; i < pcm.size() / 2; ++i)
        if (quint16(s[i]) != quint16(s[i - 1] + 1))
            return i;
    return -1;
}

// A 16-bit WAV of a 1 kHz tone at `rate` with `channels` channels.
void writeToneWav(const QString& path, int rate, int channels, qint64 frames)
{
    QByteArray data(frames * channels * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(data.data());
    for (qint64 i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * channels + c]
                = qint16(std::lround(16000 * std::sin(2 * std::numbers::pi * 1000 * double(i) / rate)));
    QByteArray header("RIFF....WAVEfmt ");
    const auto put32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    const auto put16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    // The format block is 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes long, and the 1 after it marks
    // uncompressed PCM. The order of these calls is the file layout.
    put32(16);
    put16(1);
    put16(quint16(channels));
    put32(quint32(rate));
    put32(quint32(rate * channels * 2));
    put16(quint16(channels * 2));
    put16(16);
    header.append("data");
    put32(quint32(data.size()));
    // Fills in the four dots, now that the sizes are known. The value leaves out the first 8
    // bytes: with the 44-byte header and 66150 stereo frames it is 36 + 264600 = 264636.
    qToLittleEndian(quint32(header.size() - 8 + data.size()), header.data() + 4);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header + data);
}

} // namespace

TEST_F(RecorderTest, TheRampArrivesInWholeChunksWithoutGapOrRepeatAcrossPause)
{
    open(QStringLiteral("ramp"));
    start(QStringLiteral("ramp.m4a"));
    advance(1);
    ASSERT_TRUE(waitForChunks(23)); // 48000 frames: 23 whole chunks, the rest waits for more
    pause();
    advance(5);
    sync();
    EXPECT_EQ(chunkSizes.size(), 23);
    resume();
    advance(1);
    ASSERT_TRUE(waitForChunks(46));
    call(QStringLiteral("stopRecording"));
    ASSERT_TRUE(waitForEvent("finish"));
    sync();

    EXPECT_EQ(chunkSizes.size(), 46);
    for (qsizetype size : chunkSizes)
        EXPECT_EQ(size, 4096);
    // The count of 46 alone would not show a loss. The first second leaves 48000 - 23 * 2048 = 896
    // frames over; were they dropped at the pause, the next second would still fill 23 chunks, but
    // the ramp would jump.
    EXPECT_EQ(firstRampBreak(pcm), -1);
    EXPECT_EQ(qint16(qFromLittleEndian<qint16>(pcm.constData())), 0);
    // The file holds all of it: two seconds.
    const AudioProbe probe = probeAudio(path(QStringLiteral("ramp.m4a")));
    // 46 chunks alone would last 1.963 s and fail here, so the frames that never filled a chunk
    // must reach the file too.
    EXPECT_NEAR(probe.duration, 2.0, 0.03);
}

TEST_F(RecorderTest, EngineAndStreamSwitchesDecideLevelAndData)
{
    // data says whether PCM chunks are expected, tapMoves whether meterDb() leaves the floor.
    // getAmplitude is expected to show the tone in all three cases, so it does not depend on the
    // engine, while chunks need both switches.
    struct Case {
        const char* name;
        bool startAudioEngine;
        bool emitPcmBuffer;
        bool data;
        bool tapMoves;
    };
    const QList<Case> cases {
        { "engine and stream", true, true, true, true },
        { "engine without stream", true, false, false, true },
        { "no engine", false, true, false, false },
    };
    // A 0.5 sine: 20·log10(0.5/√2).
    const double expected = 20 * std::log10(0.5 / std::sqrt(2.0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        chunkSizes.clear();
        open(QStringLiteral("sine?amplitude=0.5&frequency=1000"));
        start(QStringLiteral("level.m4a"),
            recorderArgs({ { "startAudioEngine", c.startAudioEngine }, { "emitPcmBuffer", c.emitPcmBuffer } }));
        EXPECT_EQ(recorder->meterDb(), -160.0f);
        advance(1);
        // The level arrives some time after the clock moves, so it is polled. Above -100 rules out
        // both the floor of -160 and measured silence at -140; the tone should read about -9.03.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return call(QStringLiteral("getAmplitude")).value("data").toObject().value("current").toDouble() > -100;
        }));
        const QJsonObject amplitude = call(QStringLiteral("getAmplitude")).value("data").toObject();
        EXPECT_NEAR(amplitude.value("current").toDouble(), expected, 0.1);
        EXPECT_NEAR(amplitude.value("max").toDouble(), expected, 0.1);
        if (c.tapMoves)
            EXPECT_NEAR(recorder->meterDb(), expected, 0.1);
        else
            EXPECT_EQ(recorder->meterDb(), -160.0f);
        sync();
        EXPECT_EQ(!chunkSizes.isEmpty(), c.data);
        call(QStringLiteral("stopRecording"));
        events.cancel();
        recorder.reset();
    }
}

TEST_F(RecorderTest, SilenceMetersAtTheRmsFloorAndMaxNeverFalls)
{
    open(QStringLiteral("sine?amplitude=0"));
    start(QStringLiteral("silence.m4a"), recorderArgs({ { "emitStateInterval", 0.1 } }));
    advance(1);
    ASSERT_TRUE(waitForChunks(23));
    // The chunks have been metered by now, so the state tick in this extra 0.1 s carries their
    // level.
    advance(0.1);
    sync();
    const QCborMap last = ofType("state").last();
    EXPECT_EQ(amplitude(last, "current"), -140.0);
    EXPECT_EQ(amplitude(last, "max"), -140.0);
    call(QStringLiteral("stopRecording"));
    events.cancel();
    recorder.reset();

    // A tone: "max" climbs and never falls; a new start brings it back to the floor.
    seen.clear();
    chunkSizes.clear();
    open(QStringLiteral("sine?amplitude=0.8"));
    start(QStringLiteral("tone.m4a"), recorderArgs({ { "emitStateInterval", 0.05 } }));
    for (int i = 0; i < 10; ++i) {
        advance(0.1);
        // Each step brings 4800 frames, about 2.3 chunks, so waiting for two per step keeps the
        // capture close behind the clock and spreads the levels over the state events.
        waitForChunks(2 * (i + 1));
    }
    call(QStringLiteral("pauseRecording"));
    sync();
    double previous = -160;
    for (const QCborMap& state : ofType("state")) {
        EXPECT_GE(amplitude(state, "max"), previous);
        EXPECT_GE(amplitude(state, "max"), amplitude(state, "current"));
        EXPECT_GE(amplitude(state, "current"), -160.0);
        EXPECT_LE(amplitude(state, "max"), 0.0);
        previous = amplitude(state, "max");
    }
    // The tone reads 20·log10(0.8/√2), about -4.95, so the maximum must have taken in the real
    // signal.
    EXPECT_GT(previous, -10.0);
    start(QStringLiteral("tone2.m4a"));
    sync();
    EXPECT_EQ(amplitude(ofType("state").last(), "max"), -160.0);
}

// The burst input needs no clock, so the test waits for the input's end instead of advancing. The
// level is taken after the first 4096 bytes, leaving out the converter's start, and should be near
// -9.24 dB; halving or doubling the signal would shift it by 6 dB, far outside the 1 dB margin.
TEST_F(RecorderTest, A44kStereoWavArrivesAs48kMonoOfTheSameLength)
{
    const qint64 frames = 66150; // 1.5 s at 44.1 kHz
    writeToneWav(path(QStringLiteral("tone.wav")), 44100, 2, frames);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("file"), path(QStringLiteral("tone.wav")));
    query.addQueryItem(QStringLiteral("pace"), QStringLiteral("burst"));
    open(QStringLiteral("wav?") + query.toString(QUrl::FullyEncoded));
    // The spy is connected before the start, as a burst input may end before start() returns.
    QSignalSpy ended(recorder.get(), &WRecorderMacOSPlugin::inputEnded);
    start(QStringLiteral("wav.m4a"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended.size() == 1; }));
    sync();
    const double expectedChunks = 1.5 * 48000 / 2048; // 35.2
    EXPECT_NEAR(double(chunkSizes.size()), expectedChunks, 1.0);
    for (qsizetype size : chunkSizes)
        EXPECT_EQ(size, 4096);
    // Mixed down, not clipped or lost: the tone keeps its level.
    EXPECT_NEAR(WAudioCapture::levelOf(QByteArrayView(pcm).sliced(4096, 8192)),
        20 * std::log10(16000 / 32768.0 / std::sqrt(2.0)), 1.0);
    call(QStringLiteral("stopRecording"));
    ASSERT_TRUE(waitForEvent("finish"));
    const AudioProbe probe = probeAudio(path(QStringLiteral("wav.m4a")));
    EXPECT_EQ(probe.sampleRate, 48000);
    EXPECT_EQ(probe.channels, 1);
    EXPECT_NEAR(probe.duration, 1.5, 0.03);
}

TEST(RecorderLevel, RmsInDecibelsWithinTheRange)
{
    const auto pcmOf = [](std::initializer_list<qint16> samples) {
        return QByteArray(reinterpret_cast<const char*>(std::data(samples)), qsizetype(samples.size() * 2));
    };
    EXPECT_EQ(WAudioCapture::levelOf({}), -160.0f);
    EXPECT_FLOAT_EQ(WAudioCapture::levelOf(pcmOf({ 0, 0, 0, 0 })), -140.0f);
    EXPECT_NEAR(WAudioCapture::levelOf(pcmOf({ -32768, -32768 })), 0.0f, 1e-6);
    EXPECT_NEAR(WAudioCapture::levelOf(pcmOf({ 16384, -16384 })), -6.0206f, 1e-3);
}

TEST(RecorderConverter, BufferSizesDoNotChangeTheResult)
{
    // A stereo 44.1 kHz sweep converted in one go and in pieces of various sizes gives the same
    // samples: each buffer is used once and the resampler's state carries over.
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    const int frames = 44100;
    QByteArray input(frames * 4, Qt::Uninitialized);
    auto* s = reinterpret_cast<qint16*>(input.data());
    for (int i = 0; i < frames; ++i) {
        // The frequency climbs from about 70 to 689 Hz, so a repeated or dropped buffer changes
        // the samples. The right channel is minus half the left, so a mix down cannot cancel to
        // silence.
        s[2 * i] = qint16(12000 * std::sin(0.01 * i + 1e-6 * i * i));
        s[2 * i + 1] = qint16(-s[2 * i] / 2);
    }
    const auto convertIn = [&](int piece) {
        // A new converter each time, so that no resampler state passes from one run to the next.
        // flush() adds the samples it still holds at the end.
        WPcmConverter converter(format);
        EXPECT_TRUE(converter.isValid());
        QByteArray out;
        // at moves in bytes, 4 to a stereo frame. The last piece may be short: with 4097 frames
        // there are ten full pieces and one of 3130.
        for (qsizetype at = 0; at < input.size(); at += piece * 4)
            out += converter.convert(
                QByteArrayView(input).sliced(at, std::min<qsizetype>(piece * 4, input.size() - at)));
        return out + converter.flush();
    };
    const QByteArray whole = convertIn(frames);
    EXPECT_NEAR(double(whole.size() / 2), 48000.0, 2.0);
    for (int piece : { 1, 441, 2048, 4097 }) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(convertIn(piece), whole);
    }
    EXPECT_FALSE(WPcmConverter::needed(QAudioFormat([] {
        QAudioFormat f;
        f.setSampleRate(48000);
        f.setChannelCount(1);
        f.setSampleFormat(QAudioFormat::Int16);
        return f;
    }())));
}

TEST(RecorderInputSetting, ParsesKindsAndOptions)
{
    struct Case {
        QString text;
        WAudioInputSpec::Kind kind;
        bool burst;
        double seconds;
        QString file;
        bool error;
    };
    using K = WAudioInputSpec::Kind;
    const QList<Case> cases {
        { QString(), K::System, false, 0, {}, false },
        { QStringLiteral("system"), K::System, false, 0, {}, false },
        { QStringLiteral("none"), K::None, false, 0, {}, false },
        { QStringLiteral("sine?frequency=1000&amplitude=0"), K::Sine, false, 0, {}, false },
        { QStringLiteral("ramp?pace=burst&seconds=600"), K::Ramp, true, 600, {}, false },
        { QStringLiteral("wav?file=/tmp/a%20b%26c.wav"), K::Wav, false, 0, QStringLiteral("/tmp/a b&c.wav"), false },
        { QStringLiteral("microphone"), K::System, false, 0, {}, true },
    };
    // An unknown name such as "microphone" falls back to the system input but fills error, so the
    // kind alone does not show that parsing failed. In the wav case %26 must become & only after
    // the query has been split, or the file name would be cut short.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString error;
        const WAudioInputSpec inputSpec = WAudioInputSpec::parse(c.text, &error);
        EXPECT_EQ(inputSpec.kind, c.kind);
        EXPECT_EQ(inputSpec.burst, c.burst);
        EXPECT_EQ(inputSpec.seconds, c.seconds);
        EXPECT_EQ(inputSpec.file, c.file);
        EXPECT_EQ(!error.isEmpty(), c.error);
    }
    // Zero has to be kept as a given amplitude, not taken for a missing one.
    const WAudioInputSpec silent = WAudioInputSpec::parse(QStringLiteral("sine?amplitude=0&frequency=1000"));
    EXPECT_EQ(silent.amplitude, 0.0);
    EXPECT_EQ(silent.frequency, 1000.0);
}
