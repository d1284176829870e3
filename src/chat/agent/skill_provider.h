#pragma once

#include "chat/agent/skill_def.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

// The user's on/off choices of skills over the catalogue's defaults. Only choices that differ
// from a skill's default are kept, in the preferences under "ai_skill_toggles".
class SkillProvider : public QObject {
    Q_OBJECT
public:
    static inline const QString kPrefsKey = QStringLiteral("ai_skill_toggles");

    explicit SkillProvider(QObject* parent = nullptr);

    // The mounted holder; none when it cannot be reached.
    static SkillProvider* find();

    bool isEnabled(const QString& id) const;
    int countEnabled() const;
    void setSkillCatalog(const QList<SkillDef>& skills);
    void setEnabled(const QString& id, bool value);

    const QStringList& catalogIds() const { return m_ids; }
    const QHash<QString, bool>& overrides() const { return m_overrides; }

signals:
    void changed();

private:
    QHash<QString, bool> m_defaults;
    QHash<QString, bool> m_overrides;
    QStringList m_ids;
};
