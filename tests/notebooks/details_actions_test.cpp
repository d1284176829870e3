/*
 * Drives the notebook page's controller through its quick-action sheet, its gate before a chat,
 * its actions on the first source and its ways into the chat. Each test calls pageWith, which
 * fills the shared model, notes the route count and makes a SpyDetails; the test then spawns a
 * handler and waits for a sheet, an alert or a server request. Delays run on a clock the test
 * moves itself with advance, so a wait can be checked to the millisecond. The last two tests put
 * the spy under a real DetailsPage to check that its bars and content follow the controller.
 */
#include "details_fixture.h"

#include "kit/async/spawn.h"
#include "kit/models/w_option_item.h"
#include "notebooks/bars/details_page_bottom.h"
#include "notebooks/bars/dp_top.h"
#include "notebooks/content/dp_content_source_notes.h"
#include "ui_kit/widgets/w_container.h"
#include "notes/catalog/action_list.h"
#include "support/recording_content_actions.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace detailstest {
namespace {

class DetailsActionsTest : public DetailsFixture {
protected:
    void TearDown() override
    {
        // Pops whatever a test left open, one route at a time, down to the count pageWith noted.
        // Draining after each pop lets it take effect before the size is read again, and the limit
        // of ten keeps a route that will not close from hanging the run.
        for (int i = 0; i < 10 && int(nav->routes().size()) > baseRoutes && nav->currentRoute()->view(); ++i) {
            WNavigatorUtils::safePop(nav->currentRoute()->view());
            kittest::drainEvents();
        }
        NoteCreateUtils::resetForTests();
        DetailsFixture::TearDown();
    }

    // A page of notebook 101 whose first source is `source` (none when null), not opened: the
    // gate and the sheet need no start-up work.
    SpyDetails* pageWith(const char* source)
    {
        // Taken before the page does anything, so a later count equal to baseRoutes means that no
        // sheet or alert was left open.
        baseRoutes = int(nav->routes().size());
        model = serverNotebook(101);
        if (source)
            addSource(source);
        sources->setCurrentNotebook(model, false);
        auto* page = new SpyDetails({ .notebook = model }, host);
        // The tests that hand the spy to a DetailsPage take it out of this list again, because
        // they delete that page themselves.
        pages.append(page);
        return page;
    }

    // Row ids carry a prefix: "b_" and the action's id for a built-in action, "t_" and the
    // template's id for a template, so template 7 is "t_7". actionOfRow takes the same ids.
    QStringList rowIds(const SpyDetails& page) const
    {
        QStringList ids;
        for (const WOptionItem& row : page.quickActions().quickActionRows())
            ids.append(row.id);
        return ids;
    }

    TDraggableMenuSheet* sheet() const { return top<TDraggableMenuSheet>(); }

    // The texts of the information alert once it shows; then its one button is pressed.
    std::optional<QStringList> answerInfo()
    {
        // A time-out gives nullopt, which callers assert on, so a missing alert fails the test
        // instead of dereferencing null here.
        if (!testsupport::waitUntil([&] { return top<WIosAlertView>() != nullptr; }))
            return std::nullopt;
        WIosAlertView* alert = top<WIosAlertView>();
        // The texts are copied before the click, since the labels may not outlive the alert it
        // answers.
        QStringList texts;
        for (QLabel* label : alert->findChildren<QLabel*>())
            texts.append(label->text());
        alert->buttons().first()->click();
        kittest::drainEvents();
        return texts;
    }

    NotebookModel model;
    int baseRoutes = 0;
};

TEST_F(DetailsActionsTest, WithoutSourcesTheGateAllowsAndSourceActionsDoNothing)
{
    SpyDetails* page = pageWith(nullptr);
    // A known text makes a copy that ran by mistake visible: the clipboard would no longer read
    // "before".
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    EXPECT_TRUE(await(page->beforeChat()));
    for (const char* id : { "copy", "export", "export_audio", "edit_source", "unknown" })
        page->handleOnAction(QString::fromLatin1(id));
    kittest::drainEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(int(nav->routes().size()), baseRoutes);
}

TEST_F(DetailsActionsTest, SourceActionsWorkOnTheFirstSource)
{
    auto actions = std::make_shared<sourcestest::RecordingContentActions>();
    // The recorder replaces the process-wide instance, so it has to be put back before the test
    // ends. The local shared_ptr keeps its calls readable after that.
    SourceContentActions::setInstance(actions);
    SpyDetails* page = pageWith(R"({"id": 11, "nid": 101, "type": "text2", "content": "Typed"})");
    for (const char* id : { "copy", "export", "export_audio", "edit_source", "unknown" })
        page->handleOnAction(QString::fromLatin1(id));
    kittest::drainEvents();
    SourceContentActions::setInstance(nullptr);
    // Five ids give four calls: "unknown" adds none, and "export" arrives as a share. 11 is the
    // source's id and 101 the notebook's.
    EXPECT_EQ(actions->calls,
        QStringList({ "copy 11 ts=1 wm=1", "share 11 nb=101 ts=1 wm=1", "audio 11", "edit 11" }));
}

TEST_F(DetailsActionsTest, AFailedTranscriptionRefusesSilently)
{
    SpyDetails* page = pageWith(R"({"id": 11, "nid": 101, "type": "uploaded_audio2",
        "payload": {"transcribe": {"stat": "error"}, "url": "u"}})");
    EXPECT_FALSE(await(page->beforeChat()));
    spawn(page->quickActions().handleAI(), QStringLiteral("test"));
    spawn(page->handleSubmit(), QStringLiteral("test"));
    // Well past the 100 ms that handleSubmit waits before it opens a chat, so the empty list below
    // is a refusal and not a look taken too early.
    advance(300);
    // An unchanged route count also rules out an alert, which is what makes the refusal silent.
    EXPECT_EQ(int(nav->routes().size()), baseRoutes);
    EXPECT_FALSE(page->quickActions().sheetShowing());
    EXPECT_TRUE(page->chats.isEmpty());
}

TEST_F(DetailsActionsTest, ATranscribingSourceShowsItsWarningAndNoSheet)
{
    SpyDetails* page = pageWith(R"({"id": 11, "nid": 101, "type": "uploaded_audio2",
        "payload": {"transcribe": {"stat": "loading", "job_name": "j"}}})");
    spawn(page->quickActions().handleAI(), QStringLiteral("test"));
    // handleAI shows its warning first; answering it and draining events lets the handler run on,
    // so that the missing sheet below means something.
    const std::optional<QStringList> alert = answerInfo();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->contains(QStringLiteral("Transcribing"))) << alert->join(QLatin1Char('|')).toStdString();
    kittest::drainEvents();
    EXPECT_FALSE(page->quickActions().sheetShowing());
    EXPECT_FALSE(sheet());
}

TEST_F(DetailsActionsTest, AnUnsyncedLiveRecordingWarnsAndADoublePressStartsOneSync)
{
    SpyDetails* page = pageWith(R"({"id": 11, "nid": 101, "type": "audio2", "payload": {"is_live": true,
        "is_sync": false, "url": "source/t11.txt"}, "audio_transcript": [{"start": 0, "speaker": "A", "content": "hi"}]})");
    // Holding the upload's reply keeps the first sync in progress while the second press arrives.
    server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_gcp_upload"), Scripted::hold());
    for (int press = 0; press < 2; ++press) {
        spawn(page->quickActions().handleAI(), QStringLiteral("test"));
        const std::optional<QStringList> alert = answerInfo();
        ASSERT_TRUE(alert);
        EXPECT_TRUE(alert->contains(QStringLiteral("Uploading"))) << alert->join(QLatin1Char('|')).toStdString();
        // On the first pass this waits for the upload to reach the server. On the second it
        // already holds, and a second upload would show in the count after the loop.
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.heldCount() == 1; }));
        kittest::drainEvents();
    }
    EXPECT_TRUE(page->syncingSource());
    EXPECT_EQ(count(QStringLiteral("/rest/zub_gcp_upload")), 1);
    EXPECT_FALSE(sheet());
    // The scripts go before the release, so no later upload is held. The wait that follows lets
    // the sync end inside this test.
    server.clearScripts();
    server.releaseHeld();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->syncingSource(); }));
}

TEST_F(DetailsActionsTest, TheSheetOpensOnceAndLeavesOutMediaRowsForImages)
{
    SpyDetails* page = pageWith(nullptr);
    const QStringList plain = rowIds(*page);
    // How many of the two media rows the plain list has, 1 or 2. With both present, the image's
    // list must be exactly two rows shorter; with neither, the checks for their absence would
    // prove nothing, hence the minimum of 1.
    const int media = int(plain.contains(QStringLiteral("b_podcast"))) + int(plain.contains(QStringLiteral("b_brainrot")));
    EXPECT_GE(media, 1);
    spawn(page->quickActions().handleAI(), QStringLiteral("test"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_TRUE(page->quickActions().sheetShowing());
    TDraggableMenuSheet* shown = sheet();
    spawn(page->quickActions().handleAI(), QStringLiteral("test"));
    kittest::drainEvents();
    // The same pointer shows that the first sheet was not replaced, and the count of one that no
    // second sheet lies beneath it.
    EXPECT_EQ(sheet(), shown);
    EXPECT_EQ(nav->findChildren<TDraggableMenuSheet*>().size(), 1);

    SpyDetails image({ .notebook = model }, host);
    addSource(R"({"id": 12, "nid": 101, "type": "image", "payload": {"url": "[]"}})");
    // The image was added after this controller was made, so initSource has to finish before
    // firstSource and the rows can reflect it.
    await(image.initSource());
    ASSERT_TRUE(image.firstSource());
    const QStringList rows = rowIds(image);
    EXPECT_FALSE(rows.contains(QStringLiteral("b_podcast")));
    EXPECT_FALSE(rows.contains(QStringLiteral("b_brainrot")));
    EXPECT_EQ(rows.size(), plain.size() - media);
}

TEST_F(DetailsActionsTest, APlainActionClosesTheSheetItsSubActionKeepsIt)
{
    SpyDetails* page = pageWith(nullptr);
    spawn(page->quickActions().handleAI(), QStringLiteral("test"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet() != nullptr; }));
    const std::optional<ActionItem> quiz = page->quickActions().actionOfRow(QStringLiteral("b_quiz"));
    ASSERT_TRUE(quiz);
    // The flag marks a sub-action, which must leave the sheet open; the same call with false
    // further down must close it.
    spawn(page->quickActions().handleQuickChatAction(*quiz, true), QStringLiteral("test"));
    kittest::drainEvents();
    EXPECT_TRUE(page->quickActions().sheetShowing());
    EXPECT_TRUE(nav->findChild<TDraggableMenuSheet*>());
    NoteCreateUtils::resetForTests();

    const QList<ActionItem> actions = ActionList::instance().list();
    ASSERT_FALSE(actions.isEmpty());
    const std::optional<ActionItem> plain = page->quickActions().actionOfRow(QStringLiteral("b_") + actions.first().id);
    ASSERT_TRUE(plain);
    spawn(page->quickActions().handleQuickChatAction(*plain, false), QStringLiteral("test"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->quickActions().sheetShowing(); }));
    // The closed sheet may still exist as an object for a while, so a hidden one passes too.
    EXPECT_FALSE(nav->findChild<TDraggableMenuSheet*>() && nav->findChild<TDraggableMenuSheet*>()->isVisible());
    // The note it started is saved before the test ends, not into the next test's store.
    ASSERT_TRUE(testsupport::waitUntil([&] { return count(QStringLiteral("/rest/zub_notes")) == 1; }));
    kittest::drainEvents();
}

TEST_F(DetailsActionsTest, DeletingATemplateShowsTheSheetAgainWithoutIt)
{
    SpyDetails* page = pageWith(nullptr);
    TemplateModel kept;
    kept.id = 7;
    kept.title = QStringLiteral("Weekly");
    kept.type = QStringLiteral("meeting");
    kept.content = QStringLiteral("Summarise the week");
    // The template is placed on the server as well as in the local store, so both sides know it
    // when the delete runs.
    server.addRecord(QStringLiteral("zub_template"), kept.toJson());
    templates->setList({ kept });
    EXPECT_TRUE(rowIds(*page).contains(QStringLiteral("t_7")));
    spawn(page->quickActions().handleAI(), QStringLiteral("test"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet() != nullptr; }));
    spawn(page->quickActions().handleEditQuickAction(QStringLiteral("delete"), *page->quickActions().actionOfRow(QStringLiteral("t_7"))), QStringLiteral("test"));
    const std::optional<QStringList> alert = answerAlert(true);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->first(), QStringLiteral("Delete this template?"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet() == nullptr; }));
    // The sheet returns 300 ms after the deletion closed it: still absent at 299, and due with one
    // more millisecond.
    advance(299);
    EXPECT_FALSE(sheet());
    advance(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet() != nullptr; }));
    // Read from the reopened sheet itself, not through rowIds, because the sheet could still be
    // showing rows from before the deletion.
    QStringList shown;
    for (const WOptionItem& row : sheet()->shownItems())
        shown.append(row.id);
    EXPECT_FALSE(shown.contains(QStringLiteral("t_7")));
    EXPECT_TRUE(page->quickActions().sheetShowing());
}

TEST_F(DetailsActionsTest, ChatEntriesReachTheSheetSeam)
{
    SpyDetails* page = pageWith(nullptr);
    spawn(page->handleSubmit(), QStringLiteral("test"));
    // The chat opens after 100 ms: nothing is recorded at 99, and one entry at 100. The spy notes
    // each opening in chats.
    advance(99);
    EXPECT_TRUE(page->chats.isEmpty());
    advance(1);
    ASSERT_EQ(page->chats.size(), 1);
    EXPECT_FALSE(page->chats.first().submitWhenInit);
    page->handleTapSuggestion(QStringLiteral("What next?"));
    advance(100);
    ASSERT_EQ(page->chats.size(), 2);
    // A tapped suggestion is handed over as the chat's first message but is not sent on opening,
    // as submitWhenInit stays false.
    EXPECT_EQ(page->chats.last().initialMessage, QStringLiteral("What next?"));
    EXPECT_FALSE(page->chats.last().submitWhenInit);
}

} // namespace
} // namespace detailstest

namespace detailstest {
namespace {

TEST_F(DetailsActionsTest, TogglingThePinReplacesTheWorkingCopyAndTheBarsReachThePage)
{
    SpyDetails* spy = pageWith(nullptr);
    // The spy now serves a DetailsPage that this test deletes, so it leaves the fixture's list
    // first.
    pages.removeAll(QPointer<SpyDetails>(spy));
    auto* page = new DetailsPage({ .notebook = model }, host, spy);
    page->resize(900, 600);
    page->show();
    advance(0);
    int redraws = 0;
    QObject::connect(spy, &DetailsController::changed, [&] { ++redraws; });
    spy->handleOnAction(QStringLiteral("toggle"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return spy->item().stat == 1; }));
    // At least one, since the number of change signals for a toggle is not part of what is tested;
    // the top bar must then hold the new copy's stat.
    EXPECT_GE(redraws, 1);
    EXPECT_EQ(page->topBar()->params().notebook.stat, 1);

    QTest::mouseClick(page->bottomBar()->askButton(), Qt::LeftButton);
    // The bottom bar's button goes through the same 100 ms wait as handleSubmit, and its chat
    // starts with no message.
    advance(100);
    ASSERT_EQ(spy->chats.size(), 1);
    EXPECT_TRUE(spy->chats.first().initialMessage.isEmpty());
    delete page;
}

TEST_F(DetailsActionsTest, TheContentViewListsTheNotebooksSourcesFromItsFirstDrawing)
{
    SpyDetails* spy = pageWith(R"({"id": 11, "nid": 101, "type": "text2", "content": "Agenda"})");
    pages.removeAll(QPointer<SpyDetails>(spy));
    // Another notebook is the source store's current one when the page is built.
    NotebookModel other;
    other.id = 102;
    // With notebook 102 current, a view that relied on the store's current notebook would miss
    // source 11, which belongs to 101.
    sources->setCurrentNotebook(other, false);
    auto* page = new DetailsPage({ .notebook = model }, host, spy);
    ASSERT_TRUE(page->content()->content());
    // Read straight after construction, with no time advanced and no events drained, so the source
    // has to be in the list the view was built with.
    const QList<SourceModel> shown = page->content()->content()->params().sources;
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().id, 11);
    delete page;
}

} // namespace
} // namespace detailstest
