// Road B, uploaded audio or video: the upload sheet's answer, extraction of a video's sound,
// compression kept only when smaller, the size and duration limits, the upload with its progress,
// the local copy, and the transcription queue limit at creation.
#include "audio_sources_fixture.h"
#include "data/catalog/app_message_keys.h"

#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "recording/media/audio_utils.h"
#include "ui_kit/controls/w_button_legacy.h"
#include "ui_kit/dialogs/standard_dialogs.h"
#include "ui_kit/sheets/common_sheets.h"
#include "ui_kit/widgets/w_text.h"

#include <QDirIterator>
#include <QLabel>
#include <QRegularExpression>

#include <csignal>

using namespace sourcestest;
using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

// A test drives the wizard in two halves: run() starts it and gets past the upload sheet, finish()
// waits for its answer. Between the two, a test can look at the overlay, a dialog or an alert
// while the wizard is still at work.
class UploadedAudioRoadTest : public AudioSourcesTest {
protected:
    using Outcome = std::shared_ptr<testsupport::TaskOutcome<std::optional<SourceModel>>>;

    // Starts the wizard for a shared-in file and confirms the upload sheet.
    Outcome run(const QString& file, bool live = false)
    {
        // The request carries the "media_" form of the type, while the finished source is expected
        // to have plain "uploaded_audio2".
        SourceServices::CreateSourceRequest request;
        request.type = QStringLiteral("media_uploaded_audio2");
        request.live = live;
        request.file = file;
        Outcome outcome = testsupport::watch(services.beforeCreateSource(ui.page, request));
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one. A missing sheet is therefore recorded here, and the null
        // check below keeps the tap from going through a null pointer.
        EXPECT_TRUE(tickUntil([&] { return ui.top<UploadAudioSheet>() != nullptr; }));
        settle();
        if (UploadAudioSheet* sheet = ui.top<UploadAudioSheet>())
            ui.tap(sheet->frame()->button());
        // Only the sheet is gone at this point. The outcome is usually still open, so callers must
        // wait for it before they read it.
        EXPECT_EQ(ui.top<UploadAudioSheet>(), nullptr) << "confirmed";
        return outcome;
    }

    // Waits for the wizard and gives its answer. An empty optional means that it ended without a
    // source, while a stored exception is thrown again so that it fails the test. Tests that
    // expect an error wait for done and read outcome->error themselves.
    std::optional<SourceModel> finish(const Outcome& outcome)
    {
        EXPECT_TRUE(tickUntil([&] { return outcome->done; }));
        if (outcome->failure)
            std::rethrow_exception(outcome->failure);
        // The outer value says that the task gave an answer, the inner optional is the answer
        // itself.
        return *outcome->value;
    }


    // The files left in the temporary folder.
    QStringList temporaryFiles() const
    {
        // Subfolders are searched too, but only files are listed, so a working folder left empty
        // does not count as a leftover.
        QStringList files;
        QDirIterator it(temporary(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }

    // The file name sent in the multipart part "file" of the last upload. Without that part the
    // name is empty, so the checks on its ending fail instead of reading through a null pointer.
    QString uploadedName() const
    {
        const testserver::LoggedRequest upload = server.last("/rest/zub_gcp_upload", "POST");
        const testserver::MultipartPart* file = upload.part("file");
        return file ? file->fileName : QString();
    }
};

} // namespace

// Follows one file into two copies: the compressed one goes to the server, the original stays in
// the documents folder.
TEST_F(UploadedAudioRoadTest, AnAudioFileIsCompressedUploadedWithProgressAndKeptHere)
{
    start();
    const QString file = path("Team talk.wav");
    ASSERT_TRUE(sine(file, 3));
    // The server answers the upload late, so the overlay can be seen at work.
    server.script("POST", "/rest/zub_gcp_upload", testserver::Scripted::delay(1500).times(1));

    Outcome outcome = run(file, true);
    // The overlay and its bar may each be missing at a given moment, so both are checked before
    // use. The bar can be seen at 1.0 because the answer is held back for 1.5 seconds after the
    // request.
    ASSERT_TRUE(testsupport::waitUntil([&] {

        WCustomLoading* loading = overlay();
        return loading && overlayTexts().contains("Uploading...") && loading->progressBar()
            && loading->progressBar()->value() >= 1.0;
    })) << overlayTexts().join('|').toStdString();
    const std::optional<SourceModel> source = finish(outcome);
    ASSERT_TRUE(source);
    EXPECT_FALSE(WLoadingUtils::isShowing());

    // Exactly one upload: the original is not sent beside the compressed copy.
    ASSERT_EQ(server.count("/rest/zub_gcp_upload", "POST"), 1);
    const testserver::LoggedRequest upload = server.last("/rest/zub_gcp_upload", "POST");
    ASSERT_TRUE(upload.part("prefix"));
    // Only the end of the prefix is fixed here, what stands before it is left open.
    EXPECT_TRUE(upload.part("prefix")->data.endsWith("source/uploaded_audio2"));
    EXPECT_TRUE(uploadedName().endsWith(".m4a")) << "the smaller, compressed copy goes up: " << uploadedName().toStdString();

    EXPECT_EQ(source->type, "uploaded_audio2");
    EXPECT_EQ(source->title, "Team talk");
    const SourceModel::Payload& payload = *source->payload;
    // The kept name is the title, an underscore, four letters or digits and the original
    // extension, for example "Team talk_a1B2.wav". The added part keeps two files of the same
    // title apart.
    EXPECT_TRUE(QRegularExpression(R"(^Team talk_[A-Za-z0-9]{4}\.wav$)").match(payload.file_name.value_or("")).hasMatch())
        << payload.file_name.value_or("").toStdString();
    const QString copy = inDocuments("audios/" + *payload.file_name);
    // The upload was an .m4a, so an equal size shows that the local copy comes from the original
    // and not from what was sent.
    EXPECT_EQ(QFileInfo(copy).size(), QFileInfo(file).size()) << "the uncompressed file is kept";
    EXPECT_EQ(getLocalAudioPath(*source), copy);
    ASSERT_TRUE(payload.remote_url);
    EXPECT_TRUE(payload.remote_url->startsWith(server.baseUrl()));
    EXPECT_EQ(payload.public_url, payload.remote_url);
    // Whole seconds, from the three seconds of sound made above.
    EXPECT_EQ(payload.duration, 3);
    EXPECT_EQ(payload.audio_status, 4);
    EXPECT_EQ(payload.is_sync, false);
    // Comes from the live flag given to run(), the other flags are the wizard's own defaults.
    EXPECT_EQ(payload.is_live, true);
    EXPECT_EQ(payload.device_transcript, false);
    EXPECT_EQ(payload.show_speaker_label, false);
    EXPECT_EQ(payload.mix_with_others, false);
    EXPECT_EQ(payload.lang, "en-US");
    EXPECT_FALSE(payload.translated_lang);
    // The compressed copy is a working file and has to be gone once the wizard is done.
    EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(' ').toStdString();
}

// Unlike an audio file, a video is not kept as it came: the extracted sound takes its place as the
// local copy, while the title still comes from the video's name.
TEST_F(UploadedAudioRoadTest, AVideoGoesOnAsItsExtractedSound)
{
    start();
    const QString video = makeVideo("clip.mp4", 2);
    const std::optional<SourceModel> source = finish(run(video));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->title, "clip");
    EXPECT_TRUE(source->payload->file_name->endsWith(".m4a")) << source->payload->file_name->toStdString();
    const QString copy = inDocuments("audios/" + *source->payload->file_name);
    EXPECT_TRUE(await(AudioUtils::instance().isAudioFileOk(copy)));
    // A copy smaller than the video fits a file that holds the sound without the picture.
    EXPECT_LT(QFileInfo(copy).size(), QFileInfo(video).size());
    EXPECT_EQ(source->payload->duration, 2);
    EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(' ').toStdString();
}

// Replaces ffmpeg with a script that would run for ten minutes, so the extraction is sure to be
// under way when Cancel is pressed.
TEST_F(UploadedAudioRoadTest, CancellingTheExtractionStopsTheRun)
{
    start();
    const QString video = makeVideo("clip.mp4", 1);
    const QString pidFile = path("ffmpeg.pid");
    // The shell writes its own process id and then becomes the sleep through exec, which keeps
    // that id. Without exec the sleep would be a child with another id, and the file would name
    // only the shell.
    WFfmpegRunner::instance().setPrograms(
        script("ffmpeg-slow", QStringLiteral("echo $$ > '%1'; exec sleep 600").arg(pidFile)), {});

    Outcome outcome = run(video);
    // The shell creates the file before it writes to it, so the size is checked and not just the
    // existence.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo(pidFile).size() > 0 && overlay(); }));
    EXPECT_TRUE(overlayTexts().contains(wTr(Msg::commonExtractingAudio))) << overlayTexts().join('|').toStdString();
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const qint64 running = pid.readAll().trimmed().toLongLong();
    ASSERT_GT(running, 0);
    // The overlay can be up before its cancel button is shown, so the button gets a wait of its
    // own.
    ASSERT_TRUE(tickUntil([&] { return overlay() && overlay()->cancelButton()->isVisible(); }));
    overlay()->cancelButton()->click();

    ASSERT_TRUE(tickUntil([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->error);
    EXPECT_TRUE(outcome->error->isCancelledError());
    // Signal 0 sends nothing and only asks whether the process exists. The call fails once the
    // process has ended and its parent has collected it, which can be a little after the outcome
    // is done, hence the wait.
    EXPECT_TRUE(testsupport::waitUntil([&] { return ::kill(pid_t(running), 0) != 0; })) << "the run was stopped";
    EXPECT_EQ(server.count("/rest/zub_gcp_upload"), 0);
}

// The compressed copy is used only when it saves space. Here the input is already so small that
// the original goes up under its own format.
TEST_F(UploadedAudioRoadTest, ACompressedCopyThatIsNotSmallerIsLeftAside)
{
    start();
    const QString file = path("memo.mp3");
    // Three seconds at 8 kbit/s are about 3000 bytes of sound, which leaves a new encoding little
    // room to be smaller.
    ASSERT_TRUE(ffmpeg({ "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=3", "-ac", "1", "-ar", "8000",
        "-c:a", "libmp3lame", "-b:a", "8k", file }));
    const std::optional<SourceModel> source = finish(run(file));
    ASSERT_TRUE(source);
    EXPECT_TRUE(uploadedName().endsWith(".mp3")) << uploadedName().toStdString();
    EXPECT_TRUE(source->payload->file_name->endsWith(".mp3"));
    // The rejected copy has to be removed as well, not only one that was uploaded.
    EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(' ').toStdString();
}

// Both limits end the wizard with an empty answer and not with an error, and nothing is uploaded.
// The size limit shows a WarningDialog, the duration limit an alert.
TEST_F(UploadedAudioRoadTest, TooLargeOrTooLongFilesEndTheWizardWithADialog)
{
    // 2048 bytes is shown to the user as "2.0 KB".
    start({ { "max_upload_audio_size_premium", 2048 } });
    const QString file = path("talk.wav");
    ASSERT_TRUE(sine(file, 3));
    Outcome large = run(file);
    ASSERT_TRUE(tickUntil([&] { return ui.top<WarningDialog>() != nullptr; }));
    WarningDialog* dialog = ui.top<WarningDialog>();
    EXPECT_TRUE(allText(dialog).contains("The maximum size is 2.0 KB")) << allText(dialog).toStdString();
    EXPECT_TRUE(allText(dialog->button()).contains("Got it"));
    ui.tap(dialog->button()->button());
    EXPECT_FALSE(finish(large).has_value());
    EXPECT_EQ(server.count("/rest/zub_gcp_upload"), 0);
    // The folder may be missing or may exist without files. Only a file left in it fails the
    // check.
    EXPECT_FALSE(QDir(inDocuments("audios")).exists() && !QDir(inDocuments("audios")).isEmpty(QDir::Files));

    // 10806 seconds are 180 minutes and 6 seconds, just over the limit of 10800. The file is still
    // above the size limit too, yet the alert about the length is the one expected.
    probeAs(10806);
    Outcome tooLong = run(file);
    ASSERT_TRUE(tickUntil([&] { return alert() != nullptr; }));
    EXPECT_TRUE(allText(alert()).contains("180 minutes"));
    EXPECT_EQ(alertButtons(alert()), QStringList { "Confirm" });
    tapAlertButton(alert(), 0);
    EXPECT_FALSE(finish(tooLong).has_value());
    EXPECT_EQ(server.count("/rest/zub_gcp_upload"), 0);
}

// No file comes with the request and the picker has none to offer, so the sheet waits until it is
// popped. finish() would throw on a failure, so the check also shows that dismissing is not
// treated as one.
TEST_F(UploadedAudioRoadTest, ADismissedSheetEndsTheWizardWithNothing)
{
    start();
    SourceServices::CreateSourceRequest request;
    request.type = QStringLiteral("uploaded_audio2");
    picker->file = std::nullopt;
    Outcome outcome = testsupport::watch(services.beforeCreateSource(ui.page, request));
    ASSERT_TRUE(tickUntil([&] { return ui.top<UploadAudioSheet>() != nullptr; }));
    WNavigatorUtils::safePop(ui.page);
    EXPECT_FALSE(finish(outcome).has_value());
}

// The limit is checked when the source is created, after the upload, so a finished upload can
// still be refused here.
TEST_F(UploadedAudioRoadTest, CreationRefusesAFullTranscriptionQueue)
{
    start({ { "max_uploaded_queue_size", 20 } });
    NotebookModel notebook = addNotebook();
    // Puts a source whose transcription is "loading" into the local store only. It goes under the
    // fixed nid 99, whatever notebook the new source is meant for, and it leaves no record on the
    // server.
    const auto pending = [&](qint64 id) {
        SourceModel source;
        source.id = id;
        source.nid = 99;
        source.type = QStringLiteral("uploaded_audio2");
        source.payload = SourceModel::Payload {};
        Transcribe transcribe;
        transcribe.stat = QStringLiteral("loading");
        source.payload->transcribe = transcribe;
        await(store->addToLocal(source));
    };
    // 19 waiting sources are one below the limit of 20, so the first creation still has to pass.
    for (qint64 id = 1; id <= 19; ++id)
        pending(id);

    // Filled in by hand the way the wizard leaves a source after its upload, with no id yet:
    // creation has to supply the id and the notebook.
    SourceModel uploaded;
    uploaded.type = QStringLiteral("uploaded_audio2");
    uploaded.title = QStringLiteral("Talk");
    uploaded.payload = SourceModel::Payload {};
    uploaded.payload->remote_url = server.baseUrl() + "/files/talk.m4a";
    uploaded.payload->public_url = uploaded.payload->remote_url;
    uploaded.payload->audio_status = 4;
    uploaded.payload->file_name = QStringLiteral("talk_abcd.m4a");
    uploaded.payload->is_live = false;

    const std::optional<SourceModel> created
        = drive(services.handleCreateSource(notebook, uploaded, false, std::make_shared<WCancelToken>()));
    ASSERT_TRUE(created && created->id);
    EXPECT_EQ(created->nid, notebook.id);
    EXPECT_TRUE(SourceJob::instance().hasTimer(SourceProvider::getKey(*created))) << "its job starts";

    // The twentieth waiting source fills the queue, so the same call that passed before is now
    // refused.
    pending(20);
    auto full
        = testsupport::watch(services.handleCreateSource(notebook, uploaded, false, std::make_shared<WCancelToken>()));
    ASSERT_TRUE(tickUntil([&] { return full->done; }));
    ASSERT_TRUE(full->error);
    EXPECT_EQ(full->error->type, "error");
    EXPECT_EQ(full->error->message, wTr(Msg::handlersNoteSourceTooMuchPendingTranscriptTask));
    // Only the first creation reached the server: the refusal comes before a record is written.
    EXPECT_EQ(server.records("zub_source").size(), 1u);
}
