#pragma once

#include "chat/agent/skill_loader.h"
#include "chat/recipes/recipes.h"

#include <QList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class WSwitch;
class WText;

// The centred two-segment bar of the sheet: recipes, skills.
class RecipeSkillTabBar : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor track;
        QColor thumb;
        QColor selectedText;
        QColor text;
        double radius = 0;
        QSize size;
        bool operator==(const Look&) const = default;
    };
    RecipeSkillTabBar(QStringList labels, int current, std::function<void(int)> onTap, QWidget* parent = nullptr);
    static Look resolveLook();
    const Look& look() const { return m_look; }
    int current() const { return m_current; }
    void setCurrent(int index);
    // The rectangle of segment `index`, in the bar's coordinates.
    QRect segmentRect(int index) const;
    QSize sizeHint() const override { return m_look.size; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList m_labels;
    int m_current;
    std::function<void(int)> m_onTap;
    Look m_look;
};

// One skill row: emoji square, name over description, switch.
class SkillTile : public QWidget {
    Q_OBJECT
public:
    SkillTile(SkillDef skill, bool enabled, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    const SkillDef& skill() const { return m_skill; }
    WSwitch* toggle() const { return m_switch; }
    QString emoji() const;

private:
    SkillDef m_skill;
    WSwitch* m_switch = nullptr;
};

// The recipes-and-skills sheet: a recipe tapped closes it with that recipe; the skills tab
// switches skills on (through their permission gate) and off.
class RecipeAndSkillSheet : public QWidget {
    Q_OBJECT
public:
    struct Params {
        // "skills" opens the skills tab; anything else the recipes tab.
        std::optional<QString> selected {};
        // The loader of the skills tab; the shipped skills when unset.
        std::function<std::shared_ptr<SkillLoader>()> loaderFactory {};
    };
    explicit RecipeAndSkillSheet(Params params, QWidget* parent = nullptr);

    // Opens the sheet over `context`; the chosen recipe, or none.
    static QCoro::Task<std::optional<Recipe>> show(QWidget* context, Params params);

    int currentTab() const;
    void setTab(int index);
    RecipeSkillTabBar* tabBar() const { return m_tabBar; }
    QList<QWidget*> recipeCards() const { return m_cards; }
    QList<SkillTile*> skillTiles() const { return m_tiles; }
    QWidget* skillsCard() const { return m_skillsCard; }
    QWidget* skillsNote() const { return m_note; }
    QWidget* skillsLoading() const { return m_loading; }
    bool skillsLoaded() const { return m_loaded; }
    QWidget* backButton() const;

    void chooseRecipe(const Recipe& recipe);
    // What the switch of `skill` does.
    QCoro::Task<void> toggleSkill(SkillDef skill, bool on);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildRecipes();
    QWidget* buildSkills();
    void loadSkills();
    void rebuildSkillRows();

    Params m_params;
    class CommonSheet* m_sheet = nullptr;
    RecipeSkillTabBar* m_tabBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QList<QWidget*> m_cards;
    QList<SkillTile*> m_tiles;
    QList<SkillDef> m_skills;
    bool m_loaded = false;
    QWidget* m_skillsColumn = nullptr;
    QWidget* m_skillsCard = nullptr;
    QWidget* m_note = nullptr;
    QWidget* m_loading = nullptr;
    int m_wheelX = 0;
};
