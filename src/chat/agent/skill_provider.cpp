/*
 * Keeps which skills are enabled, as the user's overrides laid over the defaults of the current
 * catalog. The constructor reads the overrides from storage, setSkillCatalog supplies ids and
 * defaults, and setEnabled updates the overrides, saves them and signals the change.
 */
#include "chat/agent/skill_provider.h"

#include "kit/async/spawn.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_keys.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

} // namespace

SkillProvider::SkillProvider(QObject* parent)
    : QObject(parent)
{
    const std::optional<QString> stored = WStorageUtils::getString(kPrefsKey);
    if (!stored || stored->isEmpty())
        return;
    // With exceptions off, broken text parses to a discarded value, which is not an object, so the
    // overrides stay empty.
    const Json decoded = Json::parse(stored->toStdString(), nullptr, false);
    if (!decoded.is_object())
        return;
    for (auto it = decoded.begin(); it != decoded.end(); ++it) {
        if (it.value().is_boolean())
            m_overrides.insert(QString::fromStdString(it.key()), it.value().get<bool>());
    }
}

SkillProvider* SkillProvider::find()
{
    return WKeys::find<SkillProvider>();
}

bool SkillProvider::isEnabled(const QString& id) const
{
    if (m_overrides.contains(id))
        return m_overrides.value(id);
    return m_defaults.value(id, true);
}

int SkillProvider::countEnabled() const
{
    return int(std::count_if(m_ids.begin(), m_ids.end(), [this](const QString& id) { return isEnabled(id); }));
}

void SkillProvider::setSkillCatalog(const QList<SkillDef>& skills)
{
    // The overrides are left alone, so a choice for a skill outside the new catalog is kept.
    m_defaults.clear();
    m_ids.clear();
    for (const SkillDef& skill : skills) {
        m_ids.append(skill.id);
        m_defaults.insert(skill.id, skill.defaultEnabled);
    }
    emit changed();
}

void SkillProvider::setEnabled(const QString& id, bool value)
{
    const bool fallback = m_defaults.value(id, true);
    if (value == isEnabled(id))
        return;
    // Only differences are stored: with a default of true, switching off stores false, and
    // switching on again removes the entry.
    if (value == fallback)
        m_overrides.remove(id);
    else
        m_overrides.insert(id, value);
    Json map = Json::object();
    QStringList ids = m_overrides.keys();
    ids.sort();
    for (const QString& key : ids)
        map[key.toStdString()] = m_overrides.value(key);
    spawn(WStorageUtils::putString(kPrefsKey, QString::fromStdString(map.dump())), QStringLiteral("SkillProvider.save"));
    emit changed();
}
