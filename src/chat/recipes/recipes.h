#pragma once

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

#include <optional>

// A ready-made request to the assistant: a fixed English prompt with a translated title and
// description.
struct Recipe {
    QString id;
    QString title;
    QString prompt;
    QString icon;
    QString description;

    nlohmann::ordered_json toJson() const;
    bool operator==(const Recipe&) const = default;
};

// The ten recipes, built anew at each call so the texts follow the current language.
class Recipes {
public:
    static QList<Recipe> list();
    static std::optional<Recipe> byId(const QString& id);
    static Recipe recipeMakeMeSoundSmart();
    static Recipe recipeListRecentTodo();
    static Recipe recipeCatchMeUp();
    static Recipe recipePrepMyDay();
};

// Registers the chat subsystem's assets (skill files and recipe prompts).
void initChatResources();
