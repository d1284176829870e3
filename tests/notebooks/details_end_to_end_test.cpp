// The notebook page through the app's root against the stand-in server: the whole app is
// installed and started as the executable starts it, the home page opens notebook 101 and the
// page shows its sources and notes, works its follow-up and quick actions, and asks the chat.
#include "chat/chat_install.h"
#include "chat/sheet/chat_sheet.h"
#include "chat/sheet/citation_dialog.h"
#include "chat/store/chat_provider.h"
#include "chat/views/chat_group_v2.h"
#include "chat/views/chat_output.h"
#include "chat/views/t_chat_text_field.h"
#include "data/db/w_db_extension.h"
#include "data/extensions/chat_record_model_extension.h"
#include "data/extensions/note_model_extension.h"
#include "data/extensions/note_stat.h"
#include "export/export_install.h"
#include "export/share/notebook_share_sheet.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/kit_message_keys.h"
#include "kit/store/w_box_store.h"
#include "kit/store/w_disk_store.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_day_utils.h"
#include "kit/w_event_emitter.h"
#include "kit/w_i18n.h"
#include "kit/w_interface_start.h"
#include "kit/w_keys.h"
#include "kit/w_path_utils.h"
#include "notebooks/actions/notebook_utils.h"
#include "notebooks/bars/details_page_bottom.h"
#include "notebooks/bars/dp_top.h"
#include "notebooks/content/dp_content_source_notes.h"
#include "notebooks/content/t_note_card.h"
#include "notebooks/details/details_page.h"
#include "notebooks/notebooks_install.h"
#include "notebooks/store/notebook_provider.h"
#include "notes/create/note_create_utils.h"
#include "notes/notes_install.h"
#include "notes/store/note_provider.h"
#include "outputs/output_jobs.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_services.h"
#include "recording/recording_install.h"
#include "recording/views/realtime_transcript.h"
#include "shell/home/home_page.h"
#include "shell/links/deeplink_handler.h"
#include "shell/links/my_share_handler.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/services/services.h"
#include "shell/shell_install.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_start.h"
#include "shell/w_event_emitter_extension.h"
#include "sources/brief/source_details_brief.h"
#include "sources/card/source_card.h"
#include "sources/files/source_files.h"
#include "sources/sources_install.h"
#include "sources/store/source_provider.h"
#include "stand_in_server.h"
#include "support/app_install.h"
#include "support/app_start_reset.h"
#include "support/fake_audio_player.h"
#include "support/fake_host.h"
#include "support/navigator_taps.h"
#include "support/signed_in_user.h"
#include "support/task_outcome.h"
#include "support/wait.h"
#include "ui_kit/controls/w_popup_menu.h"
#include "ui_kit/sheets/common_share_sheet.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"
#include "ui_kit/sheets/text_sheet.h"
#include "ui_kit/widgets/w_container.h"
#include "ui_kit/widgets/w_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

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
        AppStart::resetForTests();
        Services::resetForTests();
        DetailsController::resetForTests();
        // A fresh run: no notebook's notes were fetched yet.
        NotebookUtils::clearInitNoteCache();
        server.setConfig({ { "ws_timeout", 300 }, { "stop_delay", 200 }, { "podcast_refresh_interval_ms", 20 },
            { "brainrot_refresh_interval_ms", 20 } });
        testsupport::prepareSignedInUser(server, QStringLiteral("details_e2e"), { { "login_id", kLogin }, { "id", 7 } });
        testsupport::installApp(host, fakeHost);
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
        WDayUtils::setClockForTesting({});
        testsupport::undoAppStart();
    }

    // Notebook 101 as the user left it: a finished live recording (its audio on disk) and a text.
    void seed()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        notebook = { { "id", 101 }, { "uid", 7 },
            { "created_time", WDateTime::fromMillisecondsSinceEpoch(now).toIso8601String().toStdString() },
            { "updated_time", WDateTime::fromMillisecondsSinceEpoch(now).toIso8601String().toStdString() } };
        recordingSource = { { "id", 12 }, { "uid", 7 }, { "nid", 101 }, { "type", "audio2" }, { "title", "Standup" },
            { "payload",
                { { "is_live", true }, { "is_sync", true }, { "file_name", "rec12.m4a" }, { "duration", 25 },
                    { "url", "source/transcript/t12.txt" }, { "public_url", "source/audio/rec12.m4a" } } },
            { "audio_transcript",
                { { { "start", 0 }, { "speaker", "A" }, { "content", "We ship the planner on Friday after review." } },
                    { { "start", 6 }, { "speaker", "B" }, { "content", "Dana owns the budget review." } } } } };
        const Json text = { { "id", 11 }, { "uid", 7 }, { "nid", 101 }, { "type", "text2" }, { "title", "Agenda" },
            { "content", "Agenda for the planning review." }, { "payload", { { "text_length", 31 } } } };
        server.addRecord(QStringLiteral("zub_notebook"), notebook);
        server.addRecord(QStringLiteral("zub_source"), recordingSource);
        if (!recordingOnly)
            server.addRecord(QStringLiteral("zub_source"), text);
        server.putObject(QStringLiteral("source/transcript/t12.txt"),
            "[[0,\"We ship the planner on Friday after review.\",\"A\"],[6,\"Dana owns the budget review.\",\"B\"]]");
        server.addRecord(QStringLiteral("zub_notes"),
            { { "id", 900 }, { "uid", 7 }, { "nid", 101 }, { "stat", NoteStat::summary },
                { "title", "Earlier summary" }, { "content", R"({"answer":"Earlier answer"})" } });
        WDiskStore<NotebookModel> notebooks(
            QStringLiteral("notebook"), [](const NotebookModel& n) { return n.toJson(); },
            [](const Json& j) { return NotebookModel::fromJson(j); },
            [](const NotebookModel& n) { return QString::number(n.id.value_or(0)); });
        await(notebooks.setList({ NotebookModel::fromJson(notebook) }));
        WDiskStore<SourceModel> sourceBox(
            QStringLiteral("source"), [](const SourceModel& s) { return s.toJson(); },
            [](const Json& j) { return SourceModel::fromJson(j); },
            [](const SourceModel& s) { return QString::number(s.id.value_or(0)); });
        std::vector<SourceModel> boxedSources { SourceModel::fromJson(recordingSource) };
        if (!recordingOnly)
            boxedSources.push_back(SourceModel::fromJson(text));
        await(sourceBox.setList(boxedSources));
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
        const QString path = SourceTraits::getLocalAudioPath(SourceModel::fromJson(recordingSource));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
            { "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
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

    // The app started over the seeded notebook with its card listed; the page's waits then run on
    // manual time.
    HomePage* startOnNotebook()
    {
        seed();
        HomePage* home = start();
        if (!home
            || !waitUntil([&] { return NotebookProvider::find() && !NotebookProvider::find()->list().isEmpty(); }))
            return nullptr;
        WUiClock::instance().setManual(true);
        return home;
    }

    // Taps notebook 101's card on the home page; the page embedded in the home page once it shows.
    DetailsPage* openDetails(HomePage* home)
    {
        home->handleTapNotebook(NotebookProvider::find()->list().first());
        waitUntil([&] {
            advance(0);
            return details() != nullptr;
        });
        return details();
    }

    // The embedded header's close button; true once the page is gone.
    bool closeDetails()
    {
        details()->controller()->params().onClose();
        return waitUntil([&] {
            advance(0);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return details() == nullptr;
        });
    }

    DpContentSourceNotes* contentView() const
    {
        DetailsPage* page = details();
        return page && page->content() ? page->content()->content() : nullptr;
    }

    // The content view has loaded its notes and shows a card for each of `keys`.
    bool cardsShow(const QStringList& keys)
    {
        return waitUntil([&] {
            advance(0);
            DpContentSourceNotes* view = contentView();
            if (!view || view->stat() != WStat::success || !view->sourcePane())
                return false;
            for (const QString& key : keys) {
                if (!view->cardOf(key))
                    return false;
            }
            return true;
        });
    }

    // GETs of notebook 101's note list.
    int noteListGets() const
    {
        int gets = 0;
        for (const LoggedRequest& request : server.requests(QStringLiteral("/rest/zub_notes"), QStringLiteral("GET")))
            gets += request.queryValue(QStringLiteral("nid")) == QLatin1String("101") ? 1 : 0;
        return gets;
    }

    // The bottom bar's chat button; the sheet once its chat is loaded.
    ChatSheet* openChat(DetailsPage* page)
    {
        testsupport::tapCentre(page->bottomBar()->askButton());
        ChatSheet* sheet = nullptr;
        waitUntil([&] {
            // The page waits 100 ms before the sheet opens.
            advance(100);
            sheet = root->findChild<ChatSheet*>();
            return sheet && sheet->controller()->opened();
        });
        return sheet;
    }

    // The chat sheet opened from notebook 101's page, once the app started over the seeded notebook.
    ChatSheet* chatOfNotebook()
    {
        HomePage* home = startOnNotebook();
        DetailsPage* page = home ? openDetails(home) : nullptr;
        return page ? openChat(page) : nullptr;
    }

    // Types `question` and taps send; true once the exchange is stored.
    bool submit(ChatSheet* sheet, const QString& question)
    {
        sheet->setInputText(question);
        testsupport::tapCentre(sheet->group()->textField()->sendButton());
        return waitUntil([&] {
            const std::optional<ChatRecordModel> newest = newestRecord();
            return newest && newest->input == question.trimmed();
        });
    }

    static std::optional<ChatRecordModel> newestRecord()
    {
        ChatProvider* chats = ChatProvider::find();
        if (!chats || chats->list().isEmpty())
            return std::nullopt;
        return chats->list().first();
    }

    // The newest exchange once it has ended: the store no longer loading and the record answered
    // or failed (a stop clears the flag before the stream's close step writes the record).
    std::optional<ChatRecordModel> answered()
    {
        ChatProvider* chats = ChatProvider::find();
        const auto ended = [&] {
            const std::optional<ChatRecordModel> newest = newestRecord();
            return !chats->loading() && newest && ChatRecordModelExtension::stat(*newest) != QLatin1String("loading");
        };
        waitUntil([&] {
            advance(0);
            return ended();
        });
        return ended() ? newestRecord() : std::nullopt;
    }

    // The record as written to notebook 101's chat box under its key.
    std::optional<Json> boxed(const ChatRecordModel& record)
    {
        const std::optional<QString> text
            = WBoxStore::instance().openBox(QStringLiteral("chat_101"))->get(ChatProvider::getKey(record));
        if (!text)
            return std::nullopt;
        return Json::parse(text->toStdString());
    }

    testserver::StandInServer server;
    testsupport::FakeHost fakeHost;
    QWidget host;
    AppRoot* root = nullptr;
    Json notebook;
    Json recordingSource;
    // Seeds the recording alone (a notebook of one source shows the share button).
    bool recordingOnly = false;
    sourcestest::FakeAudioPlayers audioPlayers;
};

TEST_F(DetailsEndToEndTest, OpeningTitlingRoughNotesQuickActionAndPodcastPoller)
{
    seed();
    HomePage* home = start();
    ASSERT_TRUE(home);
    ASSERT_TRUE(makeAudio());
    ASSERT_TRUE(waitUntil([&] { return NotebookProvider::find() && !NotebookProvider::find()->list().isEmpty(); }));
    await(WDbExtension::createCache(
        WDb::instance(), QStringLiteral("zub_rough_101"), QStringLiteral("call Dana about the budget")));
    QList<NotebookModel> announced;
    const QMetaObject::Connection listening = QObject::connect(&WEventEmitterExtension::instance(),
        &WEventEmitterExtension::updatedNotebookTitle, [&](const NotebookModel& n) { announced.append(n); });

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
    EXPECT_EQ(announced.last().title, QStringLiteral("Standup"));
    EXPECT_EQ(NotebookProvider::find()->list().first().title, QStringLiteral("Standup"));
    EXPECT_EQ(page->topBar()->params().notebook.title, QStringLiteral("Standup"));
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
    EXPECT_TRUE(waitUntil([&] {
        return count(QStringLiteral("/rest/zub_notes/") + QString::number(*worked.id), QStringLiteral("PUT")) == 1;
    }));
    EXPECT_FALSE(await(WDbExtension::getCache(WDb::instance(), QStringLiteral("zub_rough_101"))));

    // 4. AI templates, then a built-in quick action: its stream makes a new note.
    const int noteCount = int(notes->list().size());
    spawn(page->controller()->quickActions().handleAI(), QStringLiteral("e2e"));
    ASSERT_TRUE(waitUntil([&] {
        advance(0);
        return root->findChild<TDraggableMenuSheet*>() != nullptr;
    }));
    const std::optional<ActionItem> summary = page->controller()->quickActions().actionOfRow(QStringLiteral("b_summary"));
    ASSERT_TRUE(summary);
    spawn(page->controller()->quickActions().handleQuickChatAction(*summary), QStringLiteral("e2e"));
    ASSERT_TRUE(waitUntil([&] {
        advance(50);
        return int(notes->list().size()) > noteCount;
    }));
    EXPECT_GE(count(QStringLiteral("/ws/zub_summary"), QStringLiteral("WS")), 1);

    // 6 (poller). A podcast the stand-in keeps loading is refreshed at most 29 times.
    server.setHandler(QStringLiteral("GET"), QStringLiteral("/rest/zub_podcast_async_v2"), [](const LoggedRequest&) {
        return testserver::Reply::ok(
            { { "id", 950 }, { "nid", 101 }, { "stat", NoteStat::podcast }, { "content", R"({"status":"loading"})" } });
    });
    NoteModel podcast = NoteModel::fromJson({ { "id", 950 }, { "nid", 101 }, { "stat", NoteStat::podcast },
        { "content", R"({"status":"loading","storage_key":"k950"})" } });
    await(notes->addToLocal(podcast));
    OutputJobs::instance().follow(OutputKind::podcast, podcast);
    ASSERT_TRUE(OutputJobs::instance().polling(OutputKind::podcast));
    const int before = count(QStringLiteral("/rest/zub_podcast_async_v2"), QStringLiteral("GET"));
    // The configured 20 ms poller on the kit's clock: cleared on its 30th tick.
    for (int tick = 1; tick <= 30; ++tick) {
        advance(20);
        waitUntil(
            [&] {
                return count(QStringLiteral("/rest/zub_podcast_async_v2"), QStringLiteral("GET"))
                    >= before + std::min(tick, 29);
            },
            2000);
    }
    EXPECT_FALSE(OutputJobs::instance().polling(OutputKind::podcast));
    QApplication::processEvents();
    const int polls = count(QStringLiteral("/rest/zub_podcast_async_v2"), QStringLiteral("GET")) - before;
    EXPECT_GE(polls, 1);
    EXPECT_LE(polls, 29);
    QObject::disconnect(listening);
}

TEST_F(DetailsEndToEndTest, OpeningShowsTheSourcePaneAndTheNotesFetchedOncePerRun)
{
    HomePage* home = startOnNotebook();
    ASSERT_TRUE(home);

    // 1. The page shows the first source's pane and the server's note as a card.
    DetailsPage* page = openDetails(home);
    ASSERT_TRUE(page);
    ASSERT_TRUE(cardsShow({ QStringLiteral("900") }));
    DpContentSourceNotes* view = contentView();
    ASSERT_TRUE(view->sourcePane());
    EXPECT_TRUE(view->sourcePane()->isVisibleTo(page));
    EXPECT_EQ(view->sourcePane()->params().source.id, 12);
    EXPECT_EQ(view->cardOrder(), QStringList { QStringLiteral("900") });
    EXPECT_EQ(noteListGets(), 1);

    // Closed and opened again: the notes come from the device.
    ASSERT_TRUE(closeDetails());
    ASSERT_TRUE(openDetails(home));
    ASSERT_TRUE(cardsShow({ QStringLiteral("900") }));
    EXPECT_EQ(noteListGets(), 1);
}

// The notebook opened in the home page leaves like a full-window page: by Escape and by the
// mouse's Back button, unless a sub page lies over it (that one goes first) or a dialog covers it.
TEST_F(DetailsEndToEndTest, EscapeAndMouseBackLeaveTheNotebookOnlyWhenNothingCoversIt)
{
    HomePage* home = startOnNotebook();
    ASSERT_TRUE(home);
    QWindow* handle = host.windowHandle();
    ASSERT_NE(handle, nullptr);
    const auto closed = [&] {
        return waitUntil([&] {
            advance(0);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return details() == nullptr;
        });
    };

    for (const bool mouse : { false, true }) {
        SCOPED_TRACE(mouse ? "mouse Back button" : "Escape");
        const auto leave = [&] {
            if (mouse)
                QTest::mouseClick(handle, Qt::BackButton, {}, QPoint(900, 600));
            else
                QTest::keyClick(handle, Qt::Key_Escape);
            advance(0);
        };
        ASSERT_TRUE(openDetails(home));

        // A sub page over the notebook goes first; the notebook stays.
        home->handleTapTimeline();
        advance(0);
        ASSERT_TRUE(MacDesktopSubPageController::instance().hasSubPage());
        leave();
        EXPECT_FALSE(MacDesktopSubPageController::instance().hasSubPage());
        EXPECT_NE(details(), nullptr);

        // A dialog over it goes first too.
        auto dialog = testsupport::watch(WNavigatorUtils::showDialog(home, new QLabel(QStringLiteral("Rename"))));
        advance(0);
        leave();
        ASSERT_TRUE(waitUntil([&] { return dialog->done; }));
        EXPECT_NE(details(), nullptr);

        leave();
        EXPECT_TRUE(closed());
        EXPECT_TRUE(home->isVisible());
    }
}

TEST_F(DetailsEndToEndTest, AskAiStreamsACitedAnswerThatIsSavedAsANote)
{
    // The quote is the recording's second segment (from 6 s).
    const Json citation
        = { { "source_id", 12 }, { "start", 6000 }, { "end", 9000 }, { "quote", "Dana owns the budget review." } };
    const Json answer = { { "id", 5001 }, { "uid", 7 }, { "nid", 101 }, { "input", "When do we ship?" },
        { "output", { { "answer", "Hello" }, { "clip", Json::array() }, { "citations", { citation } } } } };
    server.setWsScript(QStringLiteral("/ws/zub_chat"), testserver::WsScript().data("Hel").data("lo").done(answer));
    HomePage* home = startOnNotebook();
    ASSERT_TRUE(home);
    DetailsPage* page = openDetails(home);
    ASSERT_TRUE(page);
    ASSERT_TRUE(cardsShow({ QStringLiteral("900") }));

    // 5. Ask AI: the sheet, then the question as the server receives it.
    ChatSheet* sheet = openChat(page);
    ASSERT_TRUE(sheet);
    QStringList streamed;
    QObject::connect(ChatProvider::find(), &ChatProvider::changed, sheet, [&] {
        const std::optional<ChatRecordModel> newest = newestRecord();
        if (newest && newest->ws_output && (streamed.isEmpty() || streamed.last() != *newest->ws_output))
            streamed.append(*newest->ws_output);
    });
    ASSERT_TRUE(submit(sheet, QStringLiteral("  When do we ship?\n")));
    const std::optional<ChatRecordModel> record = answered();
    ASSERT_TRUE(record);
    // The pieces show as they come (the transport paces them out), "Hel" before "Hello".
    EXPECT_TRUE(streamed.contains(QStringLiteral("Hel")));
    ASSERT_FALSE(streamed.isEmpty());
    EXPECT_EQ(streamed.last(), QStringLiteral("Hello"));
    ASSERT_EQ(count(QStringLiteral("/ws/zub_chat"), QStringLiteral("WS")), 1);
    const LoggedRequest asked = server.last(QStringLiteral("/ws/zub_chat"), QStringLiteral("WS"));
    EXPECT_EQ(asked.json.dump(),
        Json({ { "sources", { 12, 11 } }, { "notes", Json::array() }, { "input", "When do we ship?" },
                 { "history", Json::array() }, { "nid", 101 }, { "with_notes", true }, { "v", 3 },
                 { "preference", Json::object() } })
            .dump());
    EXPECT_EQ(asked.queryValue(QStringLiteral("login_id")), QString::fromLatin1(kLogin));

    // The server's record under the question's key, in the list and in the box.
    ASSERT_TRUE(record->key);
    EXPECT_EQ(record->id, 5001);
    EXPECT_TRUE(ChatRecordModelExtension::isSuccess(*record));
    EXPECT_FALSE(record->ws_status);
    ASSERT_TRUE(record->output);
    EXPECT_EQ(record->output->answer, QStringLiteral("Hello"));
    const std::optional<Json> stored = boxed(*record);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("key", Json()), Json(*record->key));
    EXPECT_EQ(stored->value("id", Json()), Json(5001));
    EXPECT_EQ(stored->value("output", Json()).value("citations", Json()), Json::array({ citation }));

    // The answer shows with its pill; the pill opens the citation dialog on the cited segment.
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        return !sheet->rows().isEmpty() && sheet->rows().last()->output()->citationsPill();
    }));
    ChatOutput* output = sheet->rows().last()->output();
    const QList<WText*> pillTexts = output->citationsPill()->findChildren<WText*>();
    ASSERT_EQ(pillTexts.size(), 1);
    EXPECT_EQ(pillTexts.first()->text(), QStringLiteral("1 source"));
    testsupport::tapCentre(output->citationsPill());
    CitationDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            advance(0);
            dialog = root->findChild<CitationDialog*>();
            return dialog != nullptr;
        },
        30000))
        << "the pill opened no citation dialog";
    ASSERT_EQ(dialog->sources().size(), 1);
    ASSERT_TRUE(dialog->sources().first());
    EXPECT_EQ(dialog->sources().first()->id, 12);
    auto* card = qobject_cast<SourceCard*>(dialog->pager()->currentWidget());
    ASSERT_TRUE(card);
    auto* audio = qobject_cast<SourceCardAudioContent*>(card->content());
    ASSERT_TRUE(audio && audio->transcript());
    // The cited segment is the highlighted row.
    const RealtimeTranscriptModel* segments = audio->transcript()->model();
    QStringList highlighted;
    for (int row = 0; row < segments->rowCount(); ++row) {
        if (segments->isActive(row))
            highlighted.append(segments->at(row).content.value_or(QString()));
    }
    EXPECT_EQ(highlighted, QStringList { QStringLiteral("Dana owns the budget review.") });
    WNavigatorUtils::safePop(dialog);
    ASSERT_TRUE(waitUntil([&] {
        advance(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return root->findChild<CitationDialog*>() == nullptr;
    }));

    // Saved as a note: created on the server and shown as a card on the page.
    QWidget* save = output->findChild<QWidget*>(QStringLiteral("saveAsNote"));
    ASSERT_TRUE(save);
    testsupport::tapCentre(save);
    ASSERT_TRUE(waitUntil([&] {
        advance(0);
        return count(QStringLiteral("/rest/zub_notes")) == 1;
    }));
    const LoggedRequest created = server.last(QStringLiteral("/rest/zub_notes"), QStringLiteral("POST"));
    EXPECT_EQ(created.json.value("nid", Json()), Json(101));
    EXPECT_EQ(created.json.value("title", Json()), Json("When do we ship?"));
    ASSERT_TRUE(waitUntil([&] {
        advance(0);
        return contentView() && contentView()->cardOrder().size() == 2;
    }));
    const QString newCard = contentView()->cardOrder().first() == QLatin1String("900")
        ? contentView()->cardOrder().last()
        : contentView()->cardOrder().first();
    std::optional<NoteModel> saved = NoteProvider::find()->getItemByKey(newCard);
    ASSERT_TRUE(saved);
    EXPECT_EQ(NoteModelExtension::lazyData(*saved).answer, QStringLiteral("Hello"));
    EXPECT_EQ(NoteModelExtension::lazyData(*saved).citations.size(), 1);
}

// How an answer ends, asked from the page's sheet; one sheet asks every case in turn.
TEST_F(DetailsEndToEndTest, ChatOutcomesThroughThePage)
{
    ChatSheet* sheet = chatOfNotebook();
    ASSERT_TRUE(sheet);

    struct Case {
        const char* name;
        testserver::WsScript script;
        // Streamed text after which the page's force-stop time passes; empty: none.
        QString stallAfter;
        QString answer;
        QString error;
        // The server stays silent: two idle periods of "ws_timeout" close the connection.
        bool silent = false;
    };
    const QList<Case> cases {
        { "a stall keeps the partial text", testserver::WsScript().data("Hel").silence(), "Hel", "Hel", {} },
        { "silence fails the answer", testserver::WsScript().silence(), {}, {}, wTr(Msg::messageTmpError), true },
        { "an error frame shows its msg", testserver::WsScript().error(-1, "The stand-in is busy").silence(), {}, {},
            QStringLiteral("The stand-in is busy") },
    };
    int asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setWsScript(QStringLiteral("/ws/zub_chat"), c.script);
        const QString question = QStringLiteral("Question %1").arg(++asked);
        ASSERT_TRUE(submit(sheet, question));
        if (c.silent) {
            ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("/ws/zub_chat"), QStringLiteral("WS")) == asked; }));
            advance(600);
        }
        if (!c.stallAfter.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] {
                const std::optional<ChatRecordModel> newest = newestRecord();
                return newest && newest->ws_output == c.stallAfter;
            }));
            advance(200);
        }
        const std::optional<ChatRecordModel> record = answered();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->input, question);
        EXPECT_EQ(record->output ? record->output->answer.value_or(QString()) : QString(), c.answer);
        EXPECT_EQ(record->error_message.value_or(QString()), c.error);
        // The sheet shows the outcome under the question.
        const ChatOutput::Content shown = c.error.isEmpty() ? ChatOutput::Content::answer : ChatOutput::Content::error;
        EXPECT_TRUE(waitUntil([&] {
            advance(16);
            return !sheet->rows().isEmpty() && sheet->rows().last()->record().input == question
                && sheet->rows().last()->output()->content() == shown;
        }));
        EXPECT_EQ(count(QStringLiteral("/ws/zub_chat"), QStringLiteral("WS")), asked);
        const std::optional<Json> stored = boxed(*record);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->value("error_message", Json()), c.error.isEmpty() ? Json() : Json(c.error.toStdString()));
    }

    // With citations asked for, the answer comes by REST alone.
    PreferenceModel preference;
    preference.citation = true;
    ChatProvider::find()->updateCurrentPreference(preference);
    server.clearLog();
    ASSERT_TRUE(submit(sheet, QStringLiteral("Cite it")));
    const std::optional<ChatRecordModel> cited = answered();
    ASSERT_TRUE(cited);
    EXPECT_EQ(count(QStringLiteral("/rest/zub_chat")), 1);
    EXPECT_EQ(count(QStringLiteral("/ws/zub_chat"), QStringLiteral("WS")), 0);
    EXPECT_EQ(server.last(QStringLiteral("/rest/zub_chat"), QStringLiteral("POST")).json.value("preference", Json()),
        Json({ { "nid", 101 }, { "citation", true } }));
    ASSERT_TRUE(cited->output);
    ASSERT_EQ(cited->output->citations.size(), 1);
    EXPECT_EQ(cited->output->citations.first().source_id, 12);
    EXPECT_FALSE(cited->error_message);
}

// The sheet closed while an answer streams: the stream runs on, the box gets the whole answer and
// the sheet opened again shows it.
TEST_F(DetailsEndToEndTest, ClosingTheChatMidStreamKeepsTheWholeAnswer)
{
    const Json answer = { { "id", 5002 }, { "uid", 7 }, { "nid", 101 }, { "input", "Still there?" },
        { "output", { { "answer", "Hello" }, { "clip", Json::array() }, { "citations", Json::array() } } } };
    server.setWsScript(
        QStringLiteral("/ws/zub_chat"), testserver::WsScript().data("Hel").hold().data("lo").done(answer));
    ChatSheet* sheet = chatOfNotebook();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(submit(sheet, QStringLiteral("Still there?")));
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<ChatRecordModel> newest = newestRecord();
        return newest && newest->ws_output == QLatin1String("Hel");
    }));
    const ChatRecordModel streaming = *newestRecord();
    QPointer<ChatSheet> closing(sheet);
    WNavigatorUtils::safePop(sheet);
    ASSERT_TRUE(waitUntil([&] {
        advance(100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !closing;
    }));
    // The force-stop time passes with the sheet closed: nothing stops the answer.
    advance(200);
    server.resumeWebSockets();
    ASSERT_TRUE(waitUntil([&] {
        advance(0);
        const std::optional<Json> stored = boxed(streaming);
        return stored && stored->contains("output") && !(*stored)["output"].is_null();
    }));
    const Json stored = *boxed(streaming);
    EXPECT_EQ(stored.value("id", Json()), Json(5002));
    EXPECT_EQ(stored["output"].value("answer", Json()), Json("Hello"));
    EXPECT_TRUE(stored.value("error_message", Json()).is_null());

    sheet = openChat(details());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        return !sheet->rows().isEmpty() && sheet->rows().last()->output()->content() == ChatOutput::Content::answer;
    }));
    EXPECT_EQ(sheet->rows().last()->record().id, 5002);
}

} // namespace

// A note's PDF tile renders the note and hands the file to the share sheet, which keeps it five
// seconds; the notebook's print renders for paper and goes to the print panel.
TEST_F(DetailsEndToEndTest, ANotesPdfTileReachesTheShareSheetAndTheNotebookPrints)
{
    auto share = std::make_shared<WFakeShareSheet>();
    auto printer = std::make_shared<WFakePrintPanel>();
    WPlatformServices::setShareSheet(share);
    WPlatformServices::setPrintPanel(printer);
    const auto platform = qScopeGuard([] { WPlatformServices::reset(); });
    HomePage* home = startOnNotebook();
    ASSERT_TRUE(home);
    DetailsPage* page = openDetails(home);
    ASSERT_TRUE(page);
    ASSERT_TRUE(cardsShow({ QStringLiteral("900") }));

    TNoteCard* card = contentView()->cardOf(QStringLiteral("900"));
    TNoteCardActionButton* exportButton = nullptr;
    for (TNoteCardActionButton* button : card->footerRow()->findChildren<TNoteCardActionButton*>()) {
        if (button->symbol() == QLatin1String("square.and.arrow.up"))
            exportButton = button;
    }
    ASSERT_TRUE(exportButton);
    testsupport::tapCentre(exportButton);
    CommonShareSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        advance(0);
        sheet = root->findChild<CommonShareSheet*>();
        return sheet != nullptr && sheet->tiles().size() > 2;
    }));
    // The tile's own area, away from its "more" control.
    QWidget* pdfTile = sheet->tiles().at(2);
    ASSERT_FALSE(pdfTile->size().isEmpty());
    testsupport::tapCentre(pdfTile);
    ASSERT_TRUE(waitUntil([&] {
        advance(0);
        return share->requests.size() == 1;
    }));
    const QString file = share->requests.front().files.value(0);
    EXPECT_TRUE(file.endsWith(QStringLiteral(".pdf")));
    QFile shared(file);
    ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
    EXPECT_TRUE(shared.readAll().startsWith("%PDF-"));
    shared.close();
    advance(5000);
    ASSERT_TRUE(waitUntil([&] {
        advance(0);
        return !QFileInfo::exists(file);
    }));

    spawn(NotebookUtils::handlePrintFullNotebook(page, NotebookModel::fromJson(notebook)), QStringLiteral("test"));
    ASSERT_TRUE(waitUntil([&] {
        advance(0);
        return printer->jobs.size() == 1;
    }));
    EXPECT_TRUE(printer->jobs.front().pdf.startsWith("%PDF-"));
    EXPECT_FALSE(printer->jobs.front().name.isEmpty());
}

// Through the app's root: the notebook page's share button and its menu's "Share" entry each
// open the notebook share sheet over the page.
TEST_F(DetailsEndToEndTest, TheShareButtonAndTheMenuEntryOpenTheNotebookShareSheet)
{
    recordingOnly = true;
    HomePage* home = startOnNotebook();
    ASSERT_TRUE(home);
    DetailsPage* page = openDetails(home);
    ASSERT_TRUE(page);
    DpTop* top = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        advance(0);
        top = root->findChild<DpTop*>();
        return top && top->shareButton();
    }));
    const auto sheetOpen = [&] {
        return waitUntil([&] {
            advance(0);
            NotebookShareSheet* sheet = root->findChild<NotebookShareSheet*>();
            return sheet && sheet->isVisible();
        });
    };
    testsupport::tapCentre(top->shareButton());
    ASSERT_TRUE(sheetOpen());
    NotebookShareSheet* sheet = root->findChild<NotebookShareSheet*>();
    EXPECT_EQ(sheet->notebook().id, 101);
    QStringList names;
    for (const NotebookShareSheet::Section& section : sheet->sections())
        names.append(section.name);
    EXPECT_EQ(names, QStringList({ "web", "publish", "export" }));
    WRoute::close(sheet);
    ASSERT_TRUE(waitUntil([&] {
        advance(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return root->findChild<NotebookShareSheet*>() == nullptr;
    }));

    // The page redrew its bar when the notebook became shared.
    ASSERT_TRUE(waitUntil([&] {
        advance(0);
        top = root->findChild<DpTop*>();
        return top && top->menu();
    }));
    QStringList ids;
    for (const WPopupMenuItem& item : top->menu()->entries())
        ids.append(item.id);
    ASSERT_TRUE(ids.contains(QStringLiteral("share")));
    top->menu()->params().onChanged(QStringLiteral("share"));
    ASSERT_TRUE(sheetOpen());
}

// A PDF shared from outside (the share extension's description, as the link handler reads it)
// becomes a new notebook with the PDF as its source, on the server and in the library.
TEST_F(DetailsEndToEndTest, ASharedPdfEndsAsANewNotebook)
{
    recordingOnly = true;
    HomePage* home = startOnNotebook();
    ASSERT_NE(home, nullptr);
    // The page starts listening once its first frame is out, on real time here.
    WUiClock::instance().setManual(false);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("/rest/zub_folder"), QStringLiteral("GET")) > 0; }));
    QTemporaryDir dir;
    // A blank in the name: the handler works on a copy under a blank-free name.
    const QString pdf = dir.filePath(QStringLiteral("Quarterly report.pdf"));
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(QRect(0, 0, 6000, 2000), QStringLiteral("Quarterly report: revenue grew by a tenth."));
    }
    ASSERT_GT(QFileInfo(pdf).size(), 0);
    MyShareHandler::instance().resetForTests();
    SharedMedia media;
    media.attachments.append({ QUrl::fromLocalFile(pdf).toString(), int(SharedAttachmentType::file) });
    MyShareHandler::instance().handle(media);

    ASSERT_TRUE(waitUntil([&] { return server.records(QStringLiteral("zub_notebook")).size() == 2; }));
    const qint64 nid = server.records(QStringLiteral("zub_notebook")).back().at("id").get<qint64>();
    Json source;
    ASSERT_TRUE(waitUntil([&] {
        for (const Json& candidate : server.records(QStringLiteral("zub_source")))
            if (candidate.value("nid", Json()) == nid)
                source = candidate;
        return !source.is_null();
    }));
    EXPECT_EQ(source.value("type", ""), "pdf2");
    ASSERT_TRUE(waitUntil([&] {
        for (const NotebookModel& notebook : NotebookProvider::find()->list())
            if (notebook.id == nid)
                return true;
        return false;
    }));
    MyShareHandler::instance().resetForTests();
}

// What a user met: a text brought in through a link ("pvntext:") stayed "Untitled" with no
// snippet, while the same text typed in the app got both. Through the link it is the same source
// and gets its title and snippet the same way.
TEST_F(DetailsEndToEndTest, ATextMadeThroughALinkGetsItsTitleAndSnippetLikeOneMadeInTheApp)
{
    HomePage* home = start();
    ASSERT_TRUE(home);
    // The page takes links once it has started, which its first folder request shows.
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("/rest/zub_folder"), QStringLiteral("GET")) > 0; }));
    DeeplinkHandler::instance().resetForTests();
    testsupport::await(DeeplinkHandler::instance().handleNow(QUrl(QStringLiteral("pvntext://new")), false));
    TextSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = root->findChild<TextSheet*>()) != nullptr && sheet->isVisible(); }));
    sheet->editor()->setPlainText(QStringLiteral(
        "Notes from the design review: the team chose the blue palette, agreed to drop the sidebar animation, "
        "and will test the new onboarding with five customers next week."));
    sheet->submit();
    ASSERT_TRUE(waitUntil([&] {
        NotebookProvider* notebooks = NotebookProvider::find();
        // The stand-in titles a text after its first words.
        return notebooks && !notebooks->list().isEmpty()
            && notebooks->list().first().title.value_or(QString()).startsWith(QStringLiteral("Notes from the design review"));
    }, 20000));
    const NotebookModel made = NotebookProvider::find()->list().first();
    EXPECT_EQ(made.snippet, QStringLiteral("A short summary written by the stand-in server."));
    const std::optional<SourceModel> source = SourceProvider::find()->getSourceByNotebook(made);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type, QStringLiteral("text2"));
    EXPECT_EQ(count(QStringLiteral("/rest/zub_title")), 1);
}
