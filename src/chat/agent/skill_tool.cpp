/*
 * Turns a fixed list of skills into a tool the model can call. The description and the parameter
 * schema both filter that list through visibleSkills, so a switch flipped between two requests
 * shows in the next schema. The id the model sends back reaches execute, which tests its switch
 * once more and answers with the skill's body. A missing id, a disabled skill and a failed load
 * come back as "Error: …" text for the model to read, not as exceptions.
 */
#include "chat/agent/skill_tool.h"

#include "chat/agent/skill_provider.h"

QList<SkillDef> SkillTool::visibleSkills() const
{
    const SkillProvider* provider = SkillProvider::find();
    // Without a provider nothing counts as switched off; execute skips its check in the same case,
    // so what is offered can also be loaded.
    if (!provider)
        return m_skills;
    QList<SkillDef> visible;
    for (const SkillDef& skill : m_skills) {
        if (provider->isEnabled(skill.id))
            visible.append(skill);
    }
    return visible;
}

QString SkillTool::description() const
{
    QString text = QStringLiteral("Load and invoke a specialized skill. <skills>\n");
    const QList<SkillDef> visible = visibleSkills();
    if (visible.isEmpty())
        text += QStringLiteral("  (No skills are enabled — turn on skills under AI Skills in the app.)\n");
    for (const SkillDef& skill : visible)
        text += QStringLiteral("  <skill name=\"") + skill.name + QStringLiteral("\">") + skill.description
            + QStringLiteral("</skill>\n");
    text += QStringLiteral("</skills>");
    return text;
}

BaseTool::Json SkillTool::parameters() const
{
    const QList<SkillDef> visible = visibleSkills();
    Json skillName = Json::object();
    skillName["type"] = "STRING";
    // With nothing to offer, the "enum" key is left out and the description tells the model why.
    if (visible.isEmpty()) {
        skillName["description"]
            = "No skills are enabled. Open AI Skills in the app to enable at least one bundled skill.";
    } else {
        Json ids = Json::array();
        for (const SkillDef& skill : visible)
            ids.push_back(skill.id.toStdString());
        skillName["enum"] = std::move(ids);
        skillName["description"] = "The id of the skill to load (same as folder name under skills/)";
    }
    Json schema = Json::object();
    schema["type"] = "OBJECT";
    schema["properties"] = Json { { "skill_name", skillName } };
    schema["required"] = Json::array({ "skill_name" });
    return schema;
}

QCoro::Task<QString> SkillTool::execute(Json args)
{
    QString skillName;
    // Absent, null and empty values all end in the "missing skill_name" answer. A value that is
    // not text is used in its JSON form, so the number 5 becomes "5".
    if (args.is_object() && args.contains("skill_name") && !args["skill_name"].is_null()) {
        const Json& value = args["skill_name"];
        skillName = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                      : QString::fromStdString(value.dump());
    }
    if (skillName.isEmpty())
        co_return QStringLiteral("Error: missing skill_name");
    // Checked again because the model may name a skill that was switched off after the schema was
    // built, or that was never in it.
    if (const SkillProvider* provider = SkillProvider::find(); provider && !provider->isEnabled(skillName))
        co_return QStringLiteral("Error: Skill '") + skillName
            + QStringLiteral("' is disabled. Enable it under AI Skills in the app.");
    try {
        co_return m_loader->loadSkill(skillName).body;
    } catch (...) {
        co_return QStringLiteral("Error: Skill '") + skillName
            + QStringLiteral("' not found. It may have been removed or is unavailable.");
    }
}

void registerSkillToolIfEligible(const std::shared_ptr<SkillLoader>& loader, ToolRegistry& registry)
{
    const QList<SkillDef> skills = loader->discoverSkills();
    if (!skills.isEmpty())
        registry.registerTool(std::make_shared<SkillTool>(loader, skills));
}
