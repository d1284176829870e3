// Editing, sharing, copying and re-transcribing a source's content against the stand-in server,
// with the share sheet's fake and real media made with ffmpeg.
#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "wizard_fixture.h"

#include "data/extensions/source_model_extension.h"
#include "export/export_install.h"
#include "kit/net/common_apis.h"
#include "kit/ui/w_share_utils.h"
#include "platform/fake/w_fake_platform.h"
#include "recording/media/audio_utils.h"
#include "recording/media/w_ffmpeg_runner.h"
#include "recording/session/record_provider.h"
#include "sources/actions/source_content_actions.h"
#include "sources/actions/source_content_flows.h"
#include "sources/files/source_files.h"
#include "sources/job/source_job.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_export_texts.h"
#include "support/snapshot.h"
#include "ui_kit/sheets/text_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <nlohmann/json.hpp>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>

#include <algorithm>

using namespace sourcestest;
using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

// The id is part of the request path that puts() and lastPut() look for and the key that local()
// reads. Tests that need a second source use kContentSid + 1, so that it cannot be mistaken for
// the stored one.
constexpr qint64 kContentSid = 812;
constexpr qint64 kContentNid = 9;

class SourceContentActionsTest : public WizardFixture {
protected:
    // The base fixture comes up first. The share utilities and common APIs are process-wide, so
    // they are reset before each test to drop what an earlier test left in them.
    void SetUp() override
    {
        WizardFixture::SetUp();
        CommonApis::resetForTests();
        WShareUtils::instance().resetForTesting();
        sheet = std::make_shared<WFakeShareSheet>();
        WPlatformServices::setShareSheet(sheet);
    }
    // Undoes SetUp in reverse: the fake sheet is uninstalled and the shared singletons are reset
    // while the base fixture is still standing.
    void TearDown() override
    {
        WPlatformServices::setShareSheet(nullptr);
        WShareUtils::instance().resetForTesting();
        CommonApis::resetForTests();
        WizardFixture::TearDown();
    }

    // Registers the source on the server before storing it locally, so both sides know the same
    // record when a flow runs. The result is the provider's version, which tests compare with
    // local() later.
    SourceModel add(SourceModel source)
    {
        server.addRecord(QStringLiteral("zub_source"), toRequest(source));
        return await(provider->addToLocal(source));
    }
    // Dereferences the lookup without a check, so a source with kContentSid must have been added
    // first. It returns a copy, so every call shows the store as it is at that moment.
    SourceModel local() const { return *provider->getItemByKey(QString::number(kContentSid)); }
    QString objectUrl(const QString& key) const { return server.uploadUrlBase() + key; }

    // Leaves the payload unset. A test that needs payload fields must assign an empty Payload
    // before writing through it.
    static SourceModel ofType(const QString& type)
    {
        SourceModel source;
        source.id = kContentSid;
        source.nid = kContentNid;
        source.type = type;
        return source;
    }
    static NotebookModel notebook(std::optional<QString> title)
    {
        NotebookModel made;
        made.id = kContentNid;
        made.title = std::move(title);
        return made;
    }

    // Counts over the whole test, not since the last check, so an expected value must include each
    // earlier PUT for this source.
    int puts() const
    {
        return server.count(QStringLiteral("/rest/zub_source/%1").arg(kContentSid), QStringLiteral("PUT"));
    }
    Json lastPut() const
    {
        return server.last(QStringLiteral("/rest/zub_source/%1").arg(kContentSid), QStringLiteral("PUT")).json;
    }

    // Opens the edit sheet of `source`; the flow's outcome ends when the sheet closes.
    std::shared_ptr<testsupport::TaskOutcome<void>> openEditor(const SourceModel& source)
    {
        // watch() lets the flow run on while the test works the sheet; waiting for its end here
        // would block, because the flow ends only when the sheet closes.
        auto outcome = watch(SourceContentFlows::editSourceContent(page, source));
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(waitForTop([this] { return top<TextSheet>() != nullptr; }));
        return outcome;
    }
    // Replaces the whole text and submits it through the sheet itself, so trimming and the empty
    // check apply. A failed assertion leaves just this helper; the test body goes on.
    void enter(const QString& text)
    {
        TextSheet* editor = top<TextSheet>();
        ASSERT_NE(editor, nullptr);
        editor->editor()->setPlainText(text);
        editor->submit();
    }
    // Lets the server answer and the clock run until `done` holds.
    static bool ticking(const std::function<bool()>& done)
    {
        return testsupport::waitUntil([&] {
            // The condition is tested before the clock moves, so time stops advancing as soon as
            // it holds. Each pass adds 16 ms, and only while a timer is pending.
            if (!done() && WUiClock::instance().pendingCount() > 0)
                WUiClock::instance().advance(16);
            return done();
        });
    }

    // Answers the held share sheet; the shared file stays until `lifeMs` have passed.
    void closeSheetAndExpectRemovedAfter(
        const QString& shared, int lifeMs, const std::shared_ptr<testsupport::TaskOutcome<void>>& sharing)
    {
        sheet->release();
        // The removal timer starts only after the flow has resumed from the closed sheet.
        // Advancing the clock before a timer is pending would not count towards the file's life.
        ASSERT_TRUE(testsupport::waitUntil([&] { return WUiClock::instance().pendingCount() > 0; }));
        // Stops one millisecond short of the limit to prove the file is still there. For a life of
        // 4000 ms that is 3999 ms; the next 16 ms step in ticking() then passes the limit and the
        // flow can finish.
        WUiClock::instance().advance(lifeMs - 1);
        EXPECT_TRUE(QFileInfo::exists(shared));
        ASSERT_TRUE(ticking([&] { return sharing->done; }));
        EXPECT_FALSE(QFileInfo::exists(shared));
    }

    // A source of `type` whose text is also stored as the object "source/<type>/old.txt".
    SourceModel storedText(const QString& type, const QString& text)
    {
        const QString key = QStringLiteral("source/%1/old.txt").arg(type);
        server.putObject(key, text.toUtf8());
        SourceModel source = ofType(type);
        source.content = text;
        // The payload is optional and has to exist before its url can be set. The url marks the
        // text as stored in a file, which makes an edit upload a new object instead of sending the
        // content.
        source.payload = SourceModel::Payload {};
        source.payload->url = objectUrl(key);
        return add(source);
    }

    // An audio source whose only audio is the object at `key`.
    SourceModel remoteAudio(const QString& key)
    {
        // Both addresses name the same object, so the result does not depend on which one the flow
        // prefers. The source is not added to any store; a test that needs it there calls add().
        // The last part of the key becomes the name of the downloaded file.
        SourceModel source = ofType(QStringLiteral("uploaded_audio2"));
        source.payload = SourceModel::Payload {};
        source.payload->remote_url = objectUrl(key);
        source.payload->public_url = objectUrl(key);
        return source;
    }

    // Shared with WPlatformServices. Tests read its requests, and set hold to keep the sheet open
    // until release().
    std::shared_ptr<WFakeShareSheet> sheet;
};

// A theme store that remembers nothing: it reports no saved value and drops what is written, so
// the dark mode used for a snapshot leaves no trace in stored settings.
class ContentSnapshotStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

TEST_F(SourceContentActionsTest, EditSheetInLightAndDark)
{
    SourceModel source = ofType(QStringLiteral("text2"));
    source.content = QStringLiteral("Minutes of the planning meeting.\n\nActions: send the draft, book the room.");
    for (const bool dark : { false, true }) {
        // Lives for one pass of the outer loop and is created before the window opens, so the
        // window and sheet are built in the mode being captured.
        std::unique_ptr<WThemeModeSwitcher> switcher;
        if (dark)
            switcher = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<ContentSnapshotStore>());
        for (const bool emptied : { false, true }) {
            // A fresh window for each of the four pictures, so the refused-entry state of one does
            // not show up in the next.
            openWindow();
            auto* label = new WText("Notebook", { .style = myTextTheme().headingLarge });
            label->setParent(page);
            label->move(40, 40);
            label->show();
            auto editing = openEditor(source);
            // Submitting an empty text is refused and leaves the sheet open, which is the state
            // the "_required" pictures capture.
            if (emptied)
                enter(QString());
            // Several rounds, because handling one batch of events can queue further layout and
            // paint work that should be done before the picture is taken.
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            const QImage image = testsupport::writeSnapshot(root.get(),
                QStringLiteral("sources_edit_sheet%1_%2").arg(emptied ? "_required" : "", dark ? "dark" : "light"));
            EXPECT_FALSE(image.isNull());
            // The overlay goes first, then the sheet is closed without a submit. That ends the
            // flow, which must settle before the next window opens.
            WLoadingUtils::dismiss();
            WNavigatorUtils::safePop(top<TextSheet>());
            ASSERT_TRUE(settled(editing));
        }
    }
}

TEST_F(SourceContentActionsTest, EditingOnlyOpensForEditableTexts)
{
    // The type alone does not decide: a pdf2 source with a remote file is refused here, while the
    // pdf2 source with stored text in the failed-upload test can be edited.
    SourceModel pdfFile = ofType(QStringLiteral("pdf2"));
    pdfFile.payload = SourceModel::Payload {};
    pdfFile.payload->remote_url = QStringLiteral("https://h/doc.pdf");
    // A plain text is otherwise editable, so is_local is what rules this one out.
    SourceModel localText = ofType(QStringLiteral("text"));
    localText.is_local = true;
    for (const SourceModel& source :
        { ofType(QStringLiteral("image")), ofType(QStringLiteral("uploaded_audio2")), pdfFile, localText }) {
        await(SourceContentFlows::editSourceContent(page, source));
        // One route is the page itself, so no sheet was pushed. The await above would also not
        // return by itself if a sheet were waiting for input.
        EXPECT_EQ(routeCount(), 1) << source.type->toStdString();
    }
}

TEST_F(SourceContentActionsTest, EditingAPlainTextSendsOnlyAChangedText)
{
    SourceModel source = ofType(QStringLiteral("text"));
    source.content = QStringLiteral("First draft\n");
    add(source);

    // Unchanged (the sheet trims the entry): closes without a request.
    auto unchanged = openEditor(source);
    EXPECT_EQ(top<TextSheet>()->editor()->toPlainText(), QStringLiteral("First draft\n"));
    // The counter includes the line break: "First draft" has 11 characters and the newline makes
    // 12.
    EXPECT_EQ(top<TextSheet>()->counter()->text(), QStringLiteral("12 / 100000"));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        QWidget* editor = top<TextSheet>()->editor();
        // Asks the window for its focus widget instead of calling hasFocus(), which would also
        // require the window to be the active one.
        return editor->window()->focusWidget() == editor;
    })) << "the field takes the focus once the sheet shows";
    enter(QStringLiteral("First draft"));
    ASSERT_TRUE(settled(unchanged));
    EXPECT_EQ(routeCount(), 1);

    // Empty: refused with a toast, the sheet stays.
    auto edited = openEditor(source);
    // Three spaces count as empty because the entry is trimmed before it is checked.
    enter(QStringLiteral("   "));
    EXPECT_TRUE(toastShown(wTr(Msg::commonTextIsRequired)));
    EXPECT_NE(top<TextSheet>(), nullptr);
    EXPECT_FALSE(edited->done);

    enter(QStringLiteral("Second draft"));
    ASSERT_TRUE(settled(edited));
    EXPECT_EQ(routeCount(), 1);
    EXPECT_EQ(local().content, QStringLiteral("Second draft"));
    // The flow can end before the request arrives, hence the wait. As puts() counts from the start
    // of the test, exactly one also proves that the unchanged and the empty entry sent nothing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return puts() == 1; }));
    EXPECT_EQ(lastPut()["content"], "Second draft");
    EXPECT_EQ(lastPut()["action_type"], "edit");
    EXPECT_FALSE(WLoadingOverlay::instance().currentRequest());
}

TEST_F(SourceContentActionsTest, EditingAStoredTextReplacesItsFileOnlyAfterTheNewOneIsStored)
{
    const SourceModel source = storedText(QStringLiteral("text2"), QStringLiteral("Old text"));

    auto edited = openEditor(source);
    enter(QStringLiteral("New text"));
    ASSERT_TRUE(settled(edited));
    const QString newUrl = local().payload->url.value_or(QString());
    ASSERT_TRUE(newUrl.startsWith(server.uploadUrlBase()));
    // Cutting the base off the address gives the object key, the reverse of objectUrl().
    EXPECT_EQ(server.object(newUrl.mid(server.uploadUrlBase().size())), QByteArray("New text"));
    EXPECT_EQ(local().content, QStringLiteral("New text"));
    // The old file is deleted in the background after the sheet has closed, so its absence has to
    // be waited for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server.object(QStringLiteral("source/text2/old.txt")); }));

    // Upload, then the server's new address, then the old file's deletion.
    const QList<testserver::LoggedRequest> log = server.requests();
    // Finds the first request with this path and method, or the end of the log. Positions in the
    // log can then be compared to check the order in time.
    const auto at = [&](const QString& path, const QString& method) {
        return std::find_if(log.begin(), log.end(),
            [&](const testserver::LoggedRequest& r) { return r.path == path && r.method == method; });
    };
    const auto upload = at(QStringLiteral("/rest/zub_gcp_upload"), QStringLiteral("POST"));
    const auto put = at(QStringLiteral("/rest/zub_source/%1").arg(kContentSid), QStringLiteral("PUT"));
    const auto removal = at(QStringLiteral("/rest/gcp_file"), QStringLiteral("DELETE"));
    // Once the removal is known to exist, the two comparisons below also prove that the upload and
    // the PUT were found, because a missing one would sit at the end, behind the removal.
    ASSERT_NE(removal, log.end());
    EXPECT_LT(upload, put);
    EXPECT_LT(put, removal);
    EXPECT_EQ(put->json["action_type"], "edit");
    EXPECT_EQ(put->json["payload"]["url"], newUrl.toStdString());
    // For a stored text the server receives just the new address; the words themselves travel in
    // the upload. A plain text is the opposite case and sends content.
    EXPECT_FALSE(put->json.contains("content"));
}

TEST_F(SourceContentActionsTest, AFailedUploadOfAStoredTextKeepsTheSheetAndTheSource)
{
    const SourceModel source = storedText(QStringLiteral("pdf2"), QStringLiteral("Old"));
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_gcp_upload"), testserver::Scripted::http(500));

    auto edited = openEditor(source);
    enter(QStringLiteral("Changed"));
    ASSERT_TRUE(ticking([] { return toastShown(wTr(Msg::messageTmpError)); }));
    EXPECT_NE(top<TextSheet>(), nullptr);
    EXPECT_FALSE(edited->done);
    // Compares the whole source, not just the text, so a half-applied change such as a new address
    // would show.
    EXPECT_EQ(local(), source);
    EXPECT_EQ(puts(), 0);
    // Deleting the old file before the new one is stored would lose the text, so a failed upload
    // must not lead to any delete request.
    EXPECT_EQ(server.count(QStringLiteral("/rest/gcp_file")), 0);
    EXPECT_EQ(server.object(QStringLiteral("source/pdf2/old.txt")), QByteArray("Old"));

    // The sheet takes another try once the store answers again.
    server.clearScripts();
    // The same words as in the failed try: they must still count as a change, which they would not
    // if the failure had altered the source.
    enter(QStringLiteral("Changed"));
    ASSERT_TRUE(settled(edited));
    EXPECT_EQ(local().content, QStringLiteral("Changed"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server.object(QStringLiteral("source/pdf2/old.txt")); }));
}

TEST_F(SourceContentActionsTest, ClosingTheSheetWhileItsTextIsStoredIsSafe)
{
    const SourceModel source = storedText(QStringLiteral("text2"), QStringLiteral("Old"));
    // The upload reaches the server but stays unanswered until releaseHeld(), which leaves time to
    // close the sheet in between.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_gcp_upload"), testserver::Scripted::hold());

    auto edited = openEditor(source);
    enter(QStringLiteral("Kept anyway"));
    // Closing any earlier could happen before the upload has begun and would test a different
    // case.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.count(QStringLiteral("/rest/zub_gcp_upload")) == 1; }));
    WLoadingUtils::dismiss();
    WNavigatorUtils::safePop(top<TextSheet>());
    // The flow ends with its sheet, although the upload is still waiting for an answer.
    ASSERT_TRUE(settled(edited));
    server.releaseHeld();
    // The save carries on without the sheet: once the upload is answered, the new text is stored
    // locally and the old file is removed.
    ASSERT_TRUE(ticking([&] { return local().content == QStringLiteral("Kept anyway"); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server.object(QStringLiteral("source/text2/old.txt")); }));
    // The late finish must not close a route a second time, as that would pop the page beneath the
    // sheet.
    EXPECT_EQ(routeCount(), 1);
}

TEST_F(SourceContentActionsTest, MissingAudioEndsWithAToast)
{
    // The source has neither a payload nor a local recording, so there is nothing to share or
    // download.
    drive(SourceContentFlows::shareSourceAudio(ofType(QStringLiteral("uploaded_audio2"))));
    EXPECT_TRUE(toastShown(wTr(Msg::detailsAudioFileIsMissing)));
    EXPECT_TRUE(sheet->requests.empty());
}

TEST_F(SourceContentActionsTest, RemoteAudioIsDownloadedOnceAndTheFolderKeepsOnlyTheLatest)
{
    server.putObject(QStringLiteral("source/uploaded_audio2/first.m4a"), "first audio");
    server.putObject(QStringLiteral("source/uploaded_audio2/second.m4a"), "second audio");
    const QString folder = SourceContentFlows::downloadFolder();
    const SourceModel first = remoteAudio(QStringLiteral("source/uploaded_audio2/first.m4a"));

    // The second round shares the file that the first one downloaded. The request count after the
    // loop stays at one.
    for (int round = 0; round < 2; ++round) {
        drive(SourceContentFlows::shareSourceAudio(first));
        ASSERT_EQ(sheet->requests.size(), size_t(round + 1));
        EXPECT_EQ(sheet->requests.back().files, QStringList { QDir(folder).filePath(QStringLiteral("first.m4a")) });
        // The subject is a fixed name with the right extension, independent of the downloaded
        // file's own name.
        EXPECT_EQ(sheet->requests.back().subject, QStringLiteral("audio.m4a"));
    }
    EXPECT_EQ(server.count(QStringLiteral("/files/source/uploaded_audio2/first.m4a")), 1);

    drive(SourceContentFlows::shareSourceAudio(remoteAudio(QStringLiteral("source/uploaded_audio2/second.m4a"))));
    // Downloading the second audio has removed the first, so the folder does not grow with each
    // share.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList { QStringLiteral("second.m4a") });
    EXPECT_EQ(sheet->requests.back().files, QStringList { QDir(folder).filePath(QStringLiteral("second.m4a")) });

    // A failed download is a toast, and nothing is shared.
    server.script(QStringLiteral("GET"), QStringLiteral("/files/source/uploaded_audio2/third.m4a"),
        testserver::Scripted::http(500));
    drive(SourceContentFlows::shareSourceAudio(remoteAudio(QStringLiteral("source/uploaded_audio2/third.m4a"))));
    EXPECT_TRUE(toastShown(wTr(Msg::messageTmpError)));
    // Two rounds of the first audio and one of the second; the failed download adds no request.
    EXPECT_EQ(sheet->requests.size(), 3u);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("third.m4a"))));
}

TEST_F(SourceContentActionsTest, WavAudioIsSharedAsAConvertedM4aElseAsItIs)
{
    SourceModel source = ofType(QStringLiteral("uploaded_audio2"));
    source.payload = SourceModel::Payload {};
    source.payload->file_name = QStringLiteral("rec.wav");
    // The path is derived from the source, so file_name has to be set before this call. A real
    // tone is then written there for ffmpeg to convert.
    const QString wav = getLocalAudioPath(source);
    ASSERT_TRUE(sine(wav, 0.5));

    // Converted: the temporary M4A is shared and removed 4 s later.
    sheet->hold = true;
    auto sharing = watch(SourceContentFlows::shareSourceAudio(source));
    ASSERT_TRUE(ticking([&] { return !sheet->requests.empty(); }));
    const QString shared = sheet->requests.back().files.value(0);
    EXPECT_EQ(sheet->requests.back().subject, QStringLiteral("audio.m4a"));
    EXPECT_TRUE(shared.startsWith(temporary()));
    EXPECT_TRUE(await(AudioUtils::instance().isAudioFileOk(shared)));
    // The file's life is counted from the closing of the sheet, not from the start of sharing, so
    // a receiver can still read it for a while.
    closeSheetAndExpectRemovedAfter(shared, SourceContentFlows::kConvertedAudioLifeMs, sharing);
    // Just the converted copy is temporary; the user's own recording must survive.
    EXPECT_TRUE(QFileInfo::exists(wav));

    // A conversion that fails: the WAV itself, named for what it is.
    sheet->hold = false;
    // This program always exits with a failure, so the conversion fails without needing a damaged
    // recording.
    WFfmpegRunner::instance().setPrograms(QStringLiteral("/bin/false"), {});
    drive(SourceContentFlows::shareSourceAudio(source));
    ASSERT_EQ(sheet->requests.size(), 2u);
    EXPECT_EQ(sheet->requests.back().files, QStringList { wav });
    EXPECT_EQ(sheet->requests.back().subject, QStringLiteral("audio.wav"));
    // Neither the earlier converted file nor a partial one from the failed run may remain.
    EXPECT_TRUE(QDir(temporary()).entryList({ QStringLiteral("*.m4a") }).isEmpty());
}

TEST_F(SourceContentActionsTest, ImagesShareTheirRemoteCopyWhenTheLocalOneIsGone)
{
    QFile jpeg(makeImage(QStringLiteral("a.jpeg"), 32, 24));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    server.putObject(QStringLiteral("source/image/a.jpeg"), jpeg.readAll());
    SourceModel source = ofType(QStringLiteral("image"));
    SourceImage image;
    image.url = objectUrl(QStringLiteral("source/image/a.jpeg"));
    // Names a local file that does not exist, which forces the flow to use the remote address.
    image.local = QStringLiteral("gone.jpeg");
    setLazySourceImages(source, QList<SourceImage> { image });

    drive(SourceContentFlows::shareSourceContent(page, source, notebook(QStringLiteral("Trip")), false, true));
    ASSERT_EQ(sheet->requests.size(), 1u);
    EXPECT_EQ(sheet->requests.back().subject, QStringLiteral("Trip"));
    ASSERT_EQ(sheet->requests.back().files.size(), 1);
    EXPECT_EQ(server.count(QStringLiteral("/files/source/image/a.jpeg")), 1);

    // Nothing to fetch: the error's text, for 5 s.
    server.script(QStringLiteral("GET"), QStringLiteral("/files/source/image/a.jpeg"), testserver::Scripted::http(404));
    drive(SourceContentFlows::shareSourceContent(page, source, notebook(QStringLiteral("Trip")), false, true));
    EXPECT_TRUE(toastShown(wTr(Msg::commonNothingToShare)));
    // The toast is still the current request at this point, so its duration can be read from the
    // overlay.
    EXPECT_EQ(WLoadingOverlay::instance().currentRequest()->durationMs, SourceContentFlows::kImageShareErrorMs);
    EXPECT_EQ(sheet->requests.size(), 1u);
}

TEST_F(SourceContentActionsTest, TextIsSharedFromTheNewestCopyUnderATitle)
{
    SourceModel stored = ofType(QStringLiteral("text"));
    stored.content = QStringLiteral("Newest words");
    add(stored);
    // Same id but older words, as a page might still hold. The flow has to look the source up
    // again by id to share the newest text.
    SourceModel stale = stored;
    stale.content = QStringLiteral("Stale words");

    struct Case {
        std::optional<QString> sourceTitle;
        std::optional<QString> notebookTitle;
        QString subject;
    };
    // The source's own title wins, then the notebook's, then the "untitled" text.
    for (const Case& c : { Case { QStringLiteral("Memo"), QStringLiteral("Book"), QStringLiteral("Memo") },
             Case { std::nullopt, QStringLiteral("Book"), QStringLiteral("Book") },
             Case { std::nullopt, std::nullopt, wTr(Msg::commonUntitled) } }) {
        SourceModel titled = stored;
        titled.title = c.sourceTitle;
        // Writes the title to the local store only. The stale copy passed to the flow has no
        // title, so "Memo" can come from nowhere but the stored source. A nullopt title clears the
        // one from the previous case.
        await(provider->updateLocal(titled));
        drive(SourceContentFlows::shareSourceContent(page, stale, notebook(c.notebookTitle), true, false));
        EXPECT_EQ(sheet->requests.back().text, QStringLiteral("Newest words"));
        EXPECT_EQ(sheet->requests.back().subject, c.subject);
    }

    // No text and no header: nothing to share.
    SourceModel empty = ofType(QStringLiteral("text"));
    // With the stored id, the lookup would find "Newest words" and there would be something to
    // share.
    empty.id = kContentSid + 1;
    drive(SourceContentFlows::shareSourceContent(page, empty, notebook(std::nullopt), true, false));
    EXPECT_TRUE(toastShown(wTr(Msg::commonNothingToShare)));
    EXPECT_EQ(sheet->requests.size(), 3u);
}

TEST_F(SourceContentActionsTest, APdfFileIsDownloadedSharedAndRemovedTwoSecondsLater)
{
    const QString doc = makePdf(QStringLiteral("doc.pdf"), { QStringLiteral("report") });
    QFile file(doc);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    server.putObject(QStringLiteral("source/pdf2/doc.pdf"), file.readAll());
    SourceModel source = ofType(QStringLiteral("pdf2"));
    source.title = QStringLiteral("Q3: report");
    source.payload = SourceModel::Payload {};
    source.payload->remote_url = objectUrl(QStringLiteral("source/pdf2/doc.pdf"));

    sheet->hold = true;
    auto sharing = watch(SourceContentFlows::shareSourceContent(page, source, notebook(std::nullopt), false, true));
    ASSERT_TRUE(ticking([&] { return !sheet->requests.empty(); }));
    // The title contains a colon, so the expected name goes through the same normalization as a
    // file name must. The shared file and the subject both use the result.
    const QString name = WPathUtils::normalizeFileName(QStringLiteral("Q3: report.pdf"));
    const QString shared = QDir(temporary()).filePath(name);
    EXPECT_EQ(sheet->requests.back().files, QStringList { shared });
    EXPECT_EQ(sheet->requests.back().subject, name);
    EXPECT_TRUE(QFileInfo(shared).size() > 0);
    closeSheetAndExpectRemovedAfter(shared, SourceContentFlows::kSharedPdfLifeMs, sharing);
}

TEST_F(SourceContentActionsTest, CopyingPutsTextAndHtmlOnTheClipboard)
{
    exporting::install();
    SourceModel video = ofType(QStringLiteral("youtube2"));
    video.payload = SourceModel::Payload {};
    video.payload->url = QStringLiteral("https://www.youtube.com/watch?v=abc");
    // The start times are 0 and 65 seconds, chosen so that one passes a minute. The first text has
    // a line break to show how it is joined in HTML.
    setLazyAudioTranscripts(video, { segment(0, std::nullopt, "Hello\nthere"), segment(65, std::nullopt, "Bye") });
    add(video);

    drive(SourceContentFlows::copySourceContent(page, video, true, false));
    // The clipboard owns this object and replaces it on the next copy, so it is fetched anew after
    // the second copy below.
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->text(), getContentToCopy(video, std::nullopt, true, false));
    ASSERT_TRUE(copied->hasHtml());
    // The segment at 65 seconds links to t=65 and is labelled 01:05, one minute and five seconds.
    // The ampersand in the address appears escaped because it stands inside HTML.
    EXPECT_TRUE(copied->html().contains(QStringLiteral("https://www.youtube.com/watch?v=abc&amp;t=65")))
        << copied->html().toStdString();
    EXPECT_TRUE(copied->html().contains(QStringLiteral(">01:05</a>: Bye")));
    // The line break inside the segment has become a space.
    EXPECT_TRUE(copied->html().contains(QStringLiteral("Hello there")));
    EXPECT_TRUE(toastShown(wTr(Msg::commonContentCopiedToClipboard)));

    // Without time stamps: bare paragraphs, no links and no header.
    const QString bare = await(getContentToCopyHtml(video, false)).value_or(QString());
    EXPECT_FALSE(bare.contains(QStringLiteral("<a ")));
    EXPECT_TRUE(bare.contains(QStringLiteral("Hello there")));

    // Recorded audio has no HTML form.
    SourceModel recording = ofType(QStringLiteral("audio2"));
    setLazyAudioTranscripts(recording, { segment(0, std::nullopt, "Spoken") });
    // A different id keeps the flow from finding the stored video in place of this recording.
    recording.id = kContentSid + 1;
    EXPECT_EQ(await(getContentToCopyHtml(recording, true)), std::nullopt);
    drive(SourceContentFlows::copySourceContent(page, recording, false, false));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->text(), QStringLiteral("Spoken"));
    // Also shows that the HTML of the earlier copy does not linger beside the new text.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());
}

TEST_F(SourceContentActionsTest, TheDefaultActionsRunTheFlows)
{
    SourceModel source = ofType(QStringLiteral("text"));
    source.content = QStringLiteral("Shared through the seam");
    add(source);
    SourceUtils::handleShareSourceContent(page, source, notebook(QStringLiteral("Book")), false, false);
    // The handler is not awaited, so the test waits for the share sheet to receive the request.
    ASSERT_TRUE(ticking([&] { return !sheet->requests.empty(); }));
    EXPECT_EQ(sheet->requests.back().text, QStringLiteral("Shared through the seam"));
}

TEST_F(SourceContentActionsTest, ReTranscribingPostsTheJobAgainAndNeverFails)
{
    // The job object is shared by the whole process, so it is reset both before and after this
    // test.
    SourceJob::instance().resetForTests();
    RecordProvider recorder;
    WKeys::instance().mount(&recorder);
    SourceModel source = remoteAudio(QStringLiteral("source/uploaded_audio2/a.m4a"));
    Transcribe done;
    // Starts from a finished transcription, so the later "loading" state can come only from the
    // new job.
    done.stat = QStringLiteral("success");
    done.job_name = QStringLiteral("old-job");
    source.payload->transcribe = done;
    add(source);

    drive(SourceUtils::handleReTranscribe(source));
    EXPECT_EQ(server.count(QStringLiteral("/rest/zub_transcribe"), QStringLiteral("POST")), 1);
    EXPECT_EQ(local().payload->transcribe->stat, QStringLiteral("loading"));

    // No job for a local source; a failing server is swallowed.
    SourceModel localOnly = source;
    localOnly.is_local = true;
    drive(SourceUtils::handleReTranscribe(localOnly));
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_transcribe"), testserver::Scripted::http(500));
    // Passes the current local copy, which the first run has already changed to "loading", rather
    // than the original source.
    EXPECT_NO_THROW(drive(SourceUtils::handleReTranscribe(local())));
    SourceJob::instance().resetForTests();
}

} // namespace
