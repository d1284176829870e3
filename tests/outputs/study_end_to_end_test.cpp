// Quizzes and flash cards through the app's root against the stand-in server: the notebook's AI
// templates, the options sheet, the request, the new note's page, its card and the chat.
#include "chat/sheet/chat_sheet.h"
#include "chat/store/chat_provider.h"
#include "data/extensions/note_model_extension.h"
#include "kit/async/spawn.h"
#include "kit/net/w_http_client.h"
#include "kit/store/w_disk_store.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_day_utils.h"
#include "notebooks/actions/notebook_utils.h"
#include "notebooks/details/details_page.h"
#include "notebooks/store/notebook_provider.h"
#include "notes/create/note_create_utils.h"
#include "notes/store/note_provider.h"
#include "outputs/study/flash_page.h"
#include "outputs/study/quiz_custom_sheet.h"
#include "outputs/study/quiz_page.h"
#include "outputs/study/quiz_page_mixin.h"
#include "shell/home/home_page.h"
#include "shell/services/output_services.h"
#include "shell/services/services.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_start.h"
#include "stand_in_server.h"
#include "support/app_install.h"
#include "support/app_start_reset.h"
#include "support/fake_host.h"
#include "support/signed_in_user.h"
#include "support/task_outcome.h"
#include "support/wait.h"
#include "ui_kit/sheets/t_draggable_menu_sheet.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QTextDocument>

namespace {

using Json = nlohmann::ordered_json;
using testsupport::await;
using testsupport::waitUntil;
namespace NME = NoteModelExtension;

// Runs the real app root inside `host` against a server living in the test itself. A test calls
// openNotebook first, which fills the server and the disk stores, starts the app and sets `root`;
// askFor then works on the page it returns. After that the UI clock is manual, so nothing timed
// moves unless a wait loop calls advance.
class StudyEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, yet TearDown still runs, so
        // TearDown has to cope with an app that was never started.
        ASSERT_TRUE(server.start());
        AppStart::resetForTests();
        Services::resetForTests();
        DetailsController::resetForTests();
        NotebookUtils::clearInitNoteCache();
        server.setConfig({ { "ws_timeout", 300 } });
        testsupport::prepareSignedInUser(
            server, QStringLiteral("study_e2e"), { { "login_id", "study-e2e-login" }, { "id", 7 } });
        testsupport::installApp(host, fakeHost);
    }

    void TearDown() override
    {
        WUiClock::instance().setManual(false);
        // Direct children only: deleting one also deletes its descendants, so a recursive list
        // would hold pointers to widgets already gone.
        for (QWidget* child : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        // Events handled in one round can post more, so several rounds run before the shared state
        // below is reset.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        WLoadingUtils::dismiss();
        // The delay function is set through a static call and would outlive this test, so the one
        // installed by the flash-card test is cleared here.
        WHttpClient::setDelayFunction({});
        NoteCreateUtils::resetForTests();
        DetailsController::resetForTests();
        WDayUtils::setClockForTesting({});
        testsupport::undoAppStart();
    }

    void advance(qint64 ms)
    {
        // Time moves first and Qt's events run after it, so whatever the new time sets off is
        // delivered before the caller looks. With 0 the time stays put and only work already due
        // can run.
        WUiClock::instance().advance(ms);
        QApplication::processEvents();
    }

    // Notebook 101 with one text source, opened from the home page.
    DetailsPage* openNotebook()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const std::string stamp = WDateTime::fromMillisecondsSinceEpoch(now).toIso8601String().toStdString();
        const Json notebook = { { "id", 101 }, { "uid", 7 }, { "title", "Biology" }, { "created_time", stamp },
            { "updated_time", stamp } };
        // The records have to agree with each other: `nid` 101 is the notebook's id, `uid` 7 is
        // the signed-in user's, and `text_length` 34 is the length of the content string.
        const Json text = { { "id", 11 }, { "uid", 7 }, { "nid", 101 }, { "type", "text2" }, { "title", "Cells" },
            { "content", "Cells make energy in mitochondria." }, { "payload", { { "text_length", 34 } } } };
        server.addRecord(QStringLiteral("zub_notebook"), notebook);
        server.addRecord(QStringLiteral("zub_source"), text);
        // The same records go to disk before AppStart::main, so the notebook is already stored
        // when the app starts. The last function gives the record's key, here "101"; a record
        // without an id would get "0".
        WDiskStore<NotebookModel> notebooks(
            QStringLiteral("notebook"), [](const NotebookModel& n) { return n.toJson(); },
            [](const Json& j) { return NotebookModel::fromJson(j); },
            [](const NotebookModel& n) { return QString::number(n.id.value_or(0)); });
        await(notebooks.setList({ NotebookModel::fromJson(notebook) }));
        WDiskStore<SourceModel> sources(
            QStringLiteral("source"), [](const SourceModel& s) { return s.toJson(); },
            [](const Json& j) { return SourceModel::fromJson(j); },
            [](const SourceModel& s) { return QString::number(s.id.value_or(0)); });
        await(sources.setList({ SourceModel::fromJson(text) }));

        await(AppStart::main(QPointer<QWidget>(&host)));
        root = host.findChild<AppRoot*>();
        if (!root || !waitUntil([&] { return root->findChild<HomePage*>() != nullptr; }))
            return nullptr;
        // These first waits do not call advance, so they need the clock still running by itself.
        // That is why manual mode starts only after them.
        if (!waitUntil([&] { return NotebookProvider::find() && !NotebookProvider::find()->list().isEmpty(); }))
            return nullptr;
        WUiClock::instance().setManual(true);
        root->findChild<HomePage*>()->handleTapNotebook(NotebookProvider::find()->list().first());
        // The result is not checked here: on a timeout the lookup below gives null, and the
        // caller's ASSERT_TRUE on the returned page stops the test.
        waitUntil([&] {
            advance(0);
            return root->findChild<DetailsPage*>() != nullptr;
        });
        DetailsPage* page = root->findChild<DetailsPage*>();
        // Awaited before returning, so the note count a test takes as `before` is read after this
        // start has finished.
        if (page)
            await(NoteProvider::find()->start(NotebookModel::fromJson(notebook), true, false));
        return page;
    }

    // AI templates, then the kind's action: the options sheet once it shows.
    QuizCustomSheet* askFor(DetailsPage* page, const char* row)
    {
        // Spawned, not awaited: the loop below must keep advancing the manual clock while the task
        // runs. The second spawn is left running for the same reason.
        spawn(page->controller()->quickActions().handleAI(), QStringLiteral("e2e"));
        if (!waitUntil([&] {
                advance(16);
                return root->findChild<TDraggableMenuSheet*>() != nullptr;
            }))
            return nullptr;
        const std::optional<ActionItem> action = page->controller()->quickActions().actionOfRow(QString::fromLatin1(row));
        if (!action)
            return nullptr;
        spawn(page->controller()->quickActions().handleQuickChatAction(*action, true), QStringLiteral("e2e"));
        // Stays null when the wait times out, and callers assert on it.
        QuizCustomSheet* sheet = nullptr;
        waitUntil([&] {
            advance(16);
            sheet = root->findChild<QuizCustomSheet*>();
            return sheet != nullptr;
        });
        return sheet;
    }

    // Members are destroyed in reverse order, so the server outlives `fakeHost` and `host`, which
    // may still refer to it.
    testserver::StandInServer server;
    testsupport::FakeHost fakeHost;
    QWidget host;
    // Not owned: it lives below `host`, is null until openNotebook finds it, and dangles once
    // TearDown has deleted the children of `host`.
    AppRoot* root = nullptr;
};

} // namespace

TEST_F(StudyEndToEndTest, AQuizOfEightFromTheOptionsSheetOpensItsPageAndReviewWhyAsksTheChat)
{
    DetailsPage* details = openNotebook();
    ASSERT_TRUE(details);
    const int before = int(NoteProvider::find()->list().size());
    QuizCustomSheet* sheet = askFor(details, "b_quiz");
    ASSERT_TRUE(sheet);
    // As if the wheel stopped on 8, then a language and an instruction.
    sheet->document()->setPlainText(QStringLiteral("  Only the organelles "));
    // data() is read-only, so the cast writes into the sheet's own options. This must happen
    // before submit, which sends them.
    QuizCustomOptions& data = const_cast<QuizCustomOptions&>(sheet->data());
    data.count = QStringLiteral("8");
    data.language = QStringLiteral("fr-FR");
    sheet->submit();

    QuizPage* page = nullptr;
    // The page can be found before its deck is ready, so the wait also asks for isLoaded; deckSize
    // is read only after that.
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        page = root->findChild<QuizPage*>();
        return page && page->mixin()->isLoaded();
    }));
    const testserver::LoggedRequest sent = server.last(QStringLiteral("/rest/zub_quiz"), QStringLiteral("POST"));
    EXPECT_EQ(sent.json.value("type", Json()), Json("quiz"));
    // The count travels as the string "8", not a number, and the instruction arrives without the
    // blanks typed around it.
    EXPECT_EQ(sent.json.value("config", Json()),
        Json({ { "count", "8" }, { "language", "fr-FR" }, { "input", "Only the organelles" } }));
    EXPECT_EQ(page->mixin()->deckSize(), 8);
    ASSERT_EQ(int(NoteProvider::find()->list().size()), before + 1);
    // The new note is expected at the front of the list. The size check above is an ASSERT, so
    // first() is not reached on an empty list.
    NoteModel stored = NoteProvider::find()->list().first();
    EXPECT_TRUE(NME::isQuiz(stored));
    EXPECT_EQ(NME::lazyQuizList(stored).size(), 8);

    // Review why: the notebook's chat opens with the question.
    page->mixin()->handleTapOption(0, 0);
    // Read before the chat is asked, so the expected text does not depend on what opening the chat
    // does to the page.
    const QString message = page->mixin()->reviewWhyMessage();
    page->mixin()->handleReviewWhy();
    EXPECT_TRUE(waitUntil([&] {
        advance(100);
        ChatProvider* chats = ChatProvider::find();
        return root->findChild<ChatSheet*>() != nullptr && chats && !chats->list().isEmpty()
            && chats->list().first().input == message;
    }));

    // The note's card opens the same questions again.
    QWidget* reopened = Services::get<OutputServices>().buildNotePage(OutputKind::quiz, stored);
    auto* again = qobject_cast<QuizPage*>(reopened);
    ASSERT_TRUE(again);
    advance(0);
    EXPECT_EQ(again->mixin()->deckSize(), 8);
    // buildNotePage was given no parent, so the page is deleted here instead of being left to the
    // sweep in TearDown.
    delete reopened;
}

TEST_F(StudyEndToEndTest, FlashCardsLikewiseAndAServerFailureMakesNoNote)
{
    DetailsPage* details = openNotebook();
    ASSERT_TRUE(details);
    const int before = int(NoteProvider::find()->list().size());

    // The request's retries wait no real time here.
    WHttpClient::setDelayFunction([](int) -> QCoro::Task<void> { co_return; });
    // Five failures are queued so that retries of the one request also meet a 500; a single one
    // would let the first retry through.
    for (int i = 0; i < 5; ++i)
        server.script(QStringLiteral("POST"), QStringLiteral("/rest/zub_quiz"), testserver::Scripted::http(500));
    QuizCustomSheet* failing = askFor(details, "b_flash");
    ASSERT_TRUE(failing);
    failing->submit();
    EXPECT_TRUE(waitUntil([&] {
        advance(16);
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        return server.count(QStringLiteral("/rest/zub_quiz"), QStringLiteral("POST")) >= 1 && shown
            && (shown->kind == WOverlayRequest::Kind::error || shown->kind == WOverlayRequest::Kind::toast);
    }));
    // More time passes before the checks that nothing appeared, so a late note or page would still
    // be caught.
    advance(100);
    EXPECT_EQ(int(NoteProvider::find()->list().size()), before);
    EXPECT_FALSE(root->findChild<FlashPage*>());
    WLoadingUtils::dismiss();
    // Lets timers of up to three seconds run out, so the failure message does not reach into the
    // second attempt.
    advance(3000);
    // Failures the retries did not use up would otherwise answer the next request.
    server.clearScripts();

    QuizCustomSheet* sheet = askFor(details, "b_flash");
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->isQuiz());
    const_cast<QuizCustomOptions&>(sheet->data()).count = QStringLiteral("6");
    sheet->submit();
    FlashPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        advance(16);
        page = root->findChild<FlashPage*>();
        return page && page->mixin()->isLoaded();
    }));
    EXPECT_EQ(server.last(QStringLiteral("/rest/zub_quiz"), QStringLiteral("POST")).json["config"]["count"], Json("6"));
    EXPECT_EQ(page->mixin()->deckSize(), 6);
    // `before` was taken ahead of the failed attempt, so exactly one more note also shows that the
    // failure left none behind.
    EXPECT_EQ(int(NoteProvider::find()->list().size()), before + 1);
}
