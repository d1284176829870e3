// The notebook page through the app's root against the stand-in server: the whole app is
// installed and started as the executable starts it, the home page opens notebook 101 and the
// page works its follow-up and quick actions.
#include "chat/chat_install.h"
#include "data/db/w_db_extension.h"
#include "data/extensions/note_model_extension.h"
#include "data/extensions/note_stat.h"
#include "export/export_install.h"
#include "kit/app_config.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/store/w_box_store.h"
#include "kit/store/w_disk_store.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "ui_kit/w_screen_util.h"
#include "ui_kit/w_ui_kit_hooks.h"
#include "kit/w_day_utils.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_event_emitter.h"
#include "kit/w_keys.h"
#include "kit/w_path_utils.h"
#include "notebooks/bars/details_page_bottom.h"
#include "notebooks/bars/dp_top.h"
#include "notebooks/details/details_page.h"
#include "notebooks/notebooks_install.h"
#include "notebooks/store/notebook_provider.h"
#include "notes/create/note_create_utils.h"
#include "notes/media/note_utils.h"
#include "notes/notes_install.h"
#include "notes/store/note_provider.h"
#include "recording/recording_install.h"
#include "shell/home/home_page.h"
#include "shell/services/services.h"
#include "shell/shell_install.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_start.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/files/source_files.h"
#include "sources/sources_install.h"
#include "sources/store/source_provider.h"
#include "stand_in_server.h"
#include "support/fake_audio_player.h"
#include "support/fake_host.h"
#include "support/wait.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"
#include "ui_kit/widgets/w_container.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

using Json = nlohmann::ordered_json;
using testserver::LoggedRequest;
using testsupport::await;
using testsupport::waitUntil;

const char* const kLogin = "details-e2e-login";

class DetailsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        qputenv("OSTREL_API_BASE", server.baseUrl().toUtf8());
        AppConfig::setIdentity(AppConfig::identityFrom(WDeploymentSettings::load()));
        AppStart::resetForTests();
        Services::resetForTests();
        DetailsController::resetForTests();
        const QString dir = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath("details_e2e");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        WStorageUtils::resetForTests(QDir(dir).filePath(QStringLiteral("prefs.json")));
        await(WStorageUtils::init());
        await(WBoxStore::instance().deleteAllFromDisk());
        server.setConfig({ { "ws_timeout", 300 }, { "stop_delay", 200 }, { "podcast_refresh_interval_ms", 20 },
            { "brainrot_refresh_interval_ms", 20 } });
        server.addUser({ { "login_id", kLogin }, { "id", 7 } });
        await(WStorageUtils::putString(QStringLiteral("login_id"), QString::fromLatin1(kLogin)));
        await(WStorageUtils::putMap(QStringLiteral("user"), { { "id", 7 }, { "login_id", kLogin } }));
        await(WStorageUtils::putMap(QStringLiteral("config"), server.store().config));
        host.setLayout(new QVBoxLayout);
        host.resize(1280, 800);
        host.setAttribute(Qt::WA_DontShowOnScreen, true);
        host.show();
        shell::install();
        recording::install(&fakeHost.appSide());
        sources::install();
        notes::install();
        notebooks::install();
        chat::install();
        exporting::install();
    }

    void TearDown() override
    {
        WUiClock::instance().setManual(false);
        for (QWidget* child : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        NoteCreateUtils::resetForTests();
        DetailsController::resetForTests();
        // What the app's start installs for the whole process goes, so later suites of this
        // executable see the kit's defaults.
        MacDesktopSubPageController::instance().resetForTesting();
        WNavigatorUtils::setPushOverride({});
        setUncaughtErrorHandler({});
        WUiKitHooks::reset();
        AppStart::resetForTests();
        WScreenUtil::instance().reset();
        WI18n::instance().resetForTesting();
        WKeys::instance().resetForTests();
        Services::resetForTests();
        WDayUtils::setClockForTesting({});
        qunsetenv("OSTREL_API_BASE");
        WStorageUtils::resetForTests();
    }

    // Notebook 101 as the user left it: a finished live recording (its audio on disk) and a text.
    void seed()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        notebook = { { "id", 101 }, { "uid", 7 }, { "created_time", WDateTime::fromMillisecondsSinceEpoch(now).toIso8601String().toStdString() },
            { "updated_time", WDateTime::fromMillisecondsSinceEpoch(now).toIso8601String().toStdString() } };
        recordingSource = { { "id", 12 }, { "uid", 7 }, { "nid", 101 }, { "type", "audio2" }, { "title", "Standup" },
            { "payload", { { "is_live", true }, { "is_sync", true }, { "file_name", "rec12.m4a" }, { "duration", 25 },
                             { "url", "source/transcript/t12.txt" }, { "public_url", "source/audio/rec12.m4a" } } },
            { "audio_transcript",
                { { { "start", 0 }, { "speaker", "A" }, { "content", "We ship the planner on Friday after review." } } } } };
        const Json text = { { "id", 11 }, { "uid", 7 }, { "nid", 101 }, { "type", "text2" }, { "title", "Agenda" },
            { "content", "Agenda for the planning review." }, { "payload", { { "text_length", 31 } } } };
        server.addRecord(QStringLiteral("zub_notebook"), notebook);
        server.addRecord(QStringLiteral("zub_source"), recordingSource);
        server.addRecord(QStringLiteral("zub_source"), text);
        server.putObject(QStringLiteral("source/transcript/t12.txt"), "[[0,\"We ship the planner on Friday after review.\",\"A\"]]");
        server.addRecord(QStringLiteral("zub_notes"),
            { { "id", 900 }, { "uid", 7 }, { "nid", 101 }, { "stat", NoteStat::summary }, { "title", "Earlier summary" },
                { "content", R"({"answer":"Earlier answer"})" } });
        WDiskStore<NotebookModel> notebooks(
            QStringLiteral("notebook"), [](const NotebookModel& n) { return n.toJson(); },
            [](const Json& j) { return NotebookModel::fromJson(j); }, [](const NotebookModel& n) { return QString::number(n.id.value_or(0)); });
        await(notebooks.setList({ NotebookModel::fromJson(notebook) }));
        WDiskStore<SourceModel> sourceBox(
            QStringLiteral("source"), [](const SourceModel& s) { return s.toJson(); },
            [](const Json& j) { return SourceModel::fromJson(j); }, [](const SourceModel& s) { return QString::number(s.id.value_or(0)); });
        await(sourceBox.setList({ SourceModel::fromJson(recordingSource), SourceModel::fromJson(text) }));
    }

    HomePage* start()
    {
        await(AppStart::main(QPointer<QWidget>(&host)));
        root = host.findChild<AppRoot*>();
        if (!root)
            return nullptr;
        waitUntil([&] { return root->findChild<HomePage*>() != nullptr; });
        return root->findChild<HomePage*>();
    }

    // Makes the recording's 25 s audio where the source keeps it.
    bool makeAudio()
    {
        const QString path = NoteSourceModelExtension::getLocalAudioPath(SourceModel::fromJson(recordingSource));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), { "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                   "sine=frequency=440:sample_rate=48000:duration=25", "-c:a", "aac", path });
        return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
    }

    DetailsPage* details() const { return root ? root->findChild<DetailsPage*>() : nullptr; }
    int count(const QString& path, const QString& method = QStringLiteral("POST")) const
    {
        return int(server.requests(path, method).size());
    }
    void advance(qint64 ms)
    {
        WUiClock::instance().advance(ms);
        QApplication::processEvents();
    }

    testserver::StandInServer server;
    testsupport::FakeHost fakeHost;
    QWidget host;
    AppRoot* root = nullptr;
    Json notebook;
    Json recordingSource;
    sourcestest::FakeAudioPlayers audioPlayers;
};

TEST_F(DetailsEndToEndTest, OpeningTitlingRoughNotesQuickActionAndPodcastPoller)
{
    seed();
    HomePage* home = start();
    ASSERT_TRUE(home);
    ASSERT_TRUE(makeAudio());
    ASSERT_TRUE(waitUntil([&] { return NotebookProvider::find() && !NotebookProvider::find()->list().isEmpty(); }));
    await(WDbExtension::createCache(WDb::instance(), QStringLiteral("zub_rough_101"), QStringLiteral("call Dana about the budget")));
    QList<NotebookModel> announced;
    WEventEmitterExtension::onUpdateNotebookTitle(QStringLiteral("e2e"), [&](const NotebookModel& n) { announced.append(n); });

    // 1. The card opens the page embedded in the home page, with its bars.
    WUiClock::instance().setManual(true);
    home->handleTapNotebook(NotebookProvider::find()->list().first());
    advance(0);
    ASSERT_TRUE(waitUntil([&] {
        advance(0);
        return details() != nullptr;
    }));
    DetailsPage* page = details();
    advance(0);
    ASSERT_TRUE(page->topBar());
    EXPECT_TRUE(page->topBar()->params().macEmbedded);
    EXPECT_TRUE(page->bottomBar()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return page->controller()->firstSource().has_value(); }));
    EXPECT_EQ(page->controller()->firstSource()->id, 12);

    // 2. The automatic title lands in the header and the store, announced, with no update sent.
    ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }));
    const LoggedRequest title = server.last(QStringLiteral("/rest/zub_title"), QStringLiteral("POST"));
    EXPECT_EQ(title.json.value("nid", Json()), Json(101));
    EXPECT_EQ(title.json.value("sid", Json()), Json(12));
    EXPECT_EQ(title.json.value("urls", Json()), Json({ "source/transcript/t12.txt" }));
    EXPECT_FALSE(title.json.contains("tags"));
    EXPECT_EQ(announced.last().title, QStringLiteral("Stand-in title"));
    EXPECT_EQ(NotebookProvider::find()->list().first().title, QStringLiteral("Stand-in title"));
    EXPECT_EQ(page->topBar()->params().notebook.title, QStringLiteral("Stand-in title"));
    EXPECT_EQ(count(QStringLiteral("/rest/zub_notebook/101"), QStringLiteral("PUT")), 0);

    // 3. Notes loaded (as the content view announces them): the rough notes are worked up.
    NoteProvider* notes = NoteProvider::find();
    ASSERT_TRUE(notes);
    await(notes->start(NotebookModel::fromJson(notebook), true, false));
    WEventEmitterExtension::emitInitializedNotes(notes->list());
    advance(1000);
    const auto rough = [&]() -> std::optional<NoteModel> {
        for (const NoteModel& note : notes->list())
            if (NoteModelExtension::isRoughNote(note))
                return note;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] {
        std::optional<NoteModel> note = rough();
        return note && !NoteModelExtension::isNoteLoading(*note);
    }));
    const LoggedRequest asked = server.last(QStringLiteral("/rest/zub_rough_notes"), QStringLiteral("POST"));
    EXPECT_EQ(asked.json.value("type", Json()), Json("rough_notes"));
    EXPECT_EQ(asked.json.value("nid", Json()), Json(101));
    EXPECT_EQ(asked.json.value("rough_notes", Json()), Json("call Dana about the budget"));
    NoteModel worked = *rough();
    EXPECT_EQ(NoteModelExtension::lazyData(worked).answer, QStringLiteral("## Notes\n\ncall Dana about the budget"));
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("/rest/zub_notes/") + QString::number(*worked.id), QStringLiteral("PUT")) == 1; }));
    EXPECT_FALSE(await(WDbExtension::getCache(WDb::instance(), QStringLiteral("zub_rough_101"))));

    // 4. AI templates, then a built-in quick action: its stream makes a new note.
    const int noteCount = int(notes->list().size());
    spawn(page->controller()->handleAI(), QStringLiteral("e2e"));
    ASSERT_TRUE(waitUntil([&] {
        advance(0);
        return root->findChild<TDraggableMenuSheet*>() != nullptr;
    }));
    const std::optional<ActionItem> summary = page->controller()->actionOfRow(QStringLiteral("b_summary"));
    ASSERT_TRUE(summary);
    spawn(page->controller()->handleQuickChatAction(*summary), QStringLiteral("e2e"));
    ASSERT_TRUE(waitUntil([&] {
        advance(50);
        return int(notes->list().size()) > noteCount;
    }));
    EXPECT_GE(count(QStringLiteral("/ws/zub_summary"), QStringLiteral("WS")), 1);

    // 6 (poller). A podcast the stand-in keeps loading is refreshed at most 29 times.
    server.setHandler(QStringLiteral("GET"), QStringLiteral("/rest/zub_podcast_async_v2"), [](const LoggedRequest&) {
        return testserver::Reply::ok({ { "id", 950 }, { "nid", 101 }, { "stat", NoteStat::podcast }, { "content", R"({"status":"loading"})" } });
    });
    NoteModel podcast = NoteModel::fromJson({ { "id", 950 }, { "nid", 101 }, { "stat", NoteStat::podcast },
        { "content", R"({"status":"loading","storage_key":"k950"})" } });
    await(notes->addToLocal(podcast));
    WEventEmitter::global().emitEvent(NoteUtils::eNoteRefreshPodcast, std::any(podcast));
    ASSERT_TRUE(page->controller()->podcastPolling());
    const int before = count(QStringLiteral("/rest/zub_podcast_async_v2"), QStringLiteral("GET"));
    // The configured 20 ms poller on the kit's clock: cleared on its 30th tick.
    for (int tick = 1; tick <= 30; ++tick) {
        advance(20);
        waitUntil([&] { return count(QStringLiteral("/rest/zub_podcast_async_v2"), QStringLiteral("GET")) >= before + std::min(tick, 29); }, 2000);
    }
    EXPECT_FALSE(page->controller()->podcastPolling());
    QApplication::processEvents();
    const int polls = count(QStringLiteral("/rest/zub_podcast_async_v2"), QStringLiteral("GET")) - before;
    EXPECT_GE(polls, 1);
    EXPECT_LE(polls, 29);
    WEventEmitterExtension::offUpdateNotebookTitle(QStringLiteral("e2e"));
}

} // namespace
