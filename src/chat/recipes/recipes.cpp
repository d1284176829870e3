/*
 * Builds recipes from a fixed table: the lookups walk kEntries, and build() turns one row into a
 * Recipe by translating its message keys and reading its prompt from the resources. Nothing is
 * cached, so each lookup that finds a row reads the prompt file again.
 */
#include "chat/recipes/recipes.h"

#include "data/catalog/app_message_keys.h"
#include "kit/w_i18n.h"

#include <QFile>

// Q_INIT_RESOURCE must be used outside any namespace.
void initChatResources()
{
    // Has to run before any read under ":/assets"; promptOf calls it each time, and registering
    // the same data again adds nothing.
    Q_INIT_RESOURCE(chat_assets);
}

namespace {

struct RecipeEntry {
    const char* id;
    const char* icon;
    QLatin1StringView titleKey;
    QLatin1StringView descriptionKey;
};

// Catalogue order; two icons carry the emoji variation selector.
const RecipeEntry kEntries[] = {
    { "make_me_sound_smart", "\U0001F5E3\uFE0F", Msg::dataRecipesMakeMeSoundSmartTitle, Msg::dataRecipesMakeMeSoundSmartDesc },
    { "list_recent_todos", "\U0001F4CB", Msg::dataRecipesListRecentTodosTitle, Msg::dataRecipesListRecentTodosDesc },
    { "write_weekly_recap", "\U0001F3C6", Msg::dataRecipesWriteWeeklyRecapTitle, Msg::dataRecipesWriteWeeklyRecapDesc },
    { "streamline_my_calendar", "\U0001F4A1", Msg::dataRecipesStreamlineMyCalendarTitle, Msg::dataRecipesStreamlineMyCalendarDesc },
    { "prep_my_day", "\U0001F4C5", Msg::dataRecipesPrepMyDayTitle, Msg::dataRecipesPrepMyDayDesc },
    { "suggest_topics", "\U0001F4AC", Msg::dataRecipesSuggestTopicsTitle, Msg::dataRecipesSuggestTopicsDesc },
    { "list_outstanding_items", "\u2705", Msg::dataRecipesListOutstandingItemsTitle, Msg::dataRecipesListOutstandingItemsDesc },
    { "catch_me_up", "\U0001F5DE\uFE0F", Msg::dataRecipesCatchMeUpTitle, Msg::dataRecipesCatchMeUpDesc },
    { "look_again", "\U0001F440", Msg::dataRecipesLookAgainTitle, Msg::dataRecipesLookAgainDesc },
    { "suggest_questions", "\u2753", Msg::dataRecipesSuggestQuestionsTitle, Msg::dataRecipesSuggestQuestionsDesc },
};

// The id doubles as the file name: "prep_my_day" reads ":/assets/recipes/prep_my_day.md". A file
// that cannot be opened gives a null string, so the recipe still appears but with an empty prompt.
QString promptOf(const QString& id)
{
    initChatResources();
    QFile file(QStringLiteral(":/assets/recipes/") + id + QStringLiteral(".md"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

Recipe build(const RecipeEntry& entry)
{
    const QString id = QString::fromLatin1(entry.id);
    return Recipe { id, wTr(entry.titleKey), promptOf(id), QString::fromUtf8(entry.icon), wTr(entry.descriptionKey) };
}

// An unknown id yields a Recipe with all fields empty, where Recipes::byId answers nullopt.
Recipe buildById(const char* id)
{
    for (const RecipeEntry& entry : kEntries) {
        if (qstrcmp(entry.id, id) == 0)
            return build(entry);
    }
    return {};
}

} // namespace

nlohmann::ordered_json Recipe::toJson() const
{
    return { { "id", id.toStdString() }, { "title", title.toStdString() }, { "prompt", prompt.toStdString() },
        { "icon", icon.toStdString() }, { "description", description.toStdString() } };
}

QList<Recipe> Recipes::list()
{
    QList<Recipe> recipes;
    for (const RecipeEntry& entry : kEntries)
        recipes.append(build(entry));
    return recipes;
}

std::optional<Recipe> Recipes::byId(const QString& id)
{
    for (const RecipeEntry& entry : kEntries) {
        // Exact, case-sensitive match; only the matching row is built, so a lookup reads one
        // prompt file at most.
        if (id == QLatin1String(entry.id))
            return build(entry);
    }
    return std::nullopt;
}

// These ids must stay in kEntries: a mistyped one still compiles and returns an empty recipe.
Recipe Recipes::recipeMakeMeSoundSmart() { return buildById("make_me_sound_smart"); }
Recipe Recipes::recipeListRecentTodo() { return buildById("list_recent_todos"); }
Recipe Recipes::recipeCatchMeUp() { return buildById("catch_me_up"); }
Recipe Recipes::recipePrepMyDay() { return buildById("prep_my_day"); }
