/*
 * Checks how RagController picks, shows, leaves and drops workspaces, and that an answer still
 * reaches its row when the thread or the whole page goes away. On opening, the id stored under
 * rag_workspace_id and the records found decide between keeping an empty thread, making a new one
 * and having none yet. Switching goes through handleTapHistory, which asks a sheet; here
 * sheetChoosing supplies the choice, so the tests name the workspace when they make the
 * controller.
 */
#include "rag_fixture.h"

#include "kit/store/w_storage_utils.h"

using namespace ragtest;
using testsupport::HostileHttp;

namespace {

class RagWorkspaceTest : public RagFixture {
protected:
    // Must run before makeController, which reads the stored id while opening.
    static void remember(qint64 workspace)
    {
        await(WStorageUtils::putInt(QStringLiteral("rag_workspace_id"), workspace));
    }
    static std::optional<qint64> remembered() { return WStorageUtils::getInt(QStringLiteral("rag_workspace_id")); }

    // A sheet that yields the workspace with `id`, as stored.
    RagController::WorkspaceSheet sheetChoosing(std::optional<qint64> id)
    {
        // The captures live in the function object, not in the coroutine's frame; nothing after
        // the co_await reads them, so resuming does not depend on them.
        return [this, id](std::optional<RagWorkspaceModel> current) -> QCoro::Task<std::optional<RagWorkspaceModel>> {
            // Noted before the choice is looked at, so a sheet that picks nothing is recorded too.
            shownWith.append(current ? current->id : std::nullopt);
            if (!id)
                co_return std::nullopt;
            std::optional<RagWorkspaceModel> found = co_await db.getById(*id, dbRagWorkspaceTable());
            co_return found;
        };
    }

    QList<std::optional<qint64>> shownWith;
};

} // namespace

// A remembered thread that already has records is not continued: opening makes a second, unnamed
// one and remembers that instead.
TEST_F(RagWorkspaceTest, ARememberedWorkspaceWithRecordsMovesOnToANewOne)
{
    const qint64 used = seedWorkspace(QStringLiteral("Used"));
    seedRecord(answered(used, QStringLiteral("q"), QStringLiteral("a")));
    remember(used);
    auto controller = makeController();
    ASSERT_TRUE(controller->currentWorkspace());
    EXPECT_NE(controller->currentWorkspace()->id, used);
    EXPECT_EQ(remembered(), controller->currentWorkspace()->id);
    EXPECT_EQ(controller->currentWorkspace()->uid, kUserId);
    EXPECT_FALSE(controller->currentWorkspace()->name);
    EXPECT_TRUE(controller->records().isEmpty());
    EXPECT_EQ(workspaces().size(), 2);

    // The new one is empty: the next opening keeps it, and a new workspace is refused.
    auto next = makeController();
    EXPECT_EQ(next->currentWorkspace()->id, controller->currentWorkspace()->id);
    await(next->handleCreateWorkspace());
    EXPECT_EQ(workspaces().size(), 2);
}

// With no workspace and no record stored, opening makes none; the first question creates it, names
// it after its own text and remembers it.
TEST_F(RagWorkspaceTest, AFirstQuestionWithoutAWorkspaceMakesOne)
{
    auto controller = makeController();
    EXPECT_FALSE(controller->currentWorkspace());
    EXPECT_TRUE(workspaces().isEmpty());
    ask(controller, QStringLiteral("The very first question"));
    ASSERT_TRUE(idle(controller));
    ASSERT_EQ(workspaces().size(), 1);
    EXPECT_EQ(workspaces()[0].name, QStringLiteral("The very first question"));
    EXPECT_EQ(rows()[0].workspace_id, workspaces()[0].id);
    EXPECT_EQ(remembered(), workspaces()[0].id);

    // The next opening finds the thread through the sheet: it is a workspace of its own.
    auto next = makeController({ .workspaceSheet = sheetChoosing(workspaces()[0].id) });
    EXPECT_NE(next->currentWorkspace()->id, workspaces()[0].id);
    await(next->handleTapHistory());
    ASSERT_EQ(next->records().size(), 1);
    EXPECT_EQ(next->records()[0]->input, QStringLiteral("The very first question"));
}

TEST_F(RagWorkspaceTest, AWorkspaceShowsItsNewestHundredRecords)
{
    const qint64 big = seedWorkspace(QStringLiteral("Big"));
    const qint64 other = seedWorkspace(QStringLiteral("Other"));
    QList<RagChatRecordModel> batch;
    for (int i = 0; i < 150; ++i)
        batch.append(answered(big, QStringLiteral("q%1").arg(i), QStringLiteral("a")));
    batch.append(answered(other, QStringLiteral("elsewhere"), QStringLiteral("a")));
    // This entry and the one before it are newer than the rest, so they would lead the list if the
    // filter by user or by workspace were missing.
    batch.append(answered(big, QStringLiteral("someone else's"), QStringLiteral("a"), 7));
    // The checks rely on the ids coming back in batch order. ids[149] is q149, the newest of the
    // thread's own, and the hundredth from there is ids[50], since 149 - 50 + 1 = 100.
    const QList<qint64> ids = await(db.batchInsert(batch, dbRagChatRecordTable()));
    auto controller = makeController({ .workspaceSheet = sheetChoosing(big) });
    await(controller->handleTapHistory());
    ASSERT_EQ(controller->records().size(), 100);
    EXPECT_EQ(controller->records().first()->id, ids[149]);
    EXPECT_EQ(controller->records().last()->id, ids[50]);
}

TEST_F(RagWorkspaceTest, ARecordLeftInProgressShowsAsCancelled)
{
    const qint64 workspace = seedWorkspace();
    RagChatRecordModel cut = answered(workspace, QStringLiteral("cut off"), QStringLiteral("half"));
    cut.stat = 0;
    const qint64 id = seedRecord(cut);
    auto controller = makeController({ .workspaceSheet = sheetChoosing(workspace) });
    await(controller->handleTapHistory());
    ASSERT_EQ(controller->records().size(), 1);
    EXPECT_EQ(controller->records()[0]->stat, 1);
    EXPECT_EQ(controller->records()[0]->message, tr(Msg::commonCancelled));
    EXPECT_EQ(controller->records()[0]->output, QStringLiteral("half"));
    // The cancelled state exists in the shown copy alone; the stored row keeps stat 0 and no
    // message.
    EXPECT_EQ(row(id)->stat, 0);
    EXPECT_FALSE(row(id)->message);
}

TEST_F(RagWorkspaceTest, HistoryTakesTheNewestAnsweredRecordsOldestFirst)
{
    // Five rows, limit 3. The failed one is not counted, so the newest three are the one with the
    // empty input, "third" and "second". The empty one is then left out but has used a place,
    // which is why "oldest" is missing and two entries are sent.
    configure(Json { { "max_history", 3 } });
    const qint64 workspace = seedWorkspace();
    seedRecord(answered(workspace, QStringLiteral("oldest"), QStringLiteral("r0")));
    seedRecord(answered(workspace, QStringLiteral("second"), QStringLiteral("r1")));
    RagChatRecordModel failed = answered(workspace, QStringLiteral("failed"), QStringLiteral("r2"));
    failed.stat = 1;
    seedRecord(failed);
    RagChatRecordModel tool = answered(workspace, QStringLiteral("third"), QStringLiteral("[]"));
    tool.type = 1;
    seedRecord(tool);
    seedRecord(answered(workspace, QString(), QStringLiteral("r4")));
    auto controller = makeController({ .workspaceSheet = sheetChoosing(workspace) });
    await(controller->handleTapHistory());
    ask(controller, QStringLiteral("Now"));
    ASSERT_TRUE(idle(controller));
    EXPECT_EQ(frame()["history"], Json::parse(R"([{"type":0,"input":"second","response":"r1"},
        {"type":1,"input":"third","response":"[]"}])"));

    // "max_history" 0 (the default) sends none.
    configure(Json::object());
    // The same controller picks up the changed limit, so the setting is not kept from the time of
    // opening.
    ask(controller, QStringLiteral("Again"));
    ASSERT_TRUE(idle(controller));
    EXPECT_EQ(frame(2)["history"], Json::array());
}

TEST_F(RagWorkspaceTest, SwitchingWorkspacesMidStreamFinishesTheAnswerInItsRow)
{
    const qint64 other = seedWorkspace(QStringLiteral("Other"));
    seedRecord(answered(other, QStringLiteral("before"), QStringLiteral("a")));
    ragScript(WsScript().data(QStringLiteral("Begun ")).hold().data(QStringLiteral("and ended.")).done());
    auto controller = makeController({ .workspaceSheet = sheetChoosing(other) });
    ask(controller, QStringLiteral("Long answer"));
    // Held here, so the row can be found by its id after the switch has replaced the shown
    // records.
    const Record record = controller->currentRecord();
    ASSERT_TRUE(waitUntil([&] { return record->output == QStringLiteral("Begun "); }));
    // A new workspace is refused while busy; switching is not.
    const qint64 asked = controller->currentWorkspace()->id.value();
    await(controller->handleCreateWorkspace());
    EXPECT_EQ(controller->currentWorkspace()->id, asked);
    await(controller->handleTapHistory());
    EXPECT_EQ(controller->currentWorkspace()->id, other);
    EXPECT_EQ(remembered(), other);
    ASSERT_EQ(controller->records().size(), 1);
    server.resumeWebSockets();
    ASSERT_TRUE(idle(controller));
    EXPECT_EQ(row(*record->id)->output, QStringLiteral("Begun and ended."));
    EXPECT_EQ(row(*record->id)->stat, 2);
    EXPECT_EQ(row(*record->id)->workspace_id, asked);
    EXPECT_EQ(controller->records().size(), 1);

    // Choosing the current workspace, or nothing, changes nothing.
    auto none = makeController({ .workspaceSheet = sheetChoosing(std::nullopt) });
    // controller's sheet yields the workspace that is already current and none's yields nothing;
    // neither call may cause a redraw.
    const int before = redraws;
    await(controller->handleTapHistory());
    await(none->handleTapHistory());
    EXPECT_EQ(redraws, before);
    EXPECT_EQ(shownWith.last(), none->currentWorkspace() ? none->currentWorkspace()->id : std::nullopt);
}

TEST_F(RagWorkspaceTest, ADeletedRememberedWorkspaceReadsEveryRecordAndMovesOn)
{
    remember(999);
    seedRecord(answered(std::nullopt, QStringLiteral("loose"), QStringLiteral("a")));
    auto controller = makeController();
    // Id 999 has no row, but a record exists, so opening makes a workspace. With nothing stored at
    // all it makes none, as in the first question test.
    ASSERT_TRUE(controller->currentWorkspace());
    EXPECT_NE(controller->currentWorkspace()->id, 999);
    EXPECT_TRUE(controller->records().isEmpty());
}

// The page goes while the answer is awaited, while it streams, and while tools run: the row
// still ends complete.
TEST_F(RagWorkspaceTest, APageClosedMidExchangeLosesNothing)
{
    // A weak pointer watches the controller without prolonging its life, so its expiry shows when
    // the exchange has let go.
    std::weak_ptr<RagController> weak;
    // Closes the controller while it is still owned, then drops the fixture's references. weak is
    // read at the time of the call, so one lambda serves all three parts.
    const auto closePage = [&] {
        if (const std::shared_ptr<RagController> controller = weak.lock())
            controller->close();
        controllers.clear();
    };

    // Waiting for the first text.
    ragScript(WsScript().hold().data(QStringLiteral("Late answer")).done());
    auto controller = makeController();
    weak = controller;
    ask(controller, QStringLiteral("Waiting"));
    const qint64 waiting = *controller->currentRecord()->id;
    ASSERT_TRUE(ragArrived(1));
    // The test's own reference goes first; with it in place the controller would outlive the
    // exchange and could not be released.
    controller.reset();
    closePage();
    EXPECT_FALSE(weak.expired());
    server.resumeWebSockets();
    ASSERT_TRUE(released(weak));
    EXPECT_EQ(row(waiting)->stat, 2);
    EXPECT_EQ(row(waiting)->output, QStringLiteral("Late answer"));

    // Streaming: the text so far is written at once.
    ragScript(WsScript().data(QStringLiteral("Part one, ")).hold().data(QStringLiteral("part two.")).done());
    controller = makeController();
    weak = controller;
    ask(controller, QStringLiteral("Streaming"));
    const Record streaming = controller->currentRecord();
    ASSERT_TRUE(waitUntil([&] { return streaming->output == QStringLiteral("Part one, "); }));
    controller.reset();
    closePage();
    // Checked before the server resumes: closing wrote the first part, and stat 0 says the answer
    // is not over.
    EXPECT_EQ(row(*streaming->id)->output, QStringLiteral("Part one, "));
    EXPECT_EQ(row(*streaming->id)->stat, 0);
    server.resumeWebSockets();
    ASSERT_TRUE(released(weak));
    EXPECT_EQ(row(*streaming->id)->output, QStringLiteral("Part one, part two."));
    EXPECT_EQ(row(*streaming->id)->stat, 2);

    // Mid-round-trip: the page goes while the http call is under way.
    skills->setEnabled(QStringLiteral("weather"), true);
    HostileHttp echo;
    // The page closes inside the server's handler, before the reply is sent, so the call is
    // certain to be under way.
    echo.respond = [&](const HostileHttp::Request&) {
        closePage();
        return HostileHttp::response(200, "OK", "pong");
    };
    const Json calls = Json::array({ { { "id", "c1" }, { "name", "http" },
        { "args", { { "method", "GET" }, { "url", echo.url("/ping").toStdString() } } } } });
    server.setWsScript(kRagPath, WsScript());
    // No "done" follows this frame; the calls run on the "tools" frame all the same.
    queueRag(WsScript().tools(QString::fromStdString(calls.dump())));
    queueRag(WsScript().data(QStringLiteral("Pong came back.")).done());
    controller = makeController();
    weak = controller;
    ask(controller, QStringLiteral("Round trip"));
    // Dropped at once, so that closePage, run later by the handler, finds no other owner in the
    // test.
    controller.reset();
    ASSERT_TRUE(released(weak));
    const RagChatRecordModel results = rows().last();
    EXPECT_EQ(results.type, 2);
    EXPECT_EQ(results.stat, 2);
    EXPECT_EQ(results.output, QStringLiteral("Pong came back."));
    // The reply came after the page had closed, yet it was stored and led to the final answer.
    EXPECT_TRUE(results.input->contains(QStringLiteral("pong")));
}

// A thread opened and left without a question is not kept; one that holds records is.
TEST_F(RagWorkspaceTest, SwitchingAwayFromAThreadWithoutAQuestionDropsIt)
{
    const qint64 earlier = seedWorkspace(QStringLiteral("Earlier"));
    seedRecord(answered(earlier, QStringLiteral("q"), QStringLiteral("a")));
    const qint64 other = seedWorkspace(QStringLiteral("Other"));
    seedRecord(answered(other, QStringLiteral("q2"), QStringLiteral("a2")));
    auto controller = makeController({ .workspaceSheet = sheetChoosing(earlier) });
    // Opening made a thread of its own beside the two seeded ones, and this is the one the switch
    // drops.
    const qint64 fresh = controller->currentWorkspace()->id.value();
    EXPECT_EQ(workspaces().size(), 3);
    await(controller->handleTapHistory());
    QList<qint64> left;
    for (const RagWorkspaceModel& workspace : workspaces())
        left.append(*workspace.id);
    EXPECT_FALSE(left.contains(fresh));
    EXPECT_TRUE(left.contains(earlier) && left.contains(other));
    EXPECT_EQ(controller->currentWorkspace()->id, earlier);
}
