// A recording made through the whole app against the stand-in server: the app is installed and
// started as the executable starts it, the home page opens the record page, Start creates the
// notebook and its recorded-audio source over the fake recorder host, Stop hands the recording to
// its transcription, and the notebook page that opens afterwards shows it. A live recording whose
// transcript is shared republishes it to the object store while it runs and once more at its end.
#include "chat/chat_install.h"
#include "data/catalog/app_message_keys.h"
#include "export/export_install.h"
#include "kit/async/spawn.h"
#include "kit/config/w_config_provider.h"
#include "kit/store/w_box_store.h"
#include "kit/store/w_disk_store.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_day_utils.h"
#include "kit/w_debounce_and_threshold_utils.h"
#include "kit/w_i18n.h"
#include "kit/w_interface_start.h"
#include "kit/w_keys.h"
#include "notebooks/content/dp_content.h"
#include "notebooks/content/dp_content_source_notes.h"
#include "notebooks/details/details_controller.h"
#include "notebooks/details/details_page.h"
#include "notebooks/notebooks_install.h"
#include "notebooks/store/notebook_provider.h"
#include "notes/create/note_create_utils.h"
#include "notes/notes_install.h"
#include "recording/pages/record_page.h"
#include "recording/phone/phone_call_page.h"
#include "recording/recognisers/recogniser_settings.h"
#include "recording/recording_install.h"
#include "recording/session/record_provider.h"
#include "shell/home/floating_btn.h"
#include "shell/home/home_creation.h"
#include "shell/home/home_page.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/services/services.h"
#include "shell/shell_install.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_start.h"
#include "sources/actions/live_transcript_publish.h"
#include "sources/files/source_files.h"
#include "sources/job/source_job.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/model/source_display_values.h"
#include "sources/sources_install.h"
#include "sources/store/source_provider.h"
#include "sources/wizard/source_utils_audio.h"
#include "stand_in_live_speech.h"
#include "stand_in_realtime.h"
#include "stand_in_server.h"
#include "support/app_install.h"
#include "support/app_start_reset.h"
#include "support/fake_audio_player.h"
#include "support/fake_host.h"
#include "support/fake_recorder_host.h"
#include "support/signed_in_user.h"
#include "support/task_outcome.h"
#include "support/wait.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"
#include "ui_kit/widgets/w_text.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

namespace {

using Json = nlohmann::ordered_json;
using testsupport::await;
using testsupport::waitUntil;

const char* const kLogin = "recording-e2e-login";
// The text of the stand-in's transcription job.
const QString kJobTranscript = QStringLiteral("Stand-in transcript of the recording.");

class RecordingEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        AppStart::resetForTests();
        Services::resetForTests();
        DetailsController::resetForTests();
        SourceJob::instance().resetForTests();
        SourceUtilsAudio::resetForTests();
        testsupport::prepareSignedInUser(server, QStringLiteral("recording_e2e"), { { "login_id", kLogin }, { "id", 7 } });
        testsupport::installApp(host, fakeHost);
        recorder = std::make_unique<testsupport::FakeRecorderHost>(fakeHost.hostSide());
        // No recogniser answers at these addresses.
        RecogniserSettings::setRealtimeHost(QStringLiteral("127.0.0.1:1"));
        RecogniserSettings::setTranscribeStreamingHost(QStringLiteral("127.0.0.1:1"));
    }

    void TearDown() override
    {
        if (RecordProvider* provider = RecordProvider::find())
            provider->destroy();
        WUiClock::instance().setManual(false);
        for (QWidget* child : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        recorder.reset();
        // Passes of the job and shares of the transcript are paced by key: the next test's
        // recording has the same id.
        WDebounceAndThresholdUtils::instance().removeThrottle(QStringLiteral("source_job_102"));
        WDebounceAndThresholdUtils::instance().removeThrottle(SourceTraits::getRealtimeTranscriptShareId(recording102()));
        RecogniserSettings::setRealtimeHost(std::nullopt);
        RecogniserSettings::setTranscribeStreamingHost(std::nullopt);
        SourceUtilsAudio::resetForTests();
        SourceJob::instance().resetForTests();
        NoteCreateUtils::resetForTests();
        DetailsController::resetForTests();
        WDayUtils::setClockForTesting({});
        testsupport::undoAppStart();
    }

    // The recording every test makes: the stand-in hands out the same ids to the same user.
    static SourceModel recording102()
    {
        SourceModel source;
        source.id = 102;
        source.uid = 7;
        return source;
    }

    HomePage* start()
    {
        await(AppStart::main(QPointer<QWidget>(&host)));
        root = host.findChild<AppRoot*>();
        if (!root || !waitUntil([&] { return root->findChild<HomePage*>() != nullptr; }))
            return nullptr;
        HomePage* home = root->findChild<HomePage*>();
        WUiClock::instance().setManual(true);
        return home;
    }

    void advance(qint64 ms)
    {
        WUiClock::instance().advance(ms);
        QApplication::processEvents();
    }

    // Moves the clock on in small steps until `done` holds.
    bool tickUntil(const std::function<bool()>& done)
    {
        return waitUntil([&] {
            if (!done())
                advance(20);
            return done();
        });
    }

    // The record button of the home page: the record page opens in setup.
    RecordPage* openRecordPage(HomePage* home)
    {
        spawn(home->creation()->handleCreateSource(QStringLiteral("audio2")), QStringLiteral("test.record"));
        RecordPage* page = nullptr;
        tickUntil([&] {
            page = root->findChild<RecordPage*>();
            return page && page->isVisible();
        });
        return page;
    }

    // Start on the page; true once the recorder records.
    bool startRecording(RecordPage* page)
    {
        auto flow = testsupport::watch(page->_handleStart());
        return tickUntil([&] { return flow->done; }) && !page->isSetup() && tickUntil([] {
            RecordProvider* provider = RecordProvider::find();
            return provider && provider->isRecord();
        });
    }

    // `seconds` of audio heard, then Stop on the page.
    bool stopAfter(RecordPage* page, double seconds)
    {
        recorder->emitPcmChunks(int(seconds * 48000 / testsupport::FakeRecorderHost::kChunkFrames));
        recorder->setDuration(seconds);
        auto flow = testsupport::watch(page->_handleTapDone());
        return tickUntil([&] { return flow->done && RecordProvider::find()->isStop(); });
    }

    std::optional<NotebookModel> onlyNotebook() const
    {
        const NotebookProvider* notebooks = NotebookProvider::find();
        if (!notebooks || notebooks->list().size() != 1)
            return std::nullopt;
        return notebooks->list().first();
    }

    QList<SourceModel> sourcesOf(const NotebookModel& notebook) const
    {
        const SourceProvider* sources = SourceProvider::find();
        return sources ? sources->getSourcesByNotebook(notebook) : QList<SourceModel> {};
    }

    DetailsPage* details() const { return root ? root->findChild<DetailsPage*>() : nullptr; }

    // The sources the notebook page shows, once it shows.
    QList<SourceModel> shownSources() const
    {
        DetailsPage* page = details();
        DpContentSourceNotes* view = page && page->content() ? page->content()->content() : nullptr;
        return view ? view->params().sources : QList<SourceModel> {};
    }

    // Every text the notebook page shows.
    QStringList pageTexts() const
    {
        QStringList texts;
        if (DetailsPage* page = details()) {
            for (const WText* text : page->findChildren<WText*>())
                if (text->isVisibleTo(page) && !text->text().isEmpty())
                    texts.append(text->text());
            for (const QLabel* label : page->findChildren<QLabel*>())
                if (label->isVisibleTo(page) && !label->text().isEmpty())
                    texts.append(label->text());
        }
        return texts;
    }

    // What an earlier server handed out, still stored by the app: notebook 101 with recording 102.
    // A stand-in started afresh hands these ids out again.
    void keepRecordsOfAnEarlierServer()
    {
        const Json notebook = { { "id", 101 }, { "uid", 7 }, { "title", "Earlier notebook" } };
        const Json source = { { "id", 102 }, { "uid", 7 }, { "nid", 101 }, { "type", "audio2" },
            { "title", "Earlier recording" },
            { "payload",
                { { "is_live", false }, { "is_sync", true }, { "file_name", "earlier.m4a" }, { "duration", 25 } } },
            { "audio_transcript", { { { "start", 0 }, { "content", "An earlier transcript." } } } } };
        WDiskStore<NotebookModel> notebooks(
            QStringLiteral("notebook"), [](const NotebookModel& n) { return n.toJson(); },
            [](const Json& j) { return NotebookModel::fromJson(j); },
            [](const NotebookModel& n) { return QString::number(n.id.value_or(0)); });
        await(notebooks.setList({ NotebookModel::fromJson(notebook) }));
        WDiskStore<SourceModel> sources(
            QStringLiteral("source"), [](const SourceModel& s) { return s.toJson(); },
            [](const Json& j) { return SourceModel::fromJson(j); },
            [](const SourceModel& s) { return QString::number(s.id.value_or(0)); });
        await(sources.setList({ SourceModel::fromJson(source) }));
    }

    testserver::StandInServer server;
    testsupport::FakeHost fakeHost;
    std::unique_ptr<testsupport::FakeRecorderHost> recorder;
    QWidget host;
    AppRoot* root = nullptr;
    sourcestest::FakeAudioPlayers audioPlayers;
};

} // namespace

TEST_F(RecordingEndToEndTest, ARecordingWithoutLiveTranscriptionIsOneSourceWhoseJobTranscriptShows)
{
    keepRecordsOfAnEarlierServer();
    HomePage* home = start();
    ASSERT_TRUE(home);
    RecordPage* page = openRecordPage(home);
    ASSERT_TRUE(page);
    page->_handleToggleLive();
    ASSERT_FALSE(page->isLive());
    ASSERT_TRUE(startRecording(page));
    ASSERT_TRUE(stopAfter(page, 3));

    // The notebook page opens on the new recording, the job's transcript replacing its progress.
    ASSERT_TRUE(tickUntil([&] { return details() && pageTexts().contains(kJobTranscript); }))
        << pageTexts().join(QStringLiteral(" | ")).toStdString();
    const std::optional<NotebookModel> notebook = onlyNotebook();
    ASSERT_TRUE(notebook);
    EXPECT_EQ(notebook->id, 101) << "the stand-in gave the earlier ids out again";
    ASSERT_EQ(shownSources().size(), 1);
    EXPECT_EQ(shownSources().first().id, 102);
    EXPECT_EQ(sourcesOf(*notebook).size(), 1);
    EXPECT_EQ(server.records(QStringLiteral("zub_source")).size(), 1u);
    EXPECT_FALSE(pageTexts().contains(QStringLiteral("An earlier transcript.")));
}

TEST_F(RecordingEndToEndTest, WithoutARecogniserTheLiveRecordingSaysSoKeepsItsAudioAndGoesToTheJob)
{
    HomePage* home = start();
    ASSERT_TRUE(home);
    RecordPage* page = openRecordPage(home);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->isLive()) << "live transcription is on by default";
    ASSERT_TRUE(startRecording(page));

    // Both roads fail at once: the page says so while the audio goes on.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return page->showsLiveUnavailable();
    }));
    EXPECT_TRUE(page->bodyTexts().contains(wTr(Msg::sheetRecordLiveTranscriptionUnavailable)));
    EXPECT_TRUE(RecordProvider::find()->isRecord());
    ASSERT_TRUE(stopAfter(page, 3));

    // One source, transcribed by the server job from the kept audio.
    ASSERT_TRUE(tickUntil([&] { return details() && pageTexts().contains(kJobTranscript); }))
        << pageTexts().join(QStringLiteral(" | ")).toStdString();
    const std::optional<NotebookModel> notebook = onlyNotebook();
    ASSERT_TRUE(notebook);
    const QList<SourceModel> sources = sourcesOf(*notebook);
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(shownSources().size(), 1);
    EXPECT_EQ(server.records(QStringLiteral("zub_source")).size(), 1u);
    const SourceModel& source = sources.first();
    EXPECT_TRUE(QFileInfo(SourceTraits::getLocalAudioPath(source)).size() > 0);
    EXPECT_FALSE(SourceTraits::isLiveTranscript(source));
    const testserver::LoggedRequest job = server.last(QStringLiteral("/rest/zub_transcribe"), QStringLiteral("POST"));
    EXPECT_EQ(job.json.value("sid", Json()), Json(*source.id));
    // Nothing waits for an upload that never comes: the chat opens.
    auto gate = testsupport::watch(details()->controller()->beforeChat());
    ASSERT_TRUE(tickUntil([&] { return gate->done; }));
    EXPECT_TRUE(gate->value.value_or(false));
}

namespace {

// The New button's sheet once the start has refreshed the account and the configuration from a
// stand-in that gives every account signing in `grants`.
class PhoneCallEntryEndToEndTest : public RecordingEndToEndTest {
protected:
    TDraggableMenuSheet* openNewSheet(testserver::StandInStore::Grants grants)
    {
        server.grant(grants);
        HomePage* home = start();
        if (!home || !home->floatingBtn())
            return nullptr;
        const bool refreshed = tickUntil([] {
            const WConfigProvider* config = WConfigProvider::find();
            const WUserProvider* users = WUserProvider::find();
            return config && config->fetched() && users && users->stat() == WStat::success;
        });
        if (!refreshed)
            return nullptr;
        QTest::mouseClick(home->floatingBtn()->item(QStringLiteral("add")), Qt::LeftButton);
        TDraggableMenuSheet* sheet = nullptr;
        tickUntil([&] {
            sheet = root->findChild<TDraggableMenuSheet*>();
            return sheet && sheet->isVisible();
        });
        return sheet;
    }

    static QStringList idsOf(const TDraggableMenuSheet& sheet)
    {
        QStringList ids;
        for (const WOptionItem& item : sheet.shownItems())
            ids.append(item.id);
        return ids;
    }
};

} // namespace

TEST_F(PhoneCallEntryEndToEndTest, AGrantedAccountSeesThePhoneCallRowWhichOpensThePhoneCallPage)
{
    TDraggableMenuSheet* sheet = openNewSheet({ .phoneCalls = true });
    ASSERT_NE(sheet, nullptr);
    const QStringList ids = idsOf(*sheet);
    ASSERT_EQ(ids.size(), 8) << ids.join(',').toStdString();
    EXPECT_EQ(ids.last(), QStringLiteral("phone"));
    EXPECT_EQ(sheet->shownItems().last().name, wTr(Msg::sheetFeaturePhone));

    TDraggableMenuRow* row = sheet->row(QStringLiteral("phone"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, row->height() / 2));
    EXPECT_TRUE(tickUntil([&] {
        const PhoneCallPage* page = root->findChild<PhoneCallPage*>();
        return page && page->isVisible();
    }));
}

TEST_F(PhoneCallEntryEndToEndTest, AnAccountWithoutTheGrantSeesTheSevenFixedRows)
{
    TDraggableMenuSheet* sheet = openNewSheet({});
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(idsOf(*sheet), QStringList({ "audio2", "pdf2", "text2", "youtube2", "image", "uploaded_audio2", "web" }));
}

namespace {

// A live recording heard by the stand-in realtime recogniser (one segment per second of audio),
// whose source's live transcript may be shared from the record page.
class LiveTranscriptShareEndToEndTest : public RecordingEndToEndTest {
protected:
    void SetUp() override
    {
        RecordingEndToEndTest::SetUp();
        ASSERT_TRUE(realtime.start(server));
        realtime.speech.secondsPerSegment = 1;
        RecogniserSettings::setRealtimeHost(QString());
    }

    // The live-transcript documents the stand-in received, oldest first, each checked to be
    // named after the recording's share id.
    std::vector<Json> published() const
    {
        std::vector<Json> documents;
        const QString name = SourceTraits::getRealtimeTranscriptShareId(recording102()) + QStringLiteral(".json");
        for (const testserver::LoggedRequest& request : server.requests(QStringLiteral("/rest/zub_gcp_upload"), QStringLiteral("POST"))) {
            const testserver::MultipartPart* prefix = request.part(QStringLiteral("prefix"));
            const testserver::MultipartPart* file = request.part(QStringLiteral("file"));
            if (!prefix || !file || QString::fromUtf8(prefix->data) != QLatin1String(kLiveTranscriptFolder))
                continue;
            EXPECT_EQ(file->fileName, name);
            documents.push_back(Json::parse(file->data.toStdString(), nullptr, false));
        }
        return documents;
    }

    // About a second of audio: the stand-in hears one more segment.
    void speakOneSegment()
    {
        const qsizetype heard = RecordProvider::find()->liveTranscript().transcripts().size();
        recorder->emitPcmChunks(24);
        ASSERT_TRUE(waitUntil([&] {
            const QList<AudioTranscript> segments = RecordProvider::find()->liveTranscript().transcripts();
            return segments.size() > heard && !segments.last().is_pending.value_or(false);
        }));
        QApplication::processEvents();
    }

    std::optional<SourceModel> storedRecording() const
    {
        const SourceProvider* sources = SourceProvider::find();
        if (!sources)
            return std::nullopt;
        for (const SourceModel& source : sources->list())
            if (source.id == 102)
                return source;
        return std::nullopt;
    }

    testserver::StandInRealtimePeer realtime;
};

} // namespace

// What a user met: the link to a live transcript shared while recording showed nothing new
// until the recording had been stopped, and never showed that it had ended.
TEST_F(LiveTranscriptShareEndToEndTest, ASharedLiveTranscriptIsRepublishedWhileRecordingAndOnceMoreAtTheEnd)
{
    HomePage* home = start();
    ASSERT_TRUE(home);
    RecordPage* page = openRecordPage(home);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->isLive());
    ASSERT_TRUE(startRecording(page));
    ASSERT_TRUE(tickUntil([] { return RecordProvider::find()->hasTranscribeSink(); }));
    // The share sheet shares a transcript from its first opening.
    page->_handleTapShare();
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<SourceModel> stored = storedRecording();
        return stored && SourceTraits::isLiveTranscriptSharable(*stored);
    }));
    const QString shareId = SourceTraits::getRealtimeTranscriptShareId(*storedRecording());
    ASSERT_EQ(shareId, SourceTraits::getRealtimeTranscriptShareId(recording102()));

    // The first words heard go out at once; what follows within five seconds waits.
    speakOneSegment();
    ASSERT_TRUE(waitUntil([&] { return published().size() == 1; }));
    EXPECT_EQ(published()[0]["isFinal"], false);
    EXPECT_GE(published()[0]["totalRecords"], 1);
    EXPECT_TRUE(WDebounceAndThresholdUtils::instance().isThrottling(shareId)) << "paced by the share id";
    speakOneSegment();
    advance(4900);
    speakOneSegment();
    EXPECT_EQ(published().size(), 1u);
    advance(100);
    speakOneSegment();
    ASSERT_TRUE(waitUntil([&] { return published().size() == 2; }));
    EXPECT_EQ(published()[1]["isFinal"], false);
    EXPECT_GT(published()[1]["totalRecords"], published()[0]["totalRecords"]);

    // The stop publishes the stored transcript once more, as final, after any running upload.
    ASSERT_TRUE(stopAfter(page, 3));
    ASSERT_TRUE(tickUntil([&] { return !published().empty() && published().back()["isFinal"] == true; }));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const std::vector<Json> documents = published();
    for (std::size_t i = 0; i + 1 < documents.size(); ++i)
        EXPECT_EQ(documents[i]["isFinal"], false) << i;
    const std::optional<SourceModel> stored = storedRecording();
    ASSERT_TRUE(stored);
    EXPECT_EQ(documents.back()["totalRecords"], NoteSourceModelExtension::lazyAudioTranscripts(*stored).size());
    EXPECT_FALSE(WDebounceAndThresholdUtils::instance().isThrottling(shareId));
    EXPECT_TRUE(server.object(QStringLiteral("%1/%2.json").arg(kLiveTranscriptFolder, shareId)));
}

TEST_F(LiveTranscriptShareEndToEndTest, ALiveTranscriptNotSharedIsNeverPublished)
{
    HomePage* home = start();
    ASSERT_TRUE(home);
    RecordPage* page = openRecordPage(home);
    ASSERT_TRUE(page);
    ASSERT_TRUE(startRecording(page));
    ASSERT_TRUE(tickUntil([] { return RecordProvider::find()->hasTranscribeSink(); }));
    speakOneSegment();
    advance(5000);
    speakOneSegment();
    ASSERT_TRUE(stopAfter(page, 3));

    // Kept as a live transcript: its audio goes up once the transcript is stored.
    ASSERT_TRUE(tickUntil([&] {
        const std::optional<SourceModel> stored = storedRecording();
        return stored && SourceTraits::isSync(*stored) && server.count(QStringLiteral("/rest/zub_gcp_upload")) > 0;
    }));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(SourceTraits::isLiveTranscript(*storedRecording()));
    EXPECT_FALSE(SourceTraits::isLiveTranscriptSharable(*storedRecording()));
    EXPECT_TRUE(published().empty());
}
