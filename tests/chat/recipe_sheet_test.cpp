/*
 * Checks the recipe catalogue and the sheet that shows it beside a skills tab. The first test
 * reads Recipes directly and compares it with a table and with the translations, then builds two
 * sheets as plain objects to see which language their cards took. The tab test also builds its
 * sheets without a navigator, while the remaining tests open them as routes, so that taps, the
 * back arrow and the value a sheet closes with can be observed. A loader factory passed with the
 * options supplies the skills, which lets a test count loads, choose the skills or make loading
 * fail.
 */
#include "skill_sheet_fixture.h"

#include "chat/recipes/recipes.h"
#include "kit/w_i18n.h"
#include "support/navigator_taps.h"
#include "ui_kit/widgets/w_text.h"

using namespace chattest;

namespace {

// The card's texts from the top: icon, title, description.
QStringList recipeCardTexts(QWidget* card)
{
    QStringList texts;
    // Takes the direct children in the order of the card's child list, not by position on screen,
    // so a text nested in a container inside the card would drop out of the result.
    for (WText* text : card->findChildren<WText*>(Qt::FindDirectChildrenOnly))
        texts.append(text->text());
    return texts;
}

} // namespace

// The ten recipes in their order with their icons (two carry U+FE0F), titles and descriptions
// from their keys in the language in force, and a trimmed English prompt each.
TEST_F(SkillSheetTest, RecipesComeInCatalogueOrderInTheLanguageInForce)
{
    const struct {
        const char* id;
        QString icon;
        // Null where no literal title is pinned; such a title is compared with its translation key
        // alone.
        const char* englishTitle;
    } expected[] = {
        { "make_me_sound_smart", QStringLiteral("\U0001F5E3\uFE0F"), "Make me sound smart" },
        { "list_recent_todos", QStringLiteral("\U0001F4CB"), nullptr },
        { "write_weekly_recap", QStringLiteral("\U0001F3C6"), nullptr },
        { "streamline_my_calendar", QStringLiteral("\U0001F4A1"), nullptr },
        { "prep_my_day", QStringLiteral("\U0001F4C5"), nullptr },
        { "suggest_topics", QStringLiteral("\U0001F4AC"), nullptr },
        { "list_outstanding_items", QStringLiteral("\u2705"), nullptr },
        { "catch_me_up", QStringLiteral("\U0001F5DE\uFE0F"), nullptr },
        { "look_again", QStringLiteral("\U0001F440"), nullptr },
        { "suggest_questions", QStringLiteral("\u2753"), nullptr },
    };
    // Fetched before the language changes and kept as the baseline for the German list further
    // down.
    const QList<Recipe> english = Recipes::list();
    // The loop uses the same index for expected, so a different count has to stop the test here,
    // before it reads past the ten rows.
    ASSERT_EQ(english.size(), 10);
    for (int i = 0; i < english.size(); ++i) {
        const Recipe& recipe = english[i];
        SCOPED_TRACE(recipe.id.toStdString());
        EXPECT_EQ(recipe.id, expected[i].id);
        EXPECT_EQ(recipe.icon, expected[i].icon);
        const QString key = QStringLiteral("data.recipes.") + recipe.id;
        EXPECT_EQ(recipe.title, WI18n::instance().translate(key + ".title"));
        EXPECT_EQ(recipe.description, WI18n::instance().translate(key + ".desc"));
        // If a missing entry came back as its own key, the two comparisons above would still pass;
        // these two checks rule that out.
        EXPECT_NE(recipe.title, key + ".title");
        EXPECT_NE(recipe.description, key + ".desc");
        if (expected[i].englishTitle) {
            EXPECT_EQ(recipe.title, expected[i].englishTitle);
        }
        // A lower bound instead of the exact text, so a prompt may be reworded as long as it stays
        // above 200 characters and has no blank space at either end.
        EXPECT_GT(recipe.prompt.size(), 200);
        EXPECT_EQ(recipe.prompt, recipe.prompt.trimmed());
        // An empty result compares unequal to a recipe, so this covers both that the id is found
        // and that it leads to the same recipe.
        EXPECT_EQ(Recipes::byId(recipe.id), recipe);
    }
    EXPECT_EQ(
        std::count_if(english.begin(), english.end(), [](const Recipe& r) { return r.icon.contains(QChar(0xFE0F)); }),
        2);
    // Differs from a real id in the first letter's case alone, so the lookup has to be
    // case-sensitive.
    EXPECT_EQ(Recipes::byId("Make_me_sound_smart"), std::nullopt);
    EXPECT_EQ(Recipes::recipeMakeMeSoundSmart(), english[0]);
    EXPECT_EQ(Recipes::recipeListRecentTodo(), english[1]);
    EXPECT_EQ(Recipes::recipePrepMyDay(), english[4]);
    EXPECT_EQ(Recipes::recipeCatchMeUp(), english[7]);
    const Json json = english[0].toJson();
    QStringList keys;
    for (const auto& item : json.items())
        keys.append(QString::fromStdString(item.key()));
    // The order of the keys counts as well: an object that sorted them alphabetically would begin
    // with description.
    EXPECT_EQ(keys, QStringList({ "id", "title", "prompt", "icon", "description" }));

    // A sheet opened after the language changed shows the new texts; the prompts stay English.
    RecipeAndSkillSheet before({});
    EXPECT_EQ(recipeCardTexts(before.recipeCards().first()),
        QStringList({ english[0].icon, english[0].title, english[0].description }));
    // The switch has to be complete before the list is fetched again, because the titles and
    // descriptions come from the language in force at the time of the call.
    await(WI18n::instance().setLocale(WLocale(QStringLiteral("de"), QStringLiteral("DE"))));
    const QList<Recipe> german = Recipes::list();
    EXPECT_EQ(german[0].title, "Lass mich klug klingen");
    for (int i = 0; i < german.size(); ++i) {
        SCOPED_TRACE(german[i].id.toStdString());
        EXPECT_NE(german[i].title, english[i].title);
        EXPECT_NE(german[i].description, english[i].description);
        EXPECT_EQ(german[i].prompt, english[i].prompt);
    }
    RecipeAndSkillSheet after({});
    EXPECT_EQ(recipeCardTexts(after.recipeCards().first()),
        QStringList({ german[0].icon, german[0].title, german[0].description }));
}

// "skills" (exactly) opens the skills tab and loads it; anything else the recipes tab, whose
// skills load only when the tab is shown.
TEST_F(SkillSheetTest, TheSelectedTabIsSkillsOnlyForSkills)
{
    const struct {
        std::optional<QString> selected;
        // Index of the expected tab, which doubles as the number of loads expected right after
        // construction: 1 for skills, 0 for recipes.
        int tab;
    } cases[] = {
        { QStringLiteral("skills"), 1 },
        { QStringLiteral("recipes"), 0 },
        { QStringLiteral("Skills"), 0 },
        { QStringLiteral(""), 0 },
        { QStringLiteral("other"), 0 },
        { std::nullopt, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected.value_or("(none)").toStdString());
        int loads = 0;
        RecipeAndSkillSheet view({ .selected = c.selected, .loaderFactory = [&loads] {
                                      ++loads;
                                      return memoryLoader({ { "web", gatedSkill("Web", "Reads pages") } });
                                  } });
        EXPECT_EQ(view.currentTab(), c.tab);
        EXPECT_EQ(view.tabBar()->current(), c.tab);
        EXPECT_EQ(loads, c.tab);
        // With "skills" the load has already happened, otherwise the first setTab(1) causes it.
        // The count ends at 1 either way, so returning to the tab must not load again.
        view.setTab(1);
        view.setTab(0);
        view.setTab(1);
        EXPECT_EQ(loads, 1);
        EXPECT_EQ(view.tabBar()->current(), 1);
    }
}

// The skills tab: a card of rows in catalogue order (emoji or the parcel) above the note; without
// skills only the note; when loading fails, only the indicator.
TEST_F(SkillSheetTest, TheSkillsTabShowsItsRowsAndAlwaysTheNote)
{
    ui.openNavigator(QSize(900, 700));
    // Web has no permission key and is off below because of this stored choice; planner, which has
    // one, is off without any choice having been made.
    skills->setEnabled("web", false);
    // Three entries give two rows: "broken" has no front matter, so it gets neither a tile nor a
    // catalogue id.
    const auto loader = memoryLoader({ { "web", gatedSkill("Web", "Reads pages", {}, "🌐") },
        { "planner", gatedSkill("Planner", "Plans the week", "calendar") }, { "broken", "no front matter" } });
    auto closed = openSheet({ .selected = QStringLiteral("skills"), .loaderFactory = [loader] { return loader; } });
    RecipeAndSkillSheet* view = sheet();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->skillTiles().size(), 2);
    EXPECT_EQ(view->skillTiles()[0]->skill().id, "web");
    EXPECT_EQ(view->skillTiles()[0]->emoji(), "🌐");
    EXPECT_FALSE(view->skillTiles()[0]->toggle()->value());
    EXPECT_EQ(view->skillTiles()[1]->emoji(), "\U0001F4E6");
    EXPECT_FALSE(view->skillTiles()[1]->toggle()->value());
    EXPECT_EQ(skills->catalogIds(), QStringList({ "web", "planner" }));
    ASSERT_NE(view->skillsCard(), nullptr);
    EXPECT_TRUE(view->skillsCard()->isVisible());
    EXPECT_TRUE(view->skillsNote()->isVisible());
    EXPECT_FALSE(view->skillsLoading()->isVisible());
    EXPECT_LT(view->skillsCard()->geometry().bottom(), view->skillsNote()->geometry().top());

    // Rows follow the user's choices as they change elsewhere.
    skills->setEnabled("web", true);
    // Events are processed before the rows are read, and the tiles are fetched anew, so the check
    // holds whether a row is updated in place or replaced.
    QApplication::processEvents();
    ASSERT_EQ(view->skillTiles().size(), 2);
    EXPECT_TRUE(view->skillTiles()[0]->toggle()->value());

    ui.tap(view->backButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed->done; }));

    auto empty = openSheet({ .selected = QStringLiteral("skills"), .loaderFactory = [] { return memoryLoader({}); } });
    view = sheet();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->skillsLoaded());
    // An empty catalogue counts as loaded, and the card is then absent altogether instead of being
    // an empty frame.
    EXPECT_EQ(view->skillsCard(), nullptr);
    EXPECT_TRUE(view->skillTiles().isEmpty());
    EXPECT_TRUE(view->skillsNote()->isVisible());
    EXPECT_FALSE(view->skillsLoading()->isVisible());
    ui.tap(view->backButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return empty->done; }));

    // The lambda only throws, so its return type must be written out; deduced from the body it
    // would be void, which can't serve as a loader factory.
    auto failing = openSheet({ .selected = QStringLiteral("skills"),
        .loaderFactory = []() -> std::shared_ptr<SkillLoader> { throw std::runtime_error("no manifest"); } });
    view = sheet();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->skillsLoaded());
    EXPECT_TRUE(view->skillsLoading()->isVisible());
    EXPECT_FALSE(view->skillsNote()->isVisible());
    view->setTab(0);
    EXPECT_EQ(view->recipeCards().size(), 10);
}

// A tapped card closes the sheet with exactly that recipe; the back arrow closes it with none.
TEST_F(SkillSheetTest, ATappedRecipeIsTheResultAndBackGivesNone)
{
    ui.openNavigator(QSize(900, 700));
    // The first card, one from the middle and the last of the ten.
    for (const int index : { 0, 7, 9 }) {
        auto closed = openSheet({});
        ASSERT_NE(sheet(), nullptr);
        ASSERT_EQ(sheet()->recipeCards().size(), 10);
        testsupport::tapCentre(sheet()->recipeCards()[index]);
        ASSERT_TRUE(testsupport::waitUntil([&] { return closed->done; }));
        ASSERT_TRUE(closed->value.has_value());
        EXPECT_EQ(*closed->value, Recipes::list()[index]);
        EXPECT_EQ(ui.routeCount(), 1);
    }
    auto closed = openSheet({});
    ui.tap(sheet()->backButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed->done; }));
    // The result has two levels: the outer one says that the sheet delivered something, the inner
    // one whether that is a recipe. Back gives a present outer value with an empty inner one.
    ASSERT_TRUE(closed->value.has_value());
    EXPECT_EQ(*closed->value, std::nullopt);

    // Tapping the bar switches tabs.
    auto again = openSheet({});
    RecipeSkillTabBar* bar = sheet()->tabBar();
    // The segment's rectangle is in the bar's own coordinates, so the tap is aimed relative to the
    // bar.
    ui.tap(bar, bar->segmentRect(1).center());
    EXPECT_EQ(sheet()->currentTab(), 1);
    ui.tap(bar, bar->segmentRect(0).center());
    EXPECT_EQ(sheet()->currentTab(), 0);
    ui.tap(sheet()->backButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return again->done; }));
}
