#include "note_actions_fixture.h"
#include "shell/sub_page_alignment.h"

#include "data/extensions/note_model_extension.h"
#include "kit/theme/w_theme_mode_switcher.h"
#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_custom_asset_loader.h"
#include "kit/w_i18n.h"
#include "notes/pages/todo_page.h"
#include "notes/todo/todo_list.h"
#include "support/offscreen.h"
#include "support/snapshot.h"
#include "ui_kit/controls/w_toggles.h"

#include <QTest>

using namespace noteactionstest;
namespace NME = NoteModelExtension;

namespace {

// Remembers no theme mode, so a switcher made with it follows the mode passed to its constructor.
class TodoPageModeStore : public WThemeModeStore {
public:
    std::optional<QString> loadText(const QString&) override { return std::nullopt; }
    void saveText(const QString&, const QString&) override { }
};

NoteModel todoPageNote(qint64 id, const QList<std::pair<const char*, bool>>& items)
{
    NoteModel note;
    note.id = id;
    // Derived from the id, so notes with different ids get different keys: id 21 gives
    // 1700000000021.
    note.key = 1'700'000'000'000 + id;
    note.nid = 5;
    note.title = QStringLiteral("Launch checklist");
    NME::setStatByType(note, QStringLiteral("todo"));
    QList<TodoModel> list;
    for (const auto& [title, done] : items) {
        TodoModel item;
        item.title = QString::fromUtf8(title);
        item.is_complete = done;
        list.append(item);
    }
    // The items go in as a list and not through the note's content, which stays unset.
    NME::setLazyTodoList(note, list);
    return note;
}

QStringList todoPageTitles(TodoPage& page)
{
    QStringList titles;
    // lazyTodoList() works on this local copy, so reading the titles leaves the page's own note
    // alone.
    NoteModel shown = page.displayedNote();
    for (const TodoModel& item : NME::lazyTodoList(shown))
        titles << item.title.value_or(QString());
    return titles;
}

class TodoPageTest : public NoteActionsFixture {
protected:
    // Puts the note on both sides: the server needs the record to answer a later PUT, and the page
    // finds the local one by way of the provider. Returns the note as addToLocal() gave it back.
    NoteModel seedTodo(qint64 id, const QList<std::pair<const char*, bool>>& items)
    {
        NoteModel note = todoPageNote(id, items);
        server.addRecord(QStringLiteral("zub_notes"), NME::toRequest(note));
        return await(provider->addToLocal(note));
    }
};

} // namespace

TEST_F(TodoPageTest, ATickSurvivesReopeningAndTheRowHasNoEditOrTranslate)
{
    NoteModel note = seedTodo(21, { { "Write the brief", false }, { "Book the room", false } });
    {
        TodoPage page(note);
        testsupport::showOffscreen(&page, QSize(420, 600));
        ASSERT_EQ(page.list()->count(), 2);
        EXPECT_EQ(page.actions()->findChild<QWidget*>(QStringLiteral("edit")), nullptr);
        EXPECT_EQ(page.actions()->findChild<QWidget*>(QStringLiteral("translate")), nullptr);
        // This button must be found; it shows that the two null results above come from missing
        // buttons and not from a search in the wrong place.
        EXPECT_NE(page.actions()->findChild<QWidget*>(QStringLiteral("regenerate")), nullptr);
        QTest::mouseClick(page.list()->row(1)->checkbox(), Qt::LeftButton);
        // Waits until the tick has been sent, so that the page is not closed halfway through
        // saving.
        ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_notes/21", "PUT") == 1; }));
    }
    // `note` still has both items open, so the tick seen below must come from the stored note and
    // not from this argument.
    TodoPage reopened(note);
    testsupport::showOffscreen(&reopened, QSize(420, 600));
    EXPECT_TRUE(reopened.list()->row(1)->checkbox()->look().checked);
    EXPECT_FALSE(reopened.list()->row(0)->checkbox()->look().checked);
}

TEST_F(TodoPageTest, ANonEmptyItemListWinsOverTheContent)
{
    NoteModel note = todoPageNote(22, { { "From the list", false } });
    // The content is a JSON array of strings, each holding an array of its own with the title
    // first. Read alone, it would give "From the content".
    note.content = QStringLiteral(R"(["[\"From the content\",null]"])");
    TodoPage page(note); // not stored: the page's own copy is shown
    EXPECT_EQ(todoPageTitles(page), QStringList { "From the list" });
}

TEST_F(TodoPageTest, RegenerateReplacesAllItemsAndAnAnswerWithoutAListKeepsThem)
{
    NoteModel note = seedTodo(23, { { "Old one", true }, { "Old two", false } });
    TodoPage page(note);
    testsupport::showOffscreen(&page, QSize(420, 600));

    server.setData("POST", "/rest/zub_quiz", Json { { "list", { "New A", "New B", "New C" } } });
    await(page.handleRegenerate(page.displayedNote()));
    const LoggedRequest sent = server.last("/rest/zub_quiz", "POST");
    EXPECT_EQ(sent.json.at("type"), "todo");
    EXPECT_EQ(sent.json.at("regenerate"), true);
    EXPECT_EQ(sent.json.at("nid"), 5);
    EXPECT_EQ(todoPageTitles(page), (QStringList { "New A", "New B", "New C" }));
    NoteModel shown = page.displayedNote();
    // "Old one" was ticked; the check makes sure that its state is not carried over to the new
    // item in the same row.
    for (const TodoModel& item : NME::lazyTodoList(shown))
        EXPECT_FALSE(item.isDone());
    EXPECT_EQ(page.list()->count(), 3);
    ASSERT_TRUE(waitUntil([&] { return server.count("/rest/zub_notes/23", "PUT") == 1; }));

    // A valid answer, but with no "list" in it.
    server.setData("POST", "/rest/zub_quiz", Json { { "nothing", true } });
    await(page.handleRegenerate(page.displayedNote()));
    EXPECT_EQ(todoPageTitles(page), (QStringList { "New A", "New B", "New C" }));
    // Gives a wrongly queued save the chance to go out before the count is read.
    QCoreApplication::processEvents();
    // Still the one PUT from the first regeneration.
    EXPECT_EQ(server.count("/rest/zub_notes/23", "PUT"), 1);
}

TEST_F(TodoPageTest, Snapshots)
{
    NoteModel note = seedTodo(24,
        { { "Send the meeting notes to the team", true }, { "Book the room for Thursday", false },
            { "Review the budget draft and write a short summary of the differences for the finance lead", false },
            { "Call the printer about the banners", false } });
    // Declared outside the loop, so dark mode lasts until the test ends; the light picture
    // therefore has to come first.
    std::unique_ptr<WThemeModeSwitcher> dark;
    for (const bool isDark : { false, true }) {
        if (isDark)
            dark = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<TodoPageModeStore>());
        // Built after the switcher, so the page is created in the mode being drawn.
        TodoPage page(note);
        const QImage image
            = testsupport::writeSnapshot(&page, isDark ? "todo_page_dark" : "todo_page_light", QSize(480, 640));
        EXPECT_FALSE(image.isNull());
    }
}

TEST_F(TodoPageTest, AnAnswerWithoutItemsShowsTheUnknownErrorInEnglish)
{
    // English for this test only; afterwards the error goes and the service is reset, as the
    // fixtures with English texts leave it.
    struct EnglishForThisTest {
        // A destructor does this so that it also happens when an ASSERT leaves the test early. As
        // `english` is declared before the page, it is destroyed after it, and the page keeps its
        // texts to the end.
        ~EnglishForThisTest()
        {
            WLoadingUtils::dismiss();
            WI18n::instance().resetForTesting();
        }
    } english;
    WCustomAssetLoader::setAssetRootForTesting(QStringLiteral(":/"));
    WI18n::instance().resetForTesting();
    QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
    NoteModel note = seedTodo(25, { { "Keep me", false } });
    TodoPage page(note);
    testsupport::showOffscreen(&page, QSize(420, 600));
    // Two shapes of answer that both bring no items; the names are printed with a failed check.
    const std::pair<const char*, Json> answers[] = {
        { "an empty list", Json { { "list", Json::array() } } },
        { "no list at all", Json { { "nothing", true } } },
    };
    for (const auto& [name, answer] : answers) {
        // Removes the previous error, so the second answer cannot pass on the message left by the
        // first.
        WLoadingUtils::dismiss();
        server.setData("POST", "/rest/zub_quiz", answer);
        await(page.handleRegenerate(page.displayedNote()));
        const std::optional<WOverlayRequest> shown = WLoadingOverlay::instance().currentRequest();
        ASSERT_TRUE(shown.has_value()) << name;
        EXPECT_EQ(shown->kind, WOverlayRequest::Kind::error) << name;
        EXPECT_EQ(shown->text, QStringLiteral("An unknown error occurred. Please try again.")) << name;
        // The old item stays on display although the request itself succeeded.
        EXPECT_EQ(todoPageTitles(page), QStringList { "Keep me" }) << name;
    }
    QCoreApplication::processEvents();
    // Neither answer may lead to a save, as the list did not change.
    EXPECT_EQ(server.count("/rest/zub_notes/25", "PUT"), 0);
}

// Over the whole window the checklist starts at the title's x, in both themes.
TEST_F(TodoPageTest, TheListStartsAtTheTitlesXOverTheWholeWindow)
{
    const NoteModel note
        = seedTodo(25, { { "Send the meeting notes to the team", true }, { "Book the room for Thursday", false } });
    for (const bool dark : { false, true }) {
        // Lives for one round of the loop. It is declared before `scope`, so the page's
        // surroundings are torn down before dark mode ends.
        std::unique_ptr<WThemeModeSwitcher> mode;
        if (dark)
            mode = std::make_unique<WThemeModeSwitcher>(WThemeMode::dark, std::make_shared<TodoPageModeStore>());
        auto* page = new TodoPage(note);
        const auto scope = subpagetest::showAsSubPage(page);
        // Compares positions inside the shown sub page; the name keeps the light and dark results
        // apart.
        subpagetest::expectTitleAlignedWith(scope.get(), page->layout(), page->list(),
            QStringLiteral("todo_page_aligned_%1").arg(dark ? "dark" : "light"));
    }
}
