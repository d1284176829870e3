#pragma once

#include "chat/agent/skill_def.h"

#include <QVariantMap>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace engine {
class BinaryMessenger;
}

// The wrappers of the permission channels "reminder_ios" and "calendar_ios". A reply that is a
// map comes back with text keys; anything else as none. A failing call is raised.
class ReminderIos {
public:
    static QCoro::Task<std::optional<QVariantMap>> requestPermission(QVariantMap arguments);
};
class CalendarIos {
public:
    static QCoro::Task<std::optional<QVariantMap>> requestPermission(QVariantMap arguments);
};

// Asks the system for one permission a skill needs.
struct SkillPermissionHandler {
    QString key;
    std::function<QCoro::Task<std::optional<QVariantMap>>()> request;
    std::function<QString(QWidget* context, const SkillDef& skill)> deniedMessage;
};

// The handlers by permission key (trimmed, lower-cased), for the whole process.
class SkillPermissionRegistry {
public:
    static void registerHandler(SkillPermissionHandler handler);
    static std::optional<SkillPermissionHandler> lookup(const QString& key);
    static void resetForTests();
};

// Registers the "calendar", "reminders" and "reminder" handlers once per process.
void ensureDefaultSkillPermissionHandlersRegistered();
// {"status": "success", "data": {"granted": true}} and nothing else.
bool isPermissionGranted(const std::optional<QVariantMap>& result);

class SkillPermissionHelper {
public:
    // True when the skill may be switched on: it needs no permission, or its permission was
    // granted. A refusal explains itself in a dialog over `context` while that is still shown.
    static QCoro::Task<bool> ensureForEnablingSkill(QWidget* context, SkillDef skill);
};
