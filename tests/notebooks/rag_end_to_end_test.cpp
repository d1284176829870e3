// The assistant over all notebooks through the app's root against the stand-in server: the whole
// app is installed and started as the executable starts it, the home page shows its chat section
// and the history sheet switches threads.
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
#include "kit/ui/w_ui_clock.h"
#include "kit/w_day_utils.h"
#include "notebooks/details/details_controller.h"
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

    // The app started, the home page's chat section shown and its opening done.
    RagPage* openChatSection()
    {
        await(AppStart::main(QPointer<QWidget>(&host)));
        root = host.findChild<AppRoot*>();
        if (!root || !waitUntil([&] { return root->findChild<HomePage*>() != nullptr; }))
            return nullptr;
        home = root->findChild<HomePage*>();
        home->handleRag();
        auto* page = qobject_cast<RagPage*>(home->ragPage());
        if (!page || !waitUntil([&] { return page->opened() && page->isVisible(); }))
            return nullptr;
        return page;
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

    QList<testserver::LoggedRequest> ragRequests() const { return server.requests(kRagWs, QStringLiteral("WS")); }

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
