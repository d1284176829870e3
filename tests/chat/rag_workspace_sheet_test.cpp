/*
 * Drives the workspace sheet over a navigator and a database and checks what it lists, how cards
 * are named, and what deleting, renaming, a failed query and a tap lead to. openSheet starts the
 * sheet as a watched task, whose outcome settles when the sheet closes with a workspace or with
 * nothing. Alerts and the rename sheet open on top of it, so the tests wait for them through
 * topView, press or submit, and then check both the database and the open sheet.
 */
#include "rag_page_fixture.h"

#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/w_day_utils.h"
#include "support/stderr_capture.h"
#include "ui_kit/scroll/w_pull_refresh_list_view.h"
#include "ui_kit/sheets/rename_sheet.h"
#include "ui_kit/controls/w_context_menu.h"
#include "ui_kit/tiles/empty.h"
#include "ui_kit/tiles/w_swipe_action_row.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>

using namespace ragpagetest;

namespace {

class RagWorkspaceSheetTest : public RagPageFixture {
protected:
    // The sheet over the navigator, its first page loaded.
    RagWorkspaceSheet* openSheet(std::optional<RagWorkspaceModel> current = std::nullopt)
    {
        // The task ends when the sheet closes, so it is watched and not awaited; awaiting it here
        // would never reach the checks. Each call replaces the outcome held in shown.
        shown = testsupport::watch(RagWorkspaceSheet::show(navigatorView.get(), std::move(current)));
        // ASSERT macros need a function that returns void, so a sheet that does not appear is
        // reported as null and the caller asserts on it.
        if (!waitUntil([&] { return topView<RagWorkspaceSheet>() != nullptr; }))
            return nullptr;
        RagWorkspaceSheet* sheet = topView<RagWorkspaceSheet>();
        EXPECT_EQ(sheet->stat(), WStat::loading);
        // The test moves the UI clock by hand; the sheet is still loading before this step, and
        // the wait after it ends on success and on error alike.
        WUiClock::instance().advance(16);
        EXPECT_TRUE(waitUntil([&] { return sheet->stat() != WStat::loading; }));
        drain();
        return sheet;
    }

    // Reads the row afresh from the database, so it shows what was stored and not what the sheet
    // holds. The row must exist, since the optional is dereferenced.
    RagWorkspaceModel workspace(qint64 id) { return *await(db.getById(id, dbRagWorkspaceTable())); }

    // Null means the sheet offers no card for that workspace, and tests use it to check just that.
    RagWorkspaceCard* cardOf(RagWorkspaceSheet* sheet, qint64 id)
    {
        for (RagWorkspaceCard* card : sheet->cards()) {
            if (card->workspace().id == id)
                return card;
        }
        return nullptr;
    }

    // Null while neither kind of alert is on top, so it can be polled; the helpers below need one
    // to be there.
    QWidget* alert() const
    {
        if (auto* mac = topView<WMacAlertView>())
            return mac;
        return topView<WIosAlertView>();
    }
    // Every text the alert on top shows.
    QString alertText() const
    {
        QStringList texts;
        for (WText* text : alert()->findChildren<WText*>())
            texts.append(text->text());
        for (QLabel* label : alert()->findChildren<QLabel*>())
            texts.append(label->text());
        // One text per line, so a test can split the result and match a whole text.
        return texts.join(QLatin1Char('\n'));
    }
    // Presses the alert's last button (its confirmation).
    void pressLast()
    {
        if (auto* mac = topView<WMacAlertView>())
            mac->buttons().last()->click();
        else
            topView<WIosAlertView>()->buttons().last()->click();
        drain();
    }

    std::shared_ptr<testsupport::TaskOutcome<std::optional<RagWorkspaceModel>>> shown;
};

} // namespace

TEST_F(RagWorkspaceSheetTest, NoWorkspacesShowsTheEmptyText)
{
    seedWorkspace(); // another user's below
    RagWorkspaceModel foreign;
    foreign.uid = 7;
    foreign.name = QStringLiteral("Not mine");
    await(db.insert(foreign, dbRagWorkspaceTable()));
    // The user's own rows go and the foreign one stays, so the empty text proves the list is
    // filtered by user and not merely that the table is empty.
    await(db.deleteWhere(dbRagWorkspaceTable(), QStringLiteral("uid = ?"), { kUserId }));
    RagWorkspaceSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->stat(), WStat::success);
    auto* empty = qobject_cast<Empty*>(sheet->content());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(qobject_cast<WText*>(empty->message())->text(), QStringLiteral("No chats yet"));
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("workspacesContent"))->height(),
        int(std::lround(WScreenUtil::instance().sh(0.55))));

    // Dismissing gives nothing back.
    WNavigatorUtils::safePop(navigatorView.get());
    ASSERT_TRUE(settled(shown));
    // The outer optional says that the task ended, the inner one what was chosen: ended, with
    // nothing chosen.
    EXPECT_EQ(*shown->value, std::nullopt);
}

TEST_F(RagWorkspaceSheetTest, PagesOfTwentyNewestFirstOnlyTheUsersOwn)
{
    // The two sides of a full page: 19 rows are a short page, so the end is known at once; 20 fill
    // it, and the end shows when the next page comes back empty.
    for (const int count : { 19, 20 }) {
        await(db.deleteWhere(dbRagWorkspaceTable()));
        for (int i = 1; i <= count; ++i)
            seedWorkspace(QStringLiteral("Thread %1").arg(i));
        RagWorkspaceModel foreign;
        foreign.uid = 7;
        foreign.name = QStringLiteral("Not mine");
        // Inserted last, so it would head the list if other users' rows were let in.
        await(db.insert(foreign, dbRagWorkspaceTable()));

        RagWorkspaceSheet* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->workspaces().size(), count);
        EXPECT_EQ(sheet->workspaces().first().name, QStringLiteral("Thread %1").arg(count)) << "newest first";
        for (const RagWorkspaceModel& item : sheet->workspaces())
            EXPECT_EQ(item.uid, kUserId);
        if (count == 19) {
            EXPECT_FALSE(sheet->hasMore());
            EXPECT_EQ(sheet->refreshController()->loadState(), WRefreshController::LoadState::noMore);
        } else {
            EXPECT_TRUE(sheet->hasMore());
            EXPECT_EQ(sheet->refreshController()->loadState(), WRefreshController::LoadState::idle);
            // Past the end: page 1 comes back empty, then no more data.
            await(sheet->load(sheet->page() + 1));
            // Pages count from 0. The empty read still moves the page to 1 and leaves the 20 rows
            // in place.
            EXPECT_EQ(sheet->page(), 1);
            EXPECT_EQ(sheet->workspaces().size(), 20);
            EXPECT_EQ(sheet->refreshController()->loadState(), WRefreshController::LoadState::noMore);
            await(sheet->load(2));
            EXPECT_EQ(sheet->page(), 1) << "no further page is read";
        }
        EXPECT_EQ(sheet->cards().size(), count);
        // Closed before the next count, or openSheet would find this sheet on top and take it for
        // the new one.
        WNavigatorUtils::safePop(navigatorView.get());
        ASSERT_TRUE(settled(shown));
    }
}

TEST_F(RagWorkspaceSheetTest, CardsShowNameDateAndTheCurrentCheck)
{
    // No name, a name of spaces and a padded name: the first two show the untitled text, the third
    // is trimmed.
    const qint64 untitled = seedWorkspace();
    const qint64 blank = seedWorkspace(QStringLiteral("   "));
    const qint64 named = seedWorkspace(QStringLiteral("  Launch plan  "));
    seedRecord(answered(named, QStringLiteral("When?"), QStringLiteral("Friday")));
    RagWorkspaceSheet* sheet = openSheet(workspace(named));
    ASSERT_NE(sheet, nullptr);
    const RagWorkspaceModel stored = workspace(untitled);
    // A thread without a name is called a chat, as the sheet's other texts call it.
    EXPECT_EQ(cardOf(sheet, untitled)->nameText(), QStringLiteral("Untitled chat"));
    EXPECT_EQ(cardOf(sheet, blank)->nameText(), QStringLiteral("Untitled chat"));
    EXPECT_EQ(cardOf(sheet, named)->nameText(), QStringLiteral("Launch plan"));
    EXPECT_EQ(cardOf(sheet, untitled)->dateText(), WDateTimeExtension::displayText(stored.created_time->toQDateTime()));
    EXPECT_TRUE(cardOf(sheet, named)->checked());
    EXPECT_FALSE(cardOf(sheet, untitled)->checked());
    // The delete question and the rename sheet name an untitled one by its date.
    EXPECT_EQ(RagWorkspaceSheet::storedName(stored), cardOf(sheet, untitled)->dateText());
    // A model with neither name nor creation time gives an empty stored name, while its date text
    // falls back to the present.
    EXPECT_EQ(RagWorkspaceSheet::storedName(RagWorkspaceModel {}), QString());
    RagWorkspaceModel none;
    EXPECT_EQ(RagWorkspaceSheet::dateText(none),
        WDateTimeExtension::displayText(QDateTime::fromMSecsSinceEpoch(WDayUtils::now())));

    // The context menu and the swipe actions: edit, then delete shown as destructive; a swiped
    // delete of the current one meets the alert.
    auto* row = sheet->findChild<WSwipeActionRow*>(QStringLiteral("workspace_%1").arg(named));
    // Rows carry the workspace id in their object name, as in workspace_5 for id 5.
    ASSERT_NE(row, nullptr);
    QStringList ids;
    for (const WSwipeActionItem& item : row->items())
        ids.append(item.id);
    EXPECT_EQ(ids, QStringList({ "edit", "delete" }));
    EXPECT_FALSE(row->items().first().isDestructive);
    EXPECT_TRUE(row->items().last().isDestructive);
    QMenu* menu = row->findChild<WContextMenu*>()->buildMenu();
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.append(action->text());
    menu->deleteLater();
    EXPECT_EQ(titles, QStringList({ "Edit", "Delete" }));
    // Index 1 is delete in the order checked above, and named is the current workspace, so the
    // alert refuses it.
    row->triggerAction(1);
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    EXPECT_TRUE(alertText().contains(tr(Msg::sheetRagWorkspacesUnableToDelete)));
    pressLast();
    EXPECT_EQ(workspaces().size(), 3);

    // A tap closes the sheet with that workspace.
    cardOf(sheet, untitled)->tap();
    ASSERT_TRUE(settled(shown));
    ASSERT_TRUE(shown->value->has_value());
    EXPECT_EQ((*shown->value)->id, untitled);
}

TEST_F(RagWorkspaceSheetTest, DeletingRemovesTheWorkspaceWithItsRecordsButNotTheCurrentOne)
{
    const qint64 keep = seedWorkspace(QStringLiteral("Keep"));
    // A name that is a question itself: the question asked about it shows one mark.
    const qint64 gone = seedWorkspace(QStringLiteral("Who is on the interview panel?"));
    // Records go into the workspace to be deleted, the kept one and none at all: a delete with too
    // wide a condition would take more than the first two.
    seedRecord(answered(gone, QStringLiteral("a"), QStringLiteral("b")));
    seedRecord(answered(gone, QStringLiteral("c"), QStringLiteral("d")));
    const qint64 other = seedRecord(answered(keep, QStringLiteral("e"), QStringLiteral("f")));
    const qint64 loose = seedRecord(answered(std::nullopt, QStringLiteral("g"), QStringLiteral("h")));
    RagWorkspaceSheet* sheet = openSheet(workspace(keep));
    ASSERT_NE(sheet, nullptr);

    // The current one: an information alert, nothing deleted.
    auto refused = testsupport::watch(sheet->handleAction(QStringLiteral("delete"), workspace(keep)));
    // handleAction waits for the alert to be answered, so it is watched while the test presses the
    // button, and it settles afterwards.
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    EXPECT_TRUE(alertText().contains(tr(Msg::sheetRagWorkspacesUnableToDelete))) << alertText().toStdString();
    EXPECT_TRUE(alertText().contains(tr(Msg::sheetRagWorkspacesUnableToDeleteDescription)));
    // The real reason: the chat is the one open, not one that is answering.
    EXPECT_TRUE(alertText().contains(QStringLiteral("This chat is open right now."))) << alertText().toStdString();
    EXPECT_FALSE(alertText().contains(QStringLiteral("answering")));
    pressLast();
    ASSERT_TRUE(settled(refused));
    EXPECT_EQ(workspaces().size(), 2);

    // Another one: confirmed, it goes with its records; the others stay.
    auto deleting = testsupport::watch(sheet->handleAction(QStringLiteral("delete"), workspace(gone)));
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    // The list's contains matches a whole line, so a second question mark after the closing quote
    // would fail here.
    EXPECT_TRUE(alertText().split(QLatin1Char('\n')).contains(QStringLiteral("Delete \u201CWho is on the interview panel?\u201D")))
        << alertText().toStdString();
    pressLast();
    ASSERT_TRUE(settled(deleting));
    drain();
    ASSERT_EQ(workspaces().size(), 1);
    EXPECT_EQ(workspaces().first().id, keep);
    QList<qint64> left;
    for (const RagChatRecordModel& record : rows())
        left.append(*record.id);
    EXPECT_EQ(left, QList<qint64>({ other, loose }));
    // The open sheet drops the entry and its card without being opened again.
    EXPECT_EQ(sheet->workspaces().size(), 1);
    EXPECT_EQ(cardOf(sheet, gone), nullptr);
    // Unknown actions do nothing.
    await(sheet->handleAction(QStringLiteral("share"), workspace(keep)));
    EXPECT_EQ(workspaces().size(), 1);
}

TEST_F(RagWorkspaceSheetTest, RenamingTrimsAndKeepsToFortyNineCharacters)
{
    const qint64 id = seedWorkspace(QStringLiteral("Old name"));
    RagWorkspaceSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    auto editing = testsupport::watch(sheet->handleAction(QStringLiteral("edit"), workspace(id)));
    ASSERT_TRUE(waitUntil([&] { return topView<RenameSheet>() != nullptr; }));
    RenameSheet* rename = topView<RenameSheet>();
    EXPECT_EQ(rename->field()->text(), QStringLiteral("Old name"));

    // Uses the raw pointer to the rename sheet, so it must not be called once a submit has been
    // accepted and closed that sheet.
    const auto submit = [&](const QString& text) {
        rename->field()->setText(text);
        rename->submit();
        drain();
    };
    submit(QStringLiteral("  Old name  "));
    EXPECT_EQ(topView<RenameSheet>(), rename) << "the same text changes nothing";
    submit(QString(50, QLatin1Char('x')));
    EXPECT_EQ(topView<RenameSheet>(), rename) << "50 characters are ignored";
    EXPECT_EQ(workspace(id).name, QStringLiteral("Old name"));
    // 49 letters and two spaces make 51 characters typed, yet the name is accepted: the length is
    // measured after trimming.
    const QString longest(49, QLatin1Char('y'));
    submit(QStringLiteral(" ") + longest + QStringLiteral(" "));
    ASSERT_TRUE(settled(editing));
    EXPECT_EQ(workspace(id).name, longest);
    EXPECT_EQ(cardOf(sheet, id)->nameText(), longest);
    // The rename sheet is gone and the workspace sheet is on top again.
    EXPECT_EQ(topView<RagWorkspaceSheet>(), sheet);
}

TEST_F(RagWorkspaceSheetTest, AFailingQueryShowsTheErrorViewAndRetryReloads)
{
    seedWorkspace(QStringLiteral("Back again"));
    // A database that is not opened here becomes the shared one, so the sheet's first read fails.
    // The fixture's helpers keep using db directly.
    WDb broken;
    WDb::setInstance(&broken);
    RagWorkspaceSheet* sheet = nullptr;
    QString logged;
    {
        // The capture covers just the failing load, so the tagged line in the log comes from it.
        testsupport::StderrCapture errors;
        sheet = openSheet();
        logged = errors.text();
    }
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->stat(), WStat::error);
    EXPECT_TRUE(logged.contains(QStringLiteral("[RagWorkspaceSheet]"))) << logged.toStdString();
    EXPECT_EQ(sheet->refreshController()->refreshState(), WRefreshController::RefreshState::failed);
    // The retry reads page 0 again.
    WDb::setInstance(&db);
    sheet->onRefresh();
    ASSERT_TRUE(waitUntil([&] { return sheet->stat() == WStat::success; }));
    EXPECT_EQ(sheet->workspaces().size(), 1);
    EXPECT_EQ(sheet->cards().size(), 1);
}

TEST_F(RagWorkspaceSheetTest, ThePageSwitchesToTheChosenThread)
{
    const qint64 id = seedWorkspace(QStringLiteral("Earlier"));
    seedRecord(answered(id, QStringLiteral("Old question"), QStringLiteral("Old answer")));
    RagPage* page = openPage();
    EXPECT_TRUE(page->controller()->records().isEmpty());
    auto switching = testsupport::watch(page->controller()->handleTapHistory());
    ASSERT_TRUE(waitUntil([&] { return topView<RagWorkspaceSheet>() != nullptr; }));
    // The page opens the sheet itself here, so the clock step that openSheet makes is made by
    // hand.
    WUiClock::instance().advance(16);
    RagWorkspaceSheet* sheet = topView<RagWorkspaceSheet>();
    ASSERT_TRUE(waitUntil([&] { return cardOf(sheet, id) != nullptr; }));
    // The page opened on a new thread without a question: it is not offered, and once left it is
    // gone, where it would have stayed as an untitled entry.
    const qint64 opened = page->controller()->currentWorkspace()->id.value_or(-1);
    EXPECT_EQ(cardOf(sheet, opened), nullptr);
    EXPECT_EQ(sheet->workspaces().size(), 1);
    cardOf(sheet, id)->tap();
    ASSERT_TRUE(settled(switching));
    drain();
    ASSERT_EQ(page->controller()->records().size(), 1);
    EXPECT_EQ(page->controller()->currentWorkspace()->id, id);
    // One row is left of the two that existed while the sheet was open: the seeded thread.
    ASSERT_EQ(workspaces().size(), 1);
    EXPECT_EQ(workspaces().first().id, id);
    ASSERT_EQ(page->rows().size(), 1);
    EXPECT_EQ(markdownText(page->rows().first()->output()->markdownView()), QStringLiteral("Old answer"));
}
