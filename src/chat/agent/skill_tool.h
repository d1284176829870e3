#pragma once

#include "chat/agent/base_tool.h"
#include "chat/agent/skill_loader.h"
#include "chat/agent/tool_registry.h"

#include <memory>

// The tool "skill": hands the model the instructions of one skill the user switched on.
class SkillTool : public BaseTool {
public:
    SkillTool(std::shared_ptr<SkillLoader> loader, QList<SkillDef> skills)
        : m_loader(std::move(loader))
        , m_skills(std::move(skills))
    { }

    QString name() const override { return QStringLiteral("skill"); }
    QString description() const override;
    Json parameters() const override;
    QCoro::Task<QString> execute(Json args) override;

    // The skills switched on (all when no choices can be reached), read anew each time.
    QList<SkillDef> visibleSkills() const;

private:
    std::shared_ptr<SkillLoader> m_loader;
    QList<SkillDef> m_skills;
};

// Registers the skill tool when at least one skill loads, whether or not any is switched on.
void registerSkillToolIfEligible(const std::shared_ptr<SkillLoader>& loader, ToolRegistry& registry);
