/*
 * Checks how an audio, image or PDF source is mapped to files and addresses, and what happens to
 * those files on conversion, download and deletion. The tests build a SourceModel by hand, call
 * one helper and then look at the returned value, the files on disk and, where the network
 * matters, the requests logged by the test server. Calls are awaited one by one, or started side
 * by side through `testsupport::watch` where the overlap itself is under test. UploadApis and
 * WFfmpegRunner are shared singletons, so a test that changes their settings affects every later
 * call made through them.
 */
#include "sources_fixture.h"

#include "data/db/w_db_extension.h"
#include "data/net/signed_url/upload_apis.h"
#include "recording/media/audio_utils.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"

using namespace sourcestest;
using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

// The payload is set even when no name is given, so tests can write through `source.payload->`
// without a check. Leaving `fileName` out keeps `file_name` unset, which is how the cases without
// a local recording are built.
SourceModel audioSource(qint64 id, std::optional<QString> fileName = std::nullopt)
{
    SourceModel source;
    source.id = id;
    source.nid = 7;
    source.type = QStringLiteral("audio2");
    SourceModel::Payload payload;
    payload.file_name = std::move(fileName);
    source.payload = payload;
    return source;
}

class SourceFilesTest : public SourcesFixture {
protected:
    // The upload settings live in a singleton, so the bucket set by the legacy address test would
    // otherwise carry over into the next test.
    void TearDown() override
    {
        UploadApis::instance().setSettings(SignedUrlSettings::fromDeployment());
        SourcesFixture::TearDown();
    }

    // ffmpeg behind a script that counts its runs in `calls.txt`.
    void countFfmpegRuns()
    {
        const QString file = path(QStringLiteral("ffmpeg-counting"));
        // `exec` replaces the shell with the real ffmpeg, so its exit status reaches the caller
        // unchanged, and `"$@"` keeps arguments with spaces whole. The line is written before
        // ffmpeg starts, so failed runs count as well.
        writeFile(file, QStringLiteral("#!/bin/sh\necho run >> '%1'\nexec ffmpeg \"$@\"\n")
                            .arg(path(QStringLiteral("calls.txt")))
                            .toUtf8());
        // Without the execute bit the script could not be started as a program.
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        WFfmpegRunner::instance().setPrograms(file, {});
    }
    // The script adds one line per run, so the newlines are the runs. A file that cannot be opened
    // means the script has not run yet and counts as 0.
    int ffmpegRuns() const
    {
        QFile calls(path(QStringLiteral("calls.txt")));
        return calls.open(QIODevice::ReadOnly) ? int(calls.readAll().count('\n')) : 0;
    }
    // The key is appended as it is, without escaping, so a key with percent escapes reaches the
    // helper exactly as the test wrote it.
    QString objectUrl(const QString& key) const { return server.uploadUrlBase() + key; }
};

} // namespace

// A relative name is cut down to its last part before it is joined to the folder, while an
// absolute name is taken as it stands. A name or address that yields no usable file gives the
// folder itself.
TEST_F(SourceFilesTest, LocalAudioPathsStayInsideTheirFolder)
{
    const QString audios = inDocuments(QStringLiteral("audios"));
    // Each row sets exactly one of the two inputs, so the expected path can be traced to either
    // the name or the address.
    struct Case {
        std::optional<QString> fileName;
        std::optional<QString> remoteUrl;
        QString path;
    };
    const QList<Case> cases {
        { QStringLiteral("rec_1.m4a"), std::nullopt, audios + "/rec_1.m4a" },
        { QStringLiteral("/Users/x/Music/a.mp3"), std::nullopt, QStringLiteral("/Users/x/Music/a.mp3") },
        { std::nullopt, QStringLiteral("https://h/abc.webm?x=1"), audios + "/abc.m4a" },
        { std::nullopt, QStringLiteral("https://h/abc.mp3"), audios },
        { QStringLiteral(".."), std::nullopt, audios },
        { QStringLiteral("a/../../x"), std::nullopt, audios + "/x" },
        { QStringLiteral("../../prefs.json"), std::nullopt, audios + "/prefs.json" },
    };
    for (const Case& c : cases) {
        SourceModel source = audioSource(1, c.fileName);
        source.payload->remote_url = c.remoteUrl;
        EXPECT_EQ(getLocalAudioPath(source), c.path) << c.fileName.value_or("none").toStdString();
    }
    // The compressed copy keeps the recording's name but lives in the temporary folder, apart from
    // the original.
    EXPECT_EQ(getLocalAudioCompressedPath(audioSource(1, QStringLiteral("rec_1.m4a"))),
        QDir(temporary()).filePath(QStringLiteral("w_audios/rec_1.m4a")));
    EXPECT_EQ(getLocalBackupPcmPath(audioSource(42)), inDocuments(QStringLiteral("audios_bak/42.pcm")));
    // This has to stand between the two path calls: asking for the PCM path must not create the
    // folder, while asking for the M4A path does.
    EXPECT_FALSE(QFileInfo::exists(inDocuments(QStringLiteral("audios_bak"))));
    EXPECT_EQ(getLocalBackupM4aPath(audioSource(42)), inDocuments(QStringLiteral("audios_bak/42.m4a")));
    EXPECT_TRUE(QFileInfo(inDocuments(QStringLiteral("audios_bak"))).isDir());

    // An absolute name outside the app is the user's own; one inside the app's folders is not.
    EXPECT_TRUE(isLocalAudioOutsideAppFolders(audioSource(1, QStringLiteral("/Users/x/Music/a.mp3"))));
    EXPECT_FALSE(isLocalAudioOutsideAppFolders(audioSource(1, audios + "/a.m4a")));
    EXPECT_FALSE(isLocalAudioOutsideAppFolders(audioSource(1, QStringLiteral("a.m4a"))));
}

// Deletion works from the same reduced names as the path helpers, so a source can only take away
// files inside the app's own folders, plus the backups filed under its id.
TEST_F(SourceFilesTest, DeletingKeepsOutsideFilesAndNeverLeavesTheFolder)
{
    const QString outside = path(QStringLiteral("music/a.mp3"));
    // This is where `a/../../x` would lead if it were resolved from `audios`: up out of `a`, up
    // out of `audios`, then `x`. It has to survive the deletion of source 5.
    const QString neighbour = inDocuments(QStringLiteral("x"));
    const QString inside = inDocuments(QStringLiteral("audios/x"));
    for (const QString& file : { outside, neighbour, inside, inDocuments(QStringLiteral("audios_bak/3.pcm")),
             inDocuments(QStringLiteral("audios_bak/3.m4a")), QDir(temporary()).filePath(QStringLiteral("w_audios/x.m4a")) })
        writeFile(file, "data");

    // The user's own file stays, but the PCM backup still goes, because backups are found by the
    // source id 3 and not by the file name.
    await(deleteLocalFile(audioSource(3, outside)));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(inDocuments(QStringLiteral("audios_bak/3.pcm"))));

    // For `..` the local path is the `audios` folder itself, so the deletion must not take a
    // folder for a file.
    await(deleteLocalFile(audioSource(4, QStringLiteral(".."))));
    EXPECT_TRUE(QFileInfo(inDocuments(QStringLiteral("audios"))).isDir());
    // The name comes down to `x`: `audios/x` and the compressed `x.m4a` go, the file of the same
    // name one level up stays.
    await(deleteLocalFile(audioSource(5, QStringLiteral("a/../../x"))));
    EXPECT_FALSE(QFileInfo::exists(inside));
    EXPECT_FALSE(QFileInfo::exists(QDir(temporary()).filePath(QStringLiteral("w_audios/x.m4a"))));
    EXPECT_TRUE(QFileInfo::exists(neighbour));

    // Image files by their local names; a PDF's cached text.
    SourceModel images;
    images.id = 9;
    images.type = QStringLiteral("image");
    // One image has only a local name and the other only an address. The first is shown from its
    // file, the second by its address, and an image with neither gives an empty string.
    images.source_images = QList<SourceImage> { SourceImage { std::nullopt, QStringLiteral("p1.png") },
        SourceImage { QStringLiteral("https://h/p2.png"), std::nullopt } };
    const QString image
        = QDir(WPathUtils::instance().applicationDirectoryWithUserNamespace()).filePath(QStringLiteral("source_images/p1.png"));
    writeFile(image, "png");
    EXPECT_EQ(SourceImageExtension::displayUrl(images.source_images->at(0)), image);
    EXPECT_EQ(SourceImageExtension::displayUrl(images.source_images->at(1)), QStringLiteral("https://h/p2.png"));
    EXPECT_EQ(SourceImageExtension::displayUrl(SourceImage {}), QString());
    await(deleteLocalFile(images));
    EXPECT_FALSE(QFileInfo::exists(image));

    SourceModel pdf;
    pdf.id = 10;
    pdf.nid = 7;
    pdf.type = QStringLiteral("pdf2");
    pdf.payload = SourceModel::Payload {};
    pdf.payload->remote_url = QString();
    // The text is stored under the key computed from the source, and deletion has to compute the
    // same key to find it.
    await(WDbExtension::createCache(db, cacheKey(pdf), QStringLiteral("text")));
    await(deleteLocalFile(pdf));
    EXPECT_FALSE(await(WDbExtension::getCache(db, cacheKey(pdf))));
}

// Two different entry points need the same M4A at the same moment. The second must join the
// conversion already running; two ffmpeg processes would write to one output file.
TEST_F(SourceFilesTest, ConcurrentBackupConversionsRunOnce)
{
    SourceModel source = audioSource(21, QStringLiteral("rec.m4a"));
    // Without this flag a PCM file is not converted when a playable path is asked for. `rec.m4a`
    // itself is never written, so the lookup goes on to the backup.
    source.payload->backup = true;
    // Raw PCM has no header, so the duration of 2 read back below holds only if the conversion
    // assumes the same sample format, rate and channel count as written here.
    ASSERT_TRUE(sine(getLocalBackupPcmPath(source), 2, { "-f", "s16le", "-ac", "1" }));
    // Installed after the tone has been made, so the count covers the conversion alone.
    countFfmpegRuns();
    auto first = testsupport::watch(getPlayableAudioPath(source));
    auto second = testsupport::watch(convertBackupPcmToM4a(source));
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(ffmpegRuns(), 1);
    // The outer optional tells that the call returned, the inner one holds the path it found.
    ASSERT_TRUE(first->value);
    EXPECT_EQ(**first->value, getLocalBackupM4aPath(source));
    // The PCM file is given up only after its M4A exists; the second half of the test shows the
    // failing side.
    EXPECT_FALSE(QFileInfo::exists(getLocalBackupPcmPath(source)));
    EXPECT_EQ(await(getLocalAudioDuration(source)), 2);

    // A failed conversion keeps the PCM file for a later try.
    SourceModel other = audioSource(22);
    other.payload->backup = true;
    writeFile(getLocalBackupPcmPath(other), "pcm");
    WFfmpegRunner::instance().setPrograms(path(QStringLiteral("no-such-ffmpeg")), {});
    auto failed = testsupport::watch(convertBackupPcmToM4a(other));
    // Each check moves the manual clock on by 50 ms, so that delays timed on it can run out while
    // the test waits.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        WUiClock::instance().advance(50);
        return failed->done;
    }));
    // The failure is not passed on to the caller; the PCM file still being there is the sign that
    // nothing was converted.
    EXPECT_FALSE(failed->failure);
    EXPECT_TRUE(QFileInfo::exists(getLocalBackupPcmPath(other)));
}

// Takes the candidates away one at a time: the local file if it can be played, the backup M4A, the
// path of a backup known only as PCM, the public address, and at last no value.
TEST_F(SourceFilesTest, PlayableAudioPathTakesTheFirstThatExists)
{
    SourceModel source = audioSource(31, QStringLiteral("rec.m4a"));
    const QString local = getLocalAudioPath(source);
    ASSERT_TRUE(sine(local, 1));
    EXPECT_EQ(await(getPlayableAudioPath(source)), local);

    // Unplayable local file: the backup M4A, even before it is checked.
    writeFile(local, "broken");
    writeFile(getLocalBackupM4aPath(source), "m4a");
    EXPECT_EQ(await(getPlayableAudioPath(source)), getLocalBackupM4aPath(source));

    // A PCM backup without "backup": the M4A path, nothing converted.
    QFile::remove(getLocalBackupM4aPath(source));
    writeFile(getLocalBackupPcmPath(source), "pcm");
    countFfmpegRuns();
    // The test has just removed this M4A and no ffmpeg run recreated it, so a returned path does
    // not prove that the file exists.
    EXPECT_EQ(await(getPlayableAudioPath(source)), getLocalBackupM4aPath(source));
    EXPECT_EQ(ffmpegRuns(), 0);
    // The PCM file has to go, since a backup is preferred to the public address checked next.
    QFile::remove(getLocalBackupPcmPath(source));

    // The public address, else nothing.
    source.payload->public_url = QStringLiteral("https://cdn.example/rec.m4a");
    EXPECT_EQ(await(getPlayableAudioPath(source)), QStringLiteral("https://cdn.example/rec.m4a"));
    source.payload->public_url.reset();
    EXPECT_EQ(await(getPlayableAudioPath(source)), std::nullopt);
}

// Playing a source and downloading its address directly must share one download and one
// conversion, and leave only the M4A behind.
TEST_F(SourceFilesTest, WebmDownloadsAreSharedConvertedAndCleanedUp)
{
    const QString webm = path(QStringLiteral("talk.webm"));
    ASSERT_TRUE(sine(webm, 1, { "-c:a", "libopus" }));
    QFile file(webm);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    server.putObject(QStringLiteral("source/uploaded_audio2/abc.webm"), file.readAll());

    SourceModel source = audioSource(41);
    // This address only supplies the name: `abc.webm` makes the local path end in `abc.m4a`. The
    // bytes are fetched from the public address.
    source.payload->remote_url = QStringLiteral("https://h/abc.webm?x=1");
    // The decoded "%2F" must not lead into sub-folders.
    source.payload->public_url = objectUrl(QStringLiteral("source/uploaded_audio2/abc.webm"));
    const QString url = *source.payload->public_url;
    auto first = testsupport::watch(getPlayableAudioPath(source));
    auto second = testsupport::watch(downloadAndConvertWebm(url));
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done && second->done; }));
    ASSERT_TRUE(first->value && second->value) << (first->error ? first->error->toString().toStdString() : "");
    EXPECT_EQ(**first->value, getLocalAudioPath(source));
    EXPECT_EQ(*second->value, getLocalAudioPath(source));
    // Both callers got the path, yet the object was requested once.
    EXPECT_EQ(server.count(QStringLiteral("/files/source/uploaded_audio2/abc.webm")), 1);
    EXPECT_TRUE(await(AudioUtils::instance().isAudioFileOk(getLocalAudioPath(source))));
    EXPECT_FALSE(QFileInfo::exists(QDir(temporary()).filePath(QStringLiteral("abc.webm"))));

    // Decoded, the name reads `../../evil.webm`. No such object is stored, so the download fails,
    // and the checks below make sure no file of that name was left in the temporary folder or the
    // test's own folder.
    const QString encoded = objectUrl(QStringLiteral("..%2F..%2Fevil.webm"));
    const WException missing = testsupport::exceptionOf(downloadAndConvertWebm(encoded));
    EXPECT_NE(missing.type, QStringLiteral("none"));
    EXPECT_FALSE(QFileInfo::exists(QDir(temporary()).filePath(QStringLiteral("evil.webm"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("evil.webm"))));
}

TEST_F(SourceFilesTest, PdfTextComesFromTheCacheElseFromTheDownload)
{
    SourceModel pdf;
    pdf.id = 51;
    pdf.nid = 7;
    pdf.type = QStringLiteral("pdf2");
    // Without a payload there is no address to load from, which gives no value and not an error.
    EXPECT_EQ(await(getPdfFileContent(pdf)), std::nullopt);

    const QString doc = makePdf(QStringLiteral("doc.pdf"), { QStringLiteral("hello pdf") });
    QFile file(doc);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    server.putObject(QStringLiteral("source/pdf2/doc.pdf"), file.readAll());
    pdf.payload = SourceModel::Payload {};
    pdf.payload->remote_url = objectUrl(QStringLiteral("source/pdf2/doc.pdf"));
    // Text extraction can add white space around the page's text, so only the trimmed content is
    // compared.
    EXPECT_EQ(await(getPdfFileContent(pdf)).value_or(QString()).trimmed(), QStringLiteral("hello pdf"));
    EXPECT_TRUE(QDir(temporary()).entryList({ QStringLiteral("*.pdf") }).isEmpty());

    // The cached text differs from the one in the PDF, so the answer shows which of the two was
    // used. Clearing the log makes the zero below cover the last read alone.
    await(WDbExtension::createCache(db, cacheKey(pdf), QStringLiteral("cached text")));
    server.clearLog();
    EXPECT_EQ(await(getPdfFileContent(pdf)), QStringLiteral("cached text"));
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(SourceFilesTest, RemoteDurationsAreMeasuredFromTheStoredFile)
{
    const QString wav = path(QStringLiteral("remote.wav"));
    ASSERT_TRUE(sine(wav, 3));
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    server.putObject(QStringLiteral("source/audio/remote.wav"), file.readAll(), "audio/wav");
    SourceModel source = audioSource(81);
    source.payload->remote_url = objectUrl(QStringLiteral("source/audio/remote.wav"));
    EXPECT_EQ(await(getRemoteAudioDuration(source)), 3);
    // An object that is missing on the server gives 0 and does not raise an error.
    source.payload->remote_url = objectUrl(QStringLiteral("source/audio/none.wav"));
    EXPECT_EQ(await(getRemoteAudioDuration(source)), 0);
    // Nothing local to measure: the stored duration stays out of it, the answer is 0.
    source.payload->duration = 12;
    EXPECT_EQ(await(getLocalAudioDuration(source)), 0);
}

// An address is rewritten only when its host belongs to the configured legacy bucket; other
// addresses are returned untouched, even with a `u_` folder in them.
TEST_F(SourceFilesTest, LegacyPublicAddressesMoveToTheUploadBucket)
{
    mountConfig(Json { { "aw_rw_bk", "legacy-rw" } });
    SignedUrlSettings settings;
    settings.bucket = QStringLiteral("up-bucket");
    UploadApis::instance().setSettings(settings);
    SourceModel source = audioSource(61);
    source.payload->public_url = QStringLiteral("https://legacy-rw.s3.aws.example/u_abc123/source/file.m4a");
    // Traced: the host starts with `legacy-rw`, so the new bucket takes its place, `u_abc123`
    // loses its `u_`, and `file.m4a` goes under `source/uploaded_audio2`.
    EXPECT_EQ(getPublicUrl(source, false),
        QStringLiteral("https://storage.googleapis.com/up-bucket/abc123/source/uploaded_audio2/file.m4a"));
    source.payload->public_url = QStringLiteral("https://other.example/u_abc123/file.m4a");
    EXPECT_EQ(getPublicUrl(source, false), QStringLiteral("https://other.example/u_abc123/file.m4a"));
    source.payload->public_url.reset();
    EXPECT_EQ(getPublicUrl(source), std::nullopt);
    EXPECT_EQ(getRemoteUrl(source), std::nullopt);
    EXPECT_EQ(await(getRemoteAudioDuration(source)), 0);
}

// The DELETE is sent only when the source is of the uploaded type and its job is still loading.
// The two later calls break one condition each, so the count has to stay at 1.
TEST_F(SourceFilesTest, PendingServerTranscriptionIsCancelledWithItsSource)
{
    SourceModel source = audioSource(71);
    source.type = QStringLiteral("uploaded_audio2");
    source.payload->transcribe = Transcribe {};
    source.payload->transcribe->stat = QStringLiteral("loading");
    source.payload->transcribe->job_name = QStringLiteral("job-1");
    await(clearPendingRequest(source));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_transcribe/job-1"), QStringLiteral("DELETE")), 1);

    source.payload->transcribe->stat = QStringLiteral("success");
    await(clearPendingRequest(source));
    source.type = QStringLiteral("audio2");
    source.payload->transcribe->stat = QStringLiteral("loading");
    await(clearPendingRequest(source));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_transcribe/job-1"), QStringLiteral("DELETE")), 1);
}
