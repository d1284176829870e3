/*
 * Turns skill files with YAML front matter into SkillDef values. The free functions lead from
 * bundled asset paths to ids, from an id to its text, and from the text to a body plus front
 * matter held as JSON, out of which the optional fields are picked. SkillLoader runs the parsing
 * over its ids on the first request and keeps the resulting list, which later calls and lookups by
 * id share.
 */
#include "chat/agent/skill_loader.h"

#include <yaml-cpp/yaml.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace skills {

namespace {

const QString kPrefix = QStringLiteral("assets/skills/");
const QString kSuffix = QStringLiteral("/SKILL.md");

// A plain scalar read by YAML 1.2's core schema.
Json plainScalar(const std::string& text)
{
    static const QRegularExpression integer(QStringLiteral("^[-+]?[0-9]+$"));
    static const QRegularExpression octal(QStringLiteral("^0o[0-7]+$"));
    static const QRegularExpression hex(QStringLiteral("^0x[0-9a-fA-F]+$"));
    static const QRegularExpression floating(
        QStringLiteral("^[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?$"));
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL")
        return Json();
    if (text == "true" || text == "True" || text == "TRUE")
        return true;
    if (text == "false" || text == "False" || text == "FALSE")
        return false;
    const QString value = QString::fromStdString(text);
    bool ok = false;
    // Digits too long for a qlonglong fail the conversion and fall through to the floating
    // pattern, which matches plain digits too, so they become a double.
    if (integer.match(value).hasMatch()) {
        const qlonglong number = value.toLongLong(&ok);
        if (ok)
            return Json(number);
    }
    // The prefix is cut off before the conversion: "0o17" is read as "17" in base 8 and gives 15.
    // A value out of range matches no later pattern and stays text.
    if (octal.match(value).hasMatch()) {
        const qlonglong number = value.mid(2).toLongLong(&ok, 8);
        if (ok)
            return Json(number);
    }
    if (hex.match(value).hasMatch()) {
        const qlonglong number = value.mid(2).toLongLong(&ok, 16);
        if (ok)
            return Json(number);
    }
    if (floating.match(value).hasMatch()) {
        const double number = value.toDouble(&ok);
        if (ok)
            return Json(number);
    }
    return Json(text);
}

Json toJson(const YAML::Node& node)
{
    switch (node.Type()) {
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
        return Json();
    case YAML::NodeType::Scalar:
        // "?" marks a plain scalar; quoted ones ("!") and every explicit tag stay text.
        if (node.Tag() == "?")
            return plainScalar(node.Scalar());
        return Json(node.Scalar());
    case YAML::NodeType::Sequence: {
        Json list = Json::array();
        for (const YAML::Node& item : node)
            list.push_back(toJson(item));
        return list;
    }
    case YAML::NodeType::Map: {
        Json map = Json::object();
        for (const auto& entry : node) {
            // JSON keys are text, so a scalar key gives its own text and a list or map used as key
            // is written out as YAML. Keys with the same text share one entry, which holds the
            // later value.
            const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : YAML::Dump(entry.first);
            map[key] = toJson(entry.second);
        }
        return map;
    }
    }
    return Json();
}

// The value in its own place when `usable`, else that of the first map under "metadata" that
// holds a usable one.
// "emoji" stands in "metadata" itself, the others in "metadata" → "ostclaw".
const Json* metadataValue(const Json& frontMatter, const char* key, const std::function<bool(const Json&)>& usable)
{
    // The const operator[] must not be asked for a missing key, hence a contains() check ahead of
    // each access. The pointer returned points into `frontMatter` and lives no longer than it.
    if (!frontMatter.is_object() || !frontMatter.contains("metadata") || !frontMatter["metadata"].is_object())
        return nullptr;
    const Json& metadata = frontMatter["metadata"];
    if (qstrcmp(key, "emoji") == 0) {
        if (metadata.contains(key) && usable(metadata[key]))
            return &metadata[key];
    } else if (metadata.contains("ostclaw") && metadata["ostclaw"].is_object()) {
        const Json& own = metadata["ostclaw"];
        if (own.contains(key) && usable(own[key]))
            return &own[key];
    }
    // ordered_json keeps insertion order, so the first usable entry in the file wins. "ostclaw" is
    // visited here as well, which is how an emoji placed under it is still found.
    for (auto it = metadata.begin(); it != metadata.end(); ++it) {
        if (it.value().is_object() && it.value().contains(key) && usable(it.value()[key]))
            return &it.value()[key];
    }
    return nullptr;
}

} // namespace

QStringList bundledAssetPaths()
{
    QStringList paths;
    QDirIterator it(QStringLiteral(":/assets/skills"), QDir::Files, QDirIterator::Subdirectories);
    // Cuts the leading ":/" off, so the paths start with kPrefix as discoverBundledSkillIds
    // expects.
    while (it.hasNext())
        paths.append(it.next().mid(2));
    return paths;
}

QStringList discoverBundledSkillIds(const QStringList& assetPaths)
{
    QStringList ids;
    for (const QString& path : assetPaths) {
        // The prefix ends and the suffix begins with a slash, so "assets/skills/SKILL.md" passes
        // both text tests by sharing one. It has 22 characters against 14 + 9 = 23, and the size
        // test drops it; otherwise mid() would get the length -1, meaning "to the end", and yield
        // "SKILL.md" as an id.
        if (!path.startsWith(kPrefix) || !path.endsWith(kSuffix) || path.size() < kPrefix.size() + kSuffix.size())
            continue;
        const QString id = path.mid(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
        if (id.isEmpty() || id.contains(QLatin1Char('/')) || ids.contains(id))
            continue;
        ids.append(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<QString> readBundledSkillMd(const QString& id)
{
    QFile file(QStringLiteral(":/") + kPrefix + id + kSuffix);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

std::pair<QString, Json> parseDefinition(const QString& text)
{
    if (!text.startsWith(QStringLiteral("---\n")))
        return { text, Json::object() };
    const qsizetype end = text.indexOf(QStringLiteral("\n---\n"), 4);
    if (end < 0)
        return { text, Json::object() };
    // For "---\nname: a\n---\nBody" the closing marker is found at 11: the YAML is the 7
    // characters from 4, "name: a", and the body starts at 16, past the 5 characters of the
    // marker.
    const QString yaml = text.mid(4, end - 4);
    const QString body = text.mid(end + 5);
    const Json parsed = toJson(YAML::Load(yaml.toStdString()));
    // Front matter that is a list, a scalar or empty is replaced by an empty object, so callers
    // can use contains() on the result directly.
    return { body, parsed.is_object() ? parsed : Json::object() };
}

std::optional<QString> parseEmoji(const Json& frontMatter)
{
    const Json* value = metadataValue(
        frontMatter, "emoji", [](const Json& v) { return v.is_string() && !v.get<std::string>().empty(); });
    if (!value)
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

// Only a real boolean counts: a quoted "false" is text, is passed over in the search, and the
// skill stays enabled unless another map holds a boolean.
bool parseDefaultEnabled(const Json& frontMatter)
{
    const Json* value = metadataValue(frontMatter, "enabled", [](const Json& v) { return v.is_boolean(); });
    return value ? value->get<bool>() : true;
}

std::optional<QString> parsePermissionKey(const Json& frontMatter, const QString& id)
{
    // Present under "ostclaw" counts even without a value.
    const Json* value = metadataValue(frontMatter, "permission", [](const Json&) { return true; });
    if (!value)
        return std::nullopt;
    // True stands for the skill's own id and text names the key; false, null or a number leaves
    // the key empty, which means no permission. As any value ends the search, false under
    // "ostclaw" also hides a "permission" in another map.
    QString key;
    if (value->is_boolean() && value->get<bool>())
        key = id;
    else if (value->is_string())
        key = QString::fromStdString(value->get<std::string>());
    key = key.trimmed().toLower();
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

} // namespace skills

QList<SkillDef> SkillLoader::discoverSkills()
{
    if (m_loaded)
        return *m_loaded;
    QList<SkillDef> loaded;
    for (const QString& id : m_ids) {
        try {
            const std::optional<QString> text = m_reader(id);
            if (!text)
                continue;
            const auto [body, frontMatter] = skills::parseDefinition(*text);
            if (!frontMatter.contains("name") || !frontMatter["name"].is_string() || !frontMatter.contains("description")
                || !frontMatter["description"].is_string())
                continue;
            SkillDef skill;
            skill.id = id;
            skill.name = QString::fromStdString(frontMatter["name"].get<std::string>());
            skill.description = QString::fromStdString(frontMatter["description"].get<std::string>());
            skill.body = body.trimmed();
            skill.emoji = skills::parseEmoji(frontMatter);
            skill.defaultEnabled = skills::parseDefaultEnabled(frontMatter);
            skill.permissionKey = skills::parsePermissionKey(frontMatter, id);
            loaded.append(skill);
        } catch (...) {
            // A bad file costs only its own skill.
        }
    }
    // Set after the loop even when nothing was loaded, so the reader runs once per id and a skill
    // skipped here is not tried again by this loader.
    m_loaded = loaded;
    return loaded;
}

// The first call triggers the loading. With a repeated id the first entry is returned, as a copy
// independent of the kept list.
SkillDef SkillLoader::loadSkill(const QString& id)
{
    for (const SkillDef& skill : discoverSkills()) {
        if (skill.id == id)
            return skill;
    }
    throw DefNotFoundError(QStringLiteral("skill"), id);
}
