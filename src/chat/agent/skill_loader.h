#pragma once

#include "chat/agent/skill_def.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace skills {

using Json = nlohmann::ordered_json;

// The asset paths of the shipped skill files ("assets/skills/<id>/SKILL.md"), from the bundle.
QStringList bundledAssetPaths();
// The ids of the paths "assets/skills/<id>/SKILL.md" (one folder deep), unique and sorted.
QStringList discoverBundledSkillIds(const QStringList& assetPaths);
// The text of the shipped "assets/skills/<id>/SKILL.md"; none when it cannot be read.
std::optional<QString> readBundledSkillMd(const QString& id);

// (body, front matter). A front matter is "---\n" ... "\n---\n"; YAML scalars follow the core
// schema (plain true/false are booleans, quoted ones text). A YAML syntax error is raised.
std::pair<QString, Json> parseDefinition(const QString& text);

std::optional<QString> parseEmoji(const Json& frontMatter);
bool parseDefaultEnabled(const Json& frontMatter);
std::optional<QString> parsePermissionKey(const Json& frontMatter, const QString& id);

} // namespace skills

// Loads the skills of a list of ids once and keeps them.
class SkillLoader {
public:
    using Reader = std::function<std::optional<QString>(const QString& id)>;
    SkillLoader(QStringList ids, Reader reader)
        : m_ids(std::move(ids))
        , m_reader(std::move(reader))
    { }

    // The loaded skills in id order; a skill that cannot be read or parsed, or lacks a text name
    // or description, is left out.
    QList<SkillDef> discoverSkills();
    // The loaded skill of `id`, or DefNotFoundError.
    SkillDef loadSkill(const QString& id);

private:
    QStringList m_ids;
    Reader m_reader;
    std::optional<QList<SkillDef>> m_loaded;
};
