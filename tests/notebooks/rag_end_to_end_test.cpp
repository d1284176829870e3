// The assistant over all notebooks through the app's root against the stand-in server: the whole
// app is installed and started as the executable starts it, the home page shows its chat section,
// the timeline opens it as a sheet, and the history sheet switches threads.
#include "chat/agent/skill_provider.h"
#include "chat/rag/rag_controller.h"
#include "chat/rag/rag_page.h"
#include "chat/rag/rag_page_views.h"
#include "chat/rag/rag_workspace_sheet.h"
#include "chat/recipes/recipes.h"
#include "chat/views/t_chat_text_field.h"
#include "data/db/db_tables.h"
#include "export/view/my_markdown.h"
#include "kit/db/w_db.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_day_utils.h"
#include "notebooks/details/details_controller.h"
#include "notebooks/timeline/timeline_page.h"
#include "notes/actions/action_group.h"
#include "shell/home/home_page.h"
#include "shell/services/services.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_start.h"
#include "shell/startup/app_view.h"
#include "stand_in_server.h"
#include "support/app_install.h"
#include "support/app_start_reset.h"
#include "support/fake_host.h"
#include "support/signed_in_user.h"
#include "support/task_outcome.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QTest>

namespace {

using Json = nlohmann::ordered_json;
using testserver::WsScript;
using testsupport::await;
using testsupport::waitUntil;

const QString kRagWs = QStringLiteral("/ws/zub_rag");

class RagEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // The app animates its routes. Without animations a sheet closed from the test body is
        // only queued for deletion at the top loop level, which waitUntil's processEvents never
        // runs, so the closed page would stay: an earlier test must not leave them off.
        ASSERT_TRUE(WNavigator::animationsEnabled()) << "an earlier test left route animations off";
        AppStart::resetForTests();
        Services::resetForTests();
        DetailsController::resetForTests();
        // The root's configuration refresh settles within the test.
        App::setTimingsForTests({ 10, 10 });
        server.setConfig({ { "ws_timeout", 300 }, { "stop_delay", 2000 } });
        testsupport::prepareSignedInUser(server, QStringLiteral("rag_e2e"), { { "login_id", "rag-e2e-login" }, { "id", 7 } });
        testsupport::installApp(host, fakeHost);
    }

    void TearDown() override
    {
        WUiClock::instance().setManual(false);
        for (QWidget* child : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        DetailsController::resetForTests();
        WDayUtils::setClockForTesting({});
        App::setTimingsForTests({});
        testsupport::undoAppStart();
    }

    // The app started as the executable starts it, up to its home page.
    bool startApp()
    {
        await(AppStart::main(QPointer<QWidget>(&host)));
        root = host.findChild<AppRoot*>();
        if (!root || !waitUntil([&] { return root->findChild<HomePage*>() != nullptr; }))
            return false;
        home = root->findChild<HomePage*>();
        return true;
    }

    // The app started, the home page's chat section shown and its opening done.
    RagPage* openChatSection()
    {
        if (!startApp())
            return nullptr;
        home->handleRag();
        auto* page = qobject_cast<RagPage*>(home->ragPage());
        if (!page || !waitUntil([&] { return page->opened() && page->isVisible(); }))
            return nullptr;
        return page;
    }

    // The home page's timeline, opened as its sidebar opens it.
    TimelinePage* openTimeline()
    {
        home->handleTapTimeline();
        TimelinePage* timeline = nullptr;
        if (!waitUntil([&] {
                timeline = root->findChild<TimelinePage*>();
                return timeline && timeline->isVisible();
            }))
            return nullptr;
        return timeline;
    }

    // Taps the timeline's chat bar: the assistant as a sheet over it, once its opening is done.
    static RagPage* openAssistantSheet(TimelinePage* timeline)
    {
        WNavigator& navigator = WNavigatorUtils::navigatorOf(timeline);
        QTest::mouseClick(timeline->chatBar(), Qt::LeftButton);
        RagPage* page = nullptr;
        if (!waitUntil([&] {
                WRoute* top = navigator.currentRoute();
                page = top && top->kind() == WRouteKind::sheet ? qobject_cast<RagPage*>(top->view()) : nullptr;
                return page && page->opened() && page->isVisible();
            }))
            return nullptr;
        return page;
    }

    // Opens the history sheet of `page` and taps the thread `workspaceId`; true once it shows.
    bool switchThread(RagPage* page, std::optional<qint64> workspaceId)
    {
        auto switching = testsupport::watch(page->controller()->handleTapHistory());
        RagWorkspaceCard* card = nullptr;
        if (!waitUntil([&] {
                auto* sheet = root->findChild<RagWorkspaceSheet*>();
                for (RagWorkspaceCard* candidate : sheet ? sheet->cards() : QList<RagWorkspaceCard*>()) {
                    if (candidate->workspace().id == workspaceId)
                        card = candidate;
                }
                return card != nullptr;
            }))
            return false;
        card->tap();
        return waitUntil([&] { return switching->done; });
    }

    // The server's configuration, and the copy the app starts with before it asks for it again.
    void useConfig(const Json& config)
    {
        server.setConfig(config);
        await(WStorageUtils::putMap(QStringLiteral("config"), config));
    }

    static std::optional<RagChatRecordModel> storedRecord(qint64 id)
    {
        return await(WDb::instance().getById(id, dbRagChatRecordTable()));
    }

    // Types `question` and taps send.
    static void ask(RagPage* page, const QString& question)
    {
        page->setInputText(question);
        page->field()->tapSend();
    }

    static bool idle(RagPage* page)
    {
        return waitUntil([&] { return !page->controller()->busy(); });
    }

    // The frames the app sent: the stand-in logs a connection at once and its frame when it arrives.
    QList<testserver::LoggedRequest> ragRequests() const
    {
        QList<testserver::LoggedRequest> sent = server.requests(kRagWs, QStringLiteral("WS"));
        sent.removeIf([](const testserver::LoggedRequest& request) { return request.json.is_null(); });
        return sent;
    }

    static QString shownAnswer(RagExchangeRow* row)
    {
        auto* markdown = row ? qobject_cast<MyMarkdown*>(row->output()->markdownView()) : nullptr;
        return markdown ? markdown->text() : QString();
    }

    static RagExchangeRow* newestRow(RagPage* page)
    {
        const auto& records = page->controller()->records();
        for (RagExchangeRow* row : page->rows()) {
            if (!records.isEmpty() && row->record() == records.first())
                return row;
        }
        return nullptr;
    }

    testserver::StandInServer server;
    testsupport::FakeHost fakeHost;
    QWidget host;
    AppRoot* root = nullptr;
    HomePage* home = nullptr;
};

} // namespace

TEST_F(RagEndToEndTest, AQuestionStreamsIntoTheChatSection)
{
    server.setWsScript(kRagWs,
        WsScript().data(QStringLiteral("The planner ")).pause(30).data(QStringLiteral("ships on Friday.")).done(
            { { "output", "The planner ships on Friday." } }));
    RagPage* page = openChatSection();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->emptyState()->isVisible());
    ask(page, QStringLiteral("When does the planner ship?"));
    ASSERT_TRUE(waitUntil([&] { return shownAnswer(newestRow(page)).startsWith(QStringLiteral("The planner")); }));
    ASSERT_TRUE(idle(page));
    ASSERT_TRUE(waitUntil([&] { return shownAnswer(newestRow(page)) == QStringLiteral("The planner ships on Friday."); }));
    EXPECT_EQ(ragRequests().size(), 1);
    EXPECT_EQ(ragRequests().first().json["input"], "When does the planner ship?");
    EXPECT_NE(newestRow(page)->output()->footerButton(QStringLiteral("regenerate")), nullptr);
    // The thread is named after its first question.
    EXPECT_EQ(page->controller()->currentWorkspace()->name, QStringLiteral("When does the planner ship?"));
}

TEST_F(RagEndToEndTest, AToolsFrameShowsBothCardsAndTheFollowUpAnswer)
{
    const Json calls = Json::array({
        { { "id", "c1" }, { "name", "http" }, { "args", { { "method", "GET" }, { "url", "http://127.0.0.1:9/x" } } } },
        { { "id", "c2" }, { "name", "skill" }, { "args", { { "skill_name", "weather" } } } },
    });
    server.queueWsScript(kRagWs, WsScript().tools(QString::fromStdString(calls.dump())).done({ { "tool_calls", true } }));
    server.queueWsScript(
        kRagWs, WsScript().data(QStringLiteral("Mild.")).done({ { "output", "Mild and dry today." } }));
    RagPage* page = openChatSection();
    ASSERT_NE(page, nullptr);
    SkillProvider::find()->setEnabled(QStringLiteral("weather"), true);
    ask(page, QStringLiteral("Weather?"));
    ASSERT_TRUE(waitUntil([&] { return ragRequests().size() == 2; }));
    ASSERT_TRUE(idle(page));
    ASSERT_TRUE(waitUntil([&] { return shownAnswer(newestRow(page)) == QStringLiteral("Mild and dry today."); }));
    const auto& records = page->controller()->records();
    ASSERT_EQ(records.size(), 2);
    RagExchangeRow* asking = nullptr;
    for (RagExchangeRow* row : page->rows()) {
        if (row->record() == records.at(1))
            asking = row;
    }
    ASSERT_NE(asking, nullptr);
    ASSERT_NE(asking->output()->toolCards(), nullptr);
    QStringList names;
    for (RagToolCallInputCard* card : asking->output()->toolCards()->cards())
        names.append(card->name());
    EXPECT_EQ(names, QStringList({ "http", "skill" }));
    auto* results = qobject_cast<RagToolCallsInput*>(newestRow(page)->input());
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->cards().size(), 2);
    EXPECT_TRUE(ragRequests().at(1).json["is_tool_calls"].get<bool>());
}

TEST_F(RagEndToEndTest, TheCatchMeUpCardSendsItsPromptAndStoresItsTitle)
{
    server.setWsScript(kRagWs, WsScript().data(QStringLiteral("Here is your week.")).done());
    RagPage* page = openChatSection();
    ASSERT_NE(page, nullptr);
    RagSuggestionCard* card = page->emptyWidget()->cards().first();
    ASSERT_EQ(card->item().id, QStringLiteral("recipe_catch_me_up"));
    card->tap();
    ASSERT_TRUE(waitUntil([&] { return ragRequests().size() == 1; }));
    ASSERT_TRUE(idle(page));
    EXPECT_EQ(ragRequests().first().json["recipe_id"], "catch_me_up");
    EXPECT_EQ(QString::fromStdString(ragRequests().first().json["input"].get<std::string>()),
        Recipes::recipeCatchMeUp().prompt);
    const QList<RagChatRecordModel> stored = await(WDb::instance().getAll(
        dbRagChatRecordTable(), WDbQuery { .orderBy = QStringLiteral("id DESC"), .limit = 1 }));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().id, page->controller()->records().first()->id);
    EXPECT_EQ(stored.first().input, card->item().title);
    EXPECT_EQ(stored.first().recipe_id, QStringLiteral("catch_me_up"));
}

TEST_F(RagEndToEndTest, TheHistorySheetOpensAnEarlierThread)
{
    server.setWsScript(kRagWs, WsScript().data(QStringLiteral("First answer.")).done());
    RagPage* page = openChatSection();
    ASSERT_NE(page, nullptr);
    ask(page, QStringLiteral("First thread question"));
    ASSERT_TRUE(idle(page));
    const std::optional<qint64> earlier = page->controller()->currentWorkspace()->id;
    // A new thread, then back to the first through the history sheet.
    testsupport::watch(page->controller()->handleCreateWorkspace());
    ASSERT_TRUE(waitUntil([&] { return page->controller()->currentWorkspace()->id != earlier; }));
    EXPECT_TRUE(page->emptyState()->isVisible());
    auto switching = testsupport::watch(page->controller()->handleTapHistory());
    RagWorkspaceSheet* sheet = nullptr;
    RagWorkspaceCard* first = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = root->findChild<RagWorkspaceSheet*>();
        if (!sheet)
            return false;
        for (RagWorkspaceCard* card : sheet->cards()) {
            if (card->workspace().id == earlier)
                first = card;
        }
        return first != nullptr;
    }));
    EXPECT_EQ(first->nameText(), QStringLiteral("First thread question"));
    first->tap();
    ASSERT_TRUE(waitUntil([&] { return switching->done; }));
    ASSERT_TRUE(waitUntil([&] { return page->rows().size() == 1; }));
    EXPECT_EQ(page->controller()->currentWorkspace()->id, earlier);
    EXPECT_EQ(shownAnswer(page->rows().first()), QStringLiteral("First answer."));
}

TEST_F(RagEndToEndTest, ATimelineSheetClosedMidStreamKeepsTheWholeAnswerInItsThread)
{
    // No idle timeout or force stop while the server holds the answer: only the closing is tested.
    useConfig({ { "ws_timeout", 600000 }, { "stop_delay", 600000 } });
    const QString answer = QStringLiteral("The launch moved to May.");
    server.setWsScript(kRagWs,
        WsScript()
            .data(QStringLiteral("The launch "))
            .hold()
            .data(QStringLiteral("moved to May."))
            .done({ { "output", answer.toStdString() } }));
    ASSERT_TRUE(startApp());
    TimelinePage* timeline = openTimeline();
    ASSERT_NE(timeline, nullptr);
    QPointer<RagPage> sheet = openAssistantSheet(timeline);
    ASSERT_NE(sheet, nullptr);
    const QString question = QStringLiteral("When is the launch?");
    ask(sheet, question);
    // The first part is in and showing; the server holds the rest.
    ASSERT_TRUE(waitUntil([&] {
        const QList<RagController::Record>& records = sheet->controller()->records();
        return !records.isEmpty() && records.first()->output == QStringLiteral("The launch ")
            && shownAnswer(newestRow(sheet)).startsWith(QStringLiteral("The launch"));
    }));
    const RagController::Record record = sheet->controller()->records().first();
    ASSERT_TRUE(record->id.has_value());
    const std::optional<qint64> thread = record->workspace_id;
    ASSERT_TRUE(thread.has_value());

    // Closed while the server holds the rest of the answer: the page goes, the stream goes on.
    WNavigatorUtils::safePop(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }));
    EXPECT_EQ(record->stat, 0);
    std::optional<RagChatRecordModel> stored = storedRecord(*record->id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->stat, 0);
    EXPECT_EQ(stored->output, QStringLiteral("The launch ")) << "the text so far is kept when the page goes";

    server.resumeWebSockets();
    ASSERT_TRUE(waitUntil([&] {
        stored = storedRecord(*record->id);
        return stored && stored->stat == 2;
    }));
    EXPECT_EQ(stored->output, answer);
    EXPECT_EQ(stored->message.value_or(QString()), QString()) << "the closing cancelled nothing";
    EXPECT_EQ(stored->workspace_id, thread);
    EXPECT_EQ(ragRequests().size(), 1);

    // Opened again from the timeline: a fresh thread; the history sheet brings back the first.
    RagPage* again = openAssistantSheet(timeline);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->controller()->currentWorkspace().has_value());
    EXPECT_NE(again->controller()->currentWorkspace()->id, thread);
    ASSERT_TRUE(switchThread(again, thread));
    ASSERT_TRUE(waitUntil([&] { return again->rows().size() == 1; }));
    RagExchangeRow* row = again->rows().first();
    EXPECT_EQ(row->record()->id, record->id);
    EXPECT_EQ(row->output()->content(), RagOutputView::Content::answer);
    EXPECT_EQ(shownAnswer(row), answer);
    EXPECT_NE(row->output()->footerButton(QStringLiteral("regenerate")), nullptr);
}
