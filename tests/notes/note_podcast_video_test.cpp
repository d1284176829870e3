// Slow: these run the real ffmpeg to render the podcast video.
#include "data/catalog/app_message_keys.h"
#include "note_media_fixture.h"

#include "data/extensions/note_model_extension.h"
#include "kit/ui/w_loading_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

using namespace notemediatest;
namespace NME = NoteModelExtension;

namespace {

// A real picked cover and a real podcast audio served by the stand-in.
class NotePodcastVideoSlowTest : public NoteMediaFixture {
protected:
    // Prepares what the tests here share: a real PNG for the picker to hand out and real MP3 bytes
    // for the server. Both must exist before a test body runs, because ffmpeg reads them as
    // ordinary media.
    void SetUp() override
    {
        NoteMediaFixture::SetUp();
        QImage cover(320, 240, QImage::Format_RGB32);
        cover.fill(QColor(40, 90, 160));
        coverPath = temp.filePath("picked.png");
        ASSERT_TRUE(cover.save(coverPath));
        // Both picker results point to the same file, so a test doesn't depend on which of the two
        // is asked for. The "nothing picked" case has to reset both for the same reason.
        picker->image = coverPath;
        picker->photo = coverPath;
        audioBytes = makeAudio();
        // An empty array means ffmpeg was missing, failed or took too long. A fatal assertion in
        // SetUp keeps the test body from running, so the cause is reported here and not as a
        // missing video later.
        ASSERT_FALSE(audioBytes.isEmpty());
    }

    // Lets ffmpeg synthesise a two-second tone as MP3 and returns the file's bytes. Every failure
    // on the way gives an empty array, which SetUp turns into a test failure.
    QByteArray makeAudio()
    {
        const QString out = temp.filePath("stand-in.mp3");
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg",
            { "-y", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=2",
                "-c:a", "libmp3lame", out });
        // waitForFinished is false on a timeout and also when the program could not be started.
        // The exit code is only read after a normal wait.
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            return {};
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A finished podcast note whose audio is the stand-in's object `key`.
    NoteModel podcast(qint64 id, const QString& key)
    {
        // The object is put on the server before the note exists, so the audio_url below can be
        // fetched as soon as the note is shared.
        server.putObject(key, audioBytes, "audio/mpeg");
        Json content = { { "status", "success" }, { "audio_url", (server.baseUrl() + "/files/" + key).toStdString() } };
        // The id makes the key differ from note to note: id 51 gives key 1700000000051. The
        // content is dumped to text first, because the note carries it as a JSON string and not as
        // a nested object.
        NoteModel note = NoteModel::fromJson(Json { { "id", id }, { "key", 1700000000000 + id }, { "nid", 5 },
            { "title", "Pod" }, { "content", content.dump() } });
        NME::setStatByType(note, QStringLiteral("podcast"));
        return note;
    }

    // Only builds the path. A test that writes here before the share has run must create the
    // folder itself.
    QString tmp(const QString& name) const { return QDir(temp.filePath("tmp")).filePath(name); }
    // The result is empty both when nothing matches and when the folder doesn't exist.
    QStringList tmpFiles(const QString& pattern) const { return QDir(temp.filePath("tmp")).entryList({ pattern }, QDir::Files); }

    // The open dialog (a closed one may linger until its deferred deletion).
    LoadingDialog* dialog() const
    {
        // The search covers the navigator's whole object tree and can return hidden dialogs too,
        // so visibility decides. Callers must expect null when none is open.
        const QList<LoadingDialog*> found = navigator->findChildren<LoadingDialog*>();
        for (LoadingDialog* view : found)
            if (view->isVisible())
                return view;
        return nullptr;
    }
    // The dialog's cancel, once its delay has passed on the kit clock.
    bool cancelDialog()
    {
        // Waits for the dialog, since sharing opens it asynchronously. The result is false if no
        // dialog appears or its cancel button stays hidden.
        if (!waitUntil([&] { return dialog() != nullptr; }))
            return false;
        // Moving the kit clock by ten seconds gets past the button's delay without any real
        // waiting.
        WUiClock::instance().advance(10000);
        if (!dialog()->cancelButton()->isVisible())
            return false;
        dialog()->cancelButton()->click();
        return true;
    }

    // Returns one entry per stream of the file. Output of "video" and "audio" on two lines gives a
    // list of two, and the empty part after the last line break is dropped. A failed probe gives
    // no entries.
    static QStringList streams(const QString& file)
    {
        QProcess probe;
        probe.start("ffprobe", { "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", file });
        probe.waitForFinished(60000);
        return QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // Returns the container's duration. Text that is not a number converts to 0, so an unreadable
    // file falls outside the 1.7 to 2.3 seconds that the first test accepts.
    static double seconds(const QString& file)
    {
        QProcess probe;
        probe.start("ffprobe", { "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file });
        probe.waitForFinished(60000);
        return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble();
    }

    // ffmpeg processes this test process started that are still there.
    static int ffmpegChildren()
    {
        const QString self = QString::number(QCoreApplication::applicationPid());
        int found = 0;
        const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            QFile stat("/proc/" + entry + "/stat");
            // A process can end between the listing and this open, and some folders in /proc don't
            // belong to a process. Both are passed over.
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (comm) state ppid ...": the name may hold blanks, so split after its closing bracket.
            const QString line = QString::fromUtf8(stat.readAll());
            const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
            if (open < 0 || close < open)
                continue;
            // Skips the bracket and the blank after it. For "812 (ffmpeg) S 640 ..." the first
            // part is the state "S" and the second is the parent id "640".
            const QStringList rest = line.mid(close + 2).split(' ');
            // A zombie (state Z) has already ended and only waits to be reaped, so it doesn't
            // count as a running ffmpeg.
            if (line.mid(open + 1, close - open - 1) == "ffmpeg" && rest.size() > 1 && rest.at(1) == self && rest.at(0) != "Z")
                ++found;
        }
        return found;
    }

    QString coverPath;
    QByteArray audioBytes;
};

} // namespace

TEST_F(NotePodcastVideoSlowTest, APickedCoverAndTheAudioMakeAVideoWithPictureAndSound)
{
    const NoteModel note = podcast(51, "u/source/podcast/audio_51.mp3");
    await(mixin->handleSharePodcastVideo(note));

    ASSERT_EQ(gallery->saved.size(), 1u);
    EXPECT_EQ(picker->imageTitle, wTr(Msg::mixinNoteChooseVideoCover)) << "the picker says what the picture is for";
    const QString video = gallery->saved.at(0);
    EXPECT_TRUE(QFileInfo(video).fileName().startsWith("Podcast Video ")) << video.toStdString();
    EXPECT_TRUE(video.endsWith(".mp4"));
    const QStringList kinds = streams(video);
    EXPECT_TRUE(kinds.contains("video")) << kinds.join(',').toStdString();
    EXPECT_TRUE(kinds.contains("audio")) << kinds.join(',').toStdString();
    // The video ends with its two seconds of audio.
    EXPECT_NEAR(seconds(video), 2.0, 0.3);
    // The prepared cover is removed after the render, while the downloaded audio stays under a
    // name made from the note's id.
    EXPECT_TRUE(tmpFiles("podcast_cover_*").isEmpty());
    EXPECT_TRUE(QFile::exists(tmp("podcast_audio_51.mp3")));
    EXPECT_EQ(WLoadingOverlay::instance().currentRequest()->text, QStringLiteral("Video saved to /home/ann/Videos"));
    EXPECT_EQ(navigator->routes().size(), 1) << "the dialog is closed";

    // Nothing picked: nothing happens and nothing is said.
    picker->image.reset();
    picker->photo.reset();
    // The "saved" message of the first share would still be showing, and the last check could not
    // tell it from a new one.
    WLoadingUtils::dismiss();
    await(mixin->handleSharePodcastVideo(note));
    EXPECT_EQ(gallery->saved.size(), 1u);
    EXPECT_FALSE(WLoadingUtils::isShowing());
}

TEST_F(NotePodcastVideoSlowTest, CancelWhileDownloadingSavesNothingAndKeepsNoPartialAudio)
{
    const NoteModel note = podcast(52, "u/source/podcast/audio_52.mp3");
    // The delay holds only the first download open, long enough to cancel it. The second try gets
    // a normal answer.
    server.script("GET", "/files/u/source/podcast/audio_52.mp3", Scripted::delay(60000).times(1));
    auto running = testsupport::watch(mixin->handleSharePodcastVideo(note));
    // The cancel must fall inside the download, so the test first waits until the server has seen
    // the request.
    ASSERT_TRUE(waitUntil([&] { return server.count("/files/u/source/podcast/audio_52.mp3", "GET") == 1; }));
    ASSERT_TRUE(cancelDialog());
    ASSERT_TRUE(waitUntil([&] { return running->done; }));
    // A cancel during the download does show the failure message, unlike a cancel during the
    // render.
    EXPECT_TRUE(toastShown(wTr(Msg::mixinNoteFailedToGenerateVideo)));
    EXPECT_TRUE(gallery->saved.empty());
    EXPECT_TRUE(tmpFiles("podcast_audio_52*").isEmpty());
    EXPECT_TRUE(tmpFiles("podcast_cover_*").isEmpty());
    EXPECT_TRUE(tmpFiles("Podcast Video *").isEmpty());
    EXPECT_EQ(navigator->routes().size(), 1) << "the dialog is closed";

    // The next try downloads the whole audio again rather than take a piece of it.
    await(mixin->handleSharePodcastVideo(note));
    // Two requests in all: the cancelled one and the complete one.
    EXPECT_EQ(server.count("/files/u/source/podcast/audio_52.mp3", "GET"), 2);
    ASSERT_EQ(gallery->saved.size(), 1u);
    EXPECT_TRUE(streams(gallery->saved.at(0)).contains("audio"));
}

TEST_F(NotePodcastVideoSlowTest, CancelMidRenderStopsFfmpegAndLeavesNoVideoQuietly)
{
    // An hour of audio already here: the render runs long enough to be cancelled while it shows progress.
    const QString longAudio = tmp("podcast_audio_53.mp3");
    QDir().mkpath(QFileInfo(longAudio).absolutePath());
    QProcess make;
    // The low bit rate keeps the hour small: 8000 bits a second for 3600 seconds is about 3.6 MB.
    make.start("ffmpeg", { "-y", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=3600",
                             "-ac", "1", "-c:a", "libmp3lame", "-b:a", "8k", longAudio });
    ASSERT_TRUE(make.waitForFinished(120000) && make.exitCode() == 0);
    const NoteModel note = podcast(53, "u/source/podcast/audio_53.mp3");

    auto running = testsupport::watch(mixin->handleSharePodcastVideo(note));
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // The dialog follows ffmpeg's progress over the audio's length.
    ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->progressValue().value_or(0) > 0; }));
    EXPECT_LT(*dialog()->progressValue(), 1.0);
    // Exactly one child before the cancel gives meaning to the zero after it: the process was
    // there and has ended.
    EXPECT_EQ(ffmpegChildren(), 1);
    ASSERT_TRUE(cancelDialog());
    ASSERT_TRUE(waitUntil([&] { return running->done; }));
    EXPECT_EQ(ffmpegChildren(), 0);
    EXPECT_TRUE(gallery->saved.empty());
    EXPECT_FALSE(toastShown(wTr(Msg::mixinNoteFailedToGenerateVideo)));
    // The server holds a two-second tone under this key. No request for it means the render used
    // the hour-long file already in the folder.
    EXPECT_EQ(server.count("/files/u/source/podcast/audio_53.mp3", "GET"), 0);
    EXPECT_TRUE(tmpFiles("Podcast Video *").isEmpty());
    EXPECT_TRUE(tmpFiles("podcast_cover_*").isEmpty());
    EXPECT_EQ(navigator->routes().size(), 1) << "the dialog is closed";
}

TEST_F(NotePodcastVideoSlowTest, AudioFfmpegCannotReadFailsTheVideoAndKeepsNoPartialFile)
{
    const NoteModel note = podcast(54, "u/source/podcast/audio_54.mp3");
    QDir().mkpath(temp.filePath("tmp"));
    QFile audio(tmp("podcast_audio_54.mp3"));
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    // These bytes are no MP3, but they lie under the name the share looks for, so ffmpeg is given
    // them as the audio.
    audio.write(QByteArray(4096, 'x'));
    // Closing flushes the buffered bytes, so ffmpeg sees the whole file.
    audio.close();

    await(mixin->handleSharePodcastVideo(note));
    EXPECT_TRUE(toastShown(wTr(Msg::mixinNoteFailedToGenerateVideo)));
    EXPECT_TRUE(gallery->saved.empty());
    EXPECT_EQ(ffmpegChildren(), 0);
    EXPECT_TRUE(tmpFiles("Podcast Video *").isEmpty());
    EXPECT_TRUE(tmpFiles("podcast_cover_*").isEmpty());
    EXPECT_EQ(navigator->routes().size(), 1) << "the dialog is closed";
}
