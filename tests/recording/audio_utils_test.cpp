/*
 * Runs AudioUtils on generated tones and checks the files, record streams and exceptions that come
 * out. Streamed runs are gathered with collect and read once the stream has closed; single results
 * come through await, and failures through exceptionOf. To force an exit code, a log or a failed
 * start, tests point WFfmpegRunner at small scripts or at paths with no program. The runner, the
 * config keys and the UI clock are shared singletons, so a change made midway through a test holds
 * for its later steps.
 */
#include "media_fixture.h"

#include "support/exception_of.h"
#include "support/task_outcome.h"

#include <QImage>

using namespace mediatest;
using testsupport::await;

namespace {

AudioUtils& audio()
{
    return AudioUtils::instance();
}

// An ffmpeg input that runs far longer than any test: one hour of generated sound into nothing.
QStringList endlessRun()
{
    return { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=48000:duration=3600"), QStringLiteral("-f"),
        QStringLiteral("null"), QStringLiteral("-") };
}

// Adds nothing to the shared fixture but a suite name of its own.
class AudioUtilsTest : public MediaFixture { };

} // namespace

TEST_F(AudioUtilsTest, PcmBackupBecomesAnM4aOfTheSameLength)
{
    // The output is headerless 16-bit mono, which says nothing about its own layout. The 5 seconds
    // survive only if the conversion reads it with matching settings.
    const QString pcm = sine(QStringLiteral("backup.pcm"), 5,
        { QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("1") });
    const QString m4a = path(QStringLiteral("backup.m4a"));
    await(audio().convertPcmFileToM4a(pcm, m4a));
    // AAC codes sound in frames of 1024 samples, about 21 ms at 48000 Hz, so the length is not
    // exact; 0.05 leaves room for about two frames.
    EXPECT_NEAR(seconds(m4a), 5.0, 0.05);
    EXPECT_TRUE(await(audio().isAudioFileOk(m4a)));
}

TEST_F(AudioUtilsTest, ConfiguredTemplatesFallBackUnlessAListOfTexts)
{
    // The source path contains "{dest}" on purpose: it must come through unchanged, though the
    // real {dest} beside it is replaced.
    const QString src = QStringLiteral("/in/{dest}.pcm");
    const QString dest = QStringLiteral("/out/a.m4a");
    const QStringList builtInPcm { "-f", "s16le", "-ar", "48000", "-ac", "1", "-i", src, "-c:a", "aac", dest };
    const QStringList builtInCompress { "-i", src, "-vn", "-c:a", "aac", "-ac", "1", "-ar", "16000", "-b:a", "16k",
        dest };
    struct Case {
        const char* name;
        Json config;
        QStringList pcm;
        QStringList compress;
    };
    // A template that is missing, empty, not a list, or has even one non-text item is dropped
    // whole in favour of the built-in one. In the configured case "x{dest}" shows that a
    // placeholder is also replaced inside a longer item. With these arguments {encoder} becomes
    // aac in the PCM list but stays as written in the compression list.
    const QList<Case> cases {
        { "missing", Json::object(), builtInPcm, builtInCompress },
        { "empty", { { "ffmpeg_pcm_m4a_template", Json::array() }, { "ffmpeg_m4a_template2", Json::array() } },
            builtInPcm, builtInCompress },
        { "not a list", { { "ffmpeg_pcm_m4a_template", "-i {src}" }, { "ffmpeg_m4a_template2", 3 } }, builtInPcm,
            builtInCompress },
        { "non-text item",
            { { "ffmpeg_pcm_m4a_template", Json::array({ "-i", 1 }) },
                { "ffmpeg_m4a_template2", Json::array({ "-i", nullptr }) } },
            builtInPcm, builtInCompress },
        { "configured",
            { { "ffmpeg_pcm_m4a_template", Json::array({ "-i", "{src}", "-c:a", "{encoder}", "x{dest}" }) },
                { "ffmpeg_m4a_template2", Json::array({ "-i", "{src}", "-c:a", "{encoder}", "{dest}" }) } },
            { "-i", src, "-c:a", "aac", "x" + dest }, { "-i", src, "-c:a", "{encoder}", dest } },
    };
    for (const Case& c : cases) {
        // The keys are reset before the new config is mounted, so that a case is judged by its own
        // config and not by the one before.
        WKeys::instance().resetForTests();
        mountConfig(c.config);
        EXPECT_EQ(audio().pcmToM4aArguments(src, dest), c.pcm) << c.name;
        EXPECT_EQ(audio().compressArguments(src, dest, 16, std::nullopt, 1, 16000), c.compress) << c.name;
    }
}

TEST_F(AudioUtilsTest, PlaceholdersAreReplacedOnceWithoutRescanningInsertedText)
{
    const QList<std::pair<QString, QString>> values { { QStringLiteral("{src}"), QStringLiteral("/a/{dest}") },
        { QStringLiteral("{dest}"), QStringLiteral("/b") } };
    // {src} turns into "/a/{dest}" and the {dest} inside it stays, while the separate {dest}
    // becomes "/b". The unclosed "{src" at the end is no placeholder and is kept as text.
    EXPECT_EQ(AudioUtils::replacePlaceholders(QStringLiteral("{src}|{dest}|{src"), values),
        QStringLiteral("/a/{dest}|/b|{src"));
}

TEST_F(AudioUtilsTest, RunWithoutSourceReportsOnlyItsFinalRecord)
{
    const QString wav = sine(QStringLiteral("a.wav"), 2);
    auto records = collect(audio().ffmpegExecuteWithArgumentsAsync(
        { QStringLiteral("-i"), wav, QStringLiteral("-c:a"), QStringLiteral("aac"), path(QStringLiteral("a.m4a")) }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return records->closed; }));
    // The call gets bare arguments with no source named beside them, and the stream holds just the
    // closing record. The compression test below, which does pass a source, expects at least two.
    ASSERT_EQ(records->items.size(), 1);
    EXPECT_EQ(records->items[0].progress, 1.0);
    EXPECT_TRUE(records->items[0].isSuccess);
    EXPECT_FALSE(records->items[0].exception);
}

TEST_F(AudioUtilsTest, StreamedCompressionProgressStaysWithinOneAndEndsAtOne)
{
    const QString wav = sine(QStringLiteral("long.wav"), 20);
    // This test makes no deep/er folder itself, so the file can be written only if one is created
    // along the way.
    const QString out = path(QStringLiteral("deep/er/long.m4a"));
    auto records = collect(audio().compressAndConvertToM4aAsync(wav, out, { 16, nullptr, 1, 16000, std::nullopt }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return records->closed; }));
    ASSERT_GE(records->items.size(), 2);
    for (const WProgressStatus& record : records->items) {
        // progress is optional, so it is checked before the next line dereferences it.
        ASSERT_TRUE(record.progress);
        EXPECT_LE(*record.progress, 1.0);
        EXPECT_TRUE(record.isSuccess);
    }
    EXPECT_EQ(records->items.back().progress, 1.0);
    EXPECT_NEAR(seconds(out), 20.0, 0.1);
}

TEST_F(AudioUtilsTest, RecordsBeforeSubscriptionAreLost)
{
    const QString wav = sine(QStringLiteral("a.wav"), 1);
    WStream<WProgressStatus> stream = audio().ffmpegExecuteWithArgumentsAsync(
        { QStringLiteral("-i"), wav, path(QStringLiteral("b.wav")) });
    // The run is left to finish with nobody listening. The late subscriber then gets no records,
    // yet learns at once that the stream is closed, so no second wait is needed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return stream.isClosed(); }));
    auto late = collect(stream);
    EXPECT_TRUE(late->closed);
    EXPECT_TRUE(late->items.isEmpty());
}

TEST_F(AudioUtilsTest, CancelEndsTheRunWithACancelledRecord)
{
    // Cancelled before the run exists, and cancelled while it runs.
    for (const bool early : { true, false }) {
        auto token = WCancelToken::create();
        if (early)
            token->cancel();
        auto records = collect(audio().ffmpegExecuteWithArgumentsAsync(endlessRun(), token, std::nullopt));
        if (!early) {
            // One turn of the event loop lets the run get going; without it the second round would
            // cancel as early as the first.
            QCoreApplication::processEvents();
            token->cancel();
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return records->closed; }));
        ASSERT_EQ(records->items.size(), 1) << early;
        const WProgressStatus& last = records->items.back();
        EXPECT_FALSE(last.isSuccess);
        // A cancelled run also ends at progress 1.0, so only isSuccess and exception tell it from
        // a finished one.
        EXPECT_EQ(last.progress, 1.0);
        ASSERT_TRUE(last.exception);
        EXPECT_EQ(last.exception->type, QStringLiteral("cancelled"));
    }
}

TEST_F(AudioUtilsTest, FailedRunCarriesItsLogAndAwaitedRunFailsWithIt)
{
    const QStringList missing { QStringLiteral("-i"), path(QStringLiteral("nothing.wav")),
        path(QStringLiteral("x.m4a")) };
    auto records = collect(audio().ffmpegExecuteWithArgumentsAsync(missing));
    ASSERT_TRUE(testsupport::waitUntil([&] { return records->closed; }));
    ASSERT_EQ(records->items.size(), 1);
    ASSERT_TRUE(records->items[0].exception);
    EXPECT_EQ(records->items[0].exception->type, QStringLiteral("error"));
    // The log travels in the stacktrace field, and ffmpeg names the input it could not open there.
    EXPECT_TRUE(records->items[0].exception->stacktrace.value_or(QString()).contains(QLatin1String("nothing.wav")));

    // The awaited form reports the same failure by throwing, with a fixed message and no record to
    // inspect.
    const WException error = testsupport::exceptionOf(audio().ffmpegExecuteWithArguments(missing));
    EXPECT_EQ(error.type, QStringLiteral("error"));
    EXPECT_EQ(error.message, QStringLiteral("message.tmp_error"));
}

TEST_F(AudioUtilsTest, RunThatCannotStartFailsFiftyMillisecondsLater)
{
    // The first argument stands for ffmpeg and the second for ffprobe; an empty one means the
    // usual program.
    WFfmpegRunner::instance().setPrograms(path(QStringLiteral("no-such-ffmpeg")), {});
    auto records = collect(audio().ffmpegExecuteWithArgumentsAsync({ QStringLiteral("-version") }));
    // The clock may move only once the delayed failure is queued on it; advancing earlier would
    // use up the time before the timer exists.
    ASSERT_TRUE(testsupport::waitUntil([] { return WUiClock::instance().pendingCount() == 1; }));
    // The delay is pinned from both sides: nothing at 49 ms, the record and the close at 50.
    WUiClock::instance().advance(49);
    EXPECT_TRUE(records->items.isEmpty());
    WUiClock::instance().advance(1);
    ASSERT_TRUE(records->closed);
    ASSERT_EQ(records->items.size(), 1);
    // This record has no progress at all, unlike that of a cancelled run, which has 1.0.
    EXPECT_FALSE(records->items[0].progress);
    EXPECT_FALSE(records->items[0].isSuccess);
    ASSERT_TRUE(records->items[0].exception);
    EXPECT_EQ(records->items[0].exception->type, QStringLiteral("error"));
}

TEST_F(AudioUtilsTest, CompressionRetriesOnceWithAacButNotAfterACancel)
{
    const QString calls = path(QStringLiteral("calls.txt"));
    const QString src = sine(QStringLiteral("a.wav"), 1);
    const QString dest = path(QStringLiteral("a.m4a"));
    // `code` is the script's exit status, `runs` how often it should be called, and `type` the
    // type of the exception that ends the attempt.
    struct Case {
        int code;
        int runs;
        const char* type;
    };
    // Exit code 1 is an ordinary failure and brings a second run with the plain encoder, so two
    // calls. Code 255 counts as a cancel and ends after one.
    for (const Case& c : { Case { 1, 2, "error" }, Case { 255, 1, "cancelled" } }) {
        // The script appends to this file, so lines left from the case before would be counted as
        // runs.
        QFile::remove(calls);
        WFfmpegRunner::instance().setPrograms(
            script(QStringLiteral("ffmpeg-fails"),
                QStringLiteral("echo \"$*\" >> '%1'\necho 'Encoder failed' >&2\nexit %2").arg(calls).arg(c.code)),
            {});
        AudioUtils::CompressOptions options;
        // An encoder name other than aac makes the first run and the retry distinguishable in the
        // log.
        options.encoder = QStringLiteral("aac_custom");
        const WException error = testsupport::exceptionOf(audio().compressAndConvertToM4a(src, dest, options));
        EXPECT_EQ(error.type, QLatin1String(c.type));
        QFile log(calls);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), c.runs) << c.code;
        // The runner's own flags come ahead of the compression arguments, which begin at -i.
        EXPECT_TRUE(lines[0].startsWith(QLatin1String("-hide_banner -nostdin -y -progress pipe:1 -nostats -i ")));
        EXPECT_TRUE(lines[0].contains(QLatin1String("-c:a aac_custom ")));
        if (c.runs == 2) {
            EXPECT_TRUE(lines[1].contains(QLatin1String("-c:a aac -ac 1 -ar 16000 -b:a 16k ")));
        }
    }
}

TEST_F(AudioUtilsTest, ProbeAnswersByFileCodeAndLog)
{
    EXPECT_EQ(await(audio().checkM4aAudioIsOk(path(QStringLiteral("none.m4a")))).toString(),
        QStringLiteral("WCheckAudioResult(isOk: false, message: file not exists, log: null)"));

    const QString good = path(QStringLiteral("good.m4a"));
    ASSERT_TRUE(ffmpeg({ QStringLiteral("-i"), sine(QStringLiteral("a.wav"), 2), good }));
    const WCheckAudioResult ok = await(audio().checkM4aAudioIsOk(good));
    EXPECT_TRUE(ok.isOk);
    EXPECT_EQ(ok.message, QStringLiteral("success"));
    EXPECT_TRUE(ok.log.value_or(QString()).contains(QLatin1String("[FORMAT]")));

    // A recording cut short before its index was written.
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const QString truncated = path(QStringLiteral("truncated.m4a"));
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Unless told otherwise, ffmpeg writes the moov index after the audio data, so the first third
    // of the file lacks it.
    cut.write(bytes.left(bytes.size() / 3));
    cut.close();
    const WCheckAudioResult broken = await(audio().checkM4aAudioIsOk(truncated));
    EXPECT_FALSE(broken.isOk);
    EXPECT_TRUE(broken.log.value_or(QString()).contains(QLatin1String("moov atom not found")));
    EXPECT_FALSE(await(audio().isAudioFileOk(truncated)));

    struct Case {
        const char* body;
        bool isOk;
        const char* message;
    };
    // The verdict rests on the log and not on the exit code. "moov atom not found" fails the file
    // even with exit 0 and the message "success", while codes 3 and 255 leave it ok. A shell that
    // kills itself has no exit code, which gives the fourth message.
    const QList<Case> cases {
        { "echo 'moov atom not found' >&2; exit 0", false, "success" },
        { "echo 'something odd' >&2; exit 3", true, "returnCode=3" },
        { "exit 255", true, "cancelled" },
        { "kill -9 $$", true, "return code is null" },
    };
    for (const Case& c : cases) {
        WFfmpegRunner::instance().setPrograms({}, script(QStringLiteral("ffprobe-fake"), QString::fromUtf8(c.body)));
        // The file has to exist, because a missing one is answered with "file not exists" whatever
        // the script would say.
        const WCheckAudioResult result = await(audio().checkM4aAudioIsOk(good));
        EXPECT_EQ(result.isOk, c.isOk) << c.body;
        EXPECT_EQ(result.message, QLatin1String(c.message)) << c.body;
    }
    // A probe that cannot even start is caught and reported in the message, and the file still
    // counts as ok.
    WFfmpegRunner::instance().setPrograms({}, path(QStringLiteral("no-such-ffprobe")));
    const WCheckAudioResult caught = await(audio().checkM4aAudioIsOk(good));
    EXPECT_TRUE(caught.isOk);
    EXPECT_TRUE(caught.message.startsWith(QLatin1String("caught ")));
}

TEST_F(AudioUtilsTest, VideoFilterPadsToTheNextMultipleOfTen)
{
    // 1081 is padded up to 1090, while 1920 is already a multiple of ten and stays. The scale step
    // keeps the asked size, and the offsets centre the picture in the padding.
    EXPECT_EQ(AudioUtils::videoFilter(QSizeF(1081, 1920)),
        QStringLiteral("scale=1081:1920:force_original_aspect_ratio=decrease,pad=1090:1920:(ow-iw)/2:(oh-ih)/2:"
                       "color=black,setsar=1,format=yuv420p"));
    // The fraction is dropped before rounding up: 1080.7 becomes 1080, which needs no padding.
    // Rounding up directly would give 1090.
    EXPECT_TRUE(AudioUtils::videoFilter(QSizeF(1080.7, 1920)).contains(QLatin1String("pad=1080:1920:")));

    QImage picture(108, 192, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    const QString png = path(QStringLiteral("cover.png"));
    ASSERT_TRUE(picture.save(png));
    const QString video = path(QStringLiteral("podcast.mp4"));
    await(audio().generateVideo(sine(QStringLiteral("voice.wav"), 1), video, png, QSizeF(108, 192)));
    // ffprobe is started directly here, so that the video is measured without help from the class
    // under test.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        { "-v", "error", "-select_streams", "v", "-show_entries", "stream=codec_name,width,height,pix_fmt", "-of",
            "csv=p=0", video });
    ASSERT_TRUE(probe.waitForFinished(-1));
    // The picture padded to the next multiples of ten, in the pixel format players expect.
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("h264,110,200,yuv420p"));
}

TEST_F(AudioUtilsTest, DurationsOfRawDumpsLocalFilesAndMissingOnes)
{
    QFile dump(path(QStringLiteral("my_recorder_tmp_1.pcm")));
    ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
    // 88200 bytes come out as 1000 ms, or 88.2 bytes per millisecond, which is the rate of 16-bit
    // mono at 44100 Hz.
    dump.write(QByteArray(88200, '\0'));
    dump.close();
    // No ffprobe at all: the raw dump is measured by its size.
    WFfmpegRunner::instance().setPrograms({}, path(QStringLiteral("no-such-ffprobe")));
    EXPECT_EQ(await(audio().getDuration(dump.fileName())).count(), 1000);
    // A file that is not a raw dump needs ffprobe for its length, and without one the answer is 0
    // and not an error.
    EXPECT_EQ(await(audio().getDuration(sine(QStringLiteral("a.wav"), 1))).count(), 0);

    // Empty paths bring back the usual programs, which the real measurement below depends on.
    WFfmpegRunner::instance().setPrograms({}, {});
    EXPECT_NEAR(seconds(path(QStringLiteral("a.wav"))), 1.0, 0.01);
    EXPECT_EQ(await(audio().getDuration(path(QStringLiteral("none.wav")))).count(), 0);
    EXPECT_FALSE(await(audio().isAudioFileOk(path(QStringLiteral("none.wav")))));
    EXPECT_FALSE(await(audio().isAudioFileOk(path(QStringLiteral("prefs.json")))));
}

TEST_F(AudioUtilsTest, SourcesByPathKind)
{
    EXPECT_EQ(AudioUtils::getSource(QStringLiteral("https://x/a.mp3")).kind, WAudioSource::Kind::remote);
    // A relative path is taken as a bundled asset and moved under the Qt resource prefix
    // ":/assets/"; an absolute path is a plain file, and an https address is remote.
    const WAudioSource asset = AudioUtils::getSource(QStringLiteral("audios/ding.m4a"));
    EXPECT_EQ(asset.kind, WAudioSource::Kind::asset);
    EXPECT_EQ(asset.location, QStringLiteral(":/assets/audios/ding.m4a"));
    EXPECT_EQ(AudioUtils::getSource(QStringLiteral("/tmp/a.m4a")).kind, WAudioSource::Kind::file);
    // A missing asset measures zero instead of failing.
    EXPECT_EQ(await(audio().getDuration(QStringLiteral("audios/none.m4a"))).count(), 0);
}

TEST_F(AudioUtilsTest, ProgressRecordTextForm)
{
    EXPECT_EQ((WProgressStatus { 0.5, true, std::nullopt }).toString(),
        QStringLiteral("WProgressStatus(progress: 0.5, isSuccess: true, exception: null)"));
}
