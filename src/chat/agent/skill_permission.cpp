/*
 * Decides whether a skill may be switched on, asking the system for the permission it names. The
 * helper looks up the skill's key in a process-wide registry, awaits the handler's request, which
 * for the default handlers goes over a platform channel, and reads the reply. The defaults must be
 * registered before the lookup, which the helper sees to itself. The widget may disappear during a
 * wait, so it is held weakly and checked before each dialog.
 */
#include "chat/agent/skill_permission.h"

#include "chat/agent/channel_call.h"
#include "data/catalog/app_message_keys.h"
#include "kit/app_config.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_review_utils.h"
#include "kit/w_i18n.h"

#include <QCborMap>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace {

// A function-local static is built on first use, so handlers can be registered during static
// initialisation too. The map has no lock: callers have to keep to one thread.
QHash<QString, SkillPermissionHandler>& handlers()
{
    static QHash<QString, SkillPermissionHandler> map;
    return map;
}

bool& defaultsRegistered()
{
    static bool done = false;
    return done;
}

// The parameters are taken by value because the coroutine may outlive the caller's arguments while
// it is suspended.
QCoro::Task<std::optional<QVariantMap>> requestOn(QString channel, QString method, QVariantMap arguments)
{
    QCoro::Task<QCborValue> calling = invokeChannelMethod(
        platformMessenger(), std::move(channel), std::move(method), QCborValue::fromVariant(arguments));
    const QCborValue reply = co_await std::move(calling);
    if (!reply.isMap())
        co_return std::nullopt;
    co_return reply.toMap().toVariantMap();
}

QVariantMap permissionArgument(const char* permission)
{
    QVariantMap map;
    map.insert(QStringLiteral("permission"), QString::fromLatin1(permission));
    return map;
}

// The QPointer turns null once the widget is destroyed, so the null test has to come before
// isVisible().
bool isShown(const QPointer<QWidget>& view)
{
    return view && view->isVisible();
}

} // namespace

QCoro::Task<std::optional<QVariantMap>> ReminderIos::requestPermission(QVariantMap arguments)
{
    return requestOn(QStringLiteral("reminder_ios"), QStringLiteral("reminder.request_permission"), std::move(arguments));
}

QCoro::Task<std::optional<QVariantMap>> CalendarIos::requestPermission(QVariantMap arguments)
{
    return requestOn(QStringLiteral("calendar_ios"), QStringLiteral("calendar.request_permission"), std::move(arguments));
}

void SkillPermissionRegistry::registerHandler(SkillPermissionHandler handler)
{
    const QString key = handler.key.trimmed().toLower();
    if (key.isEmpty())
        return;
    // Replaces a handler already held under the same key. The normalized key is used for the map
    // only; `handler.key` keeps the text it came with.
    handlers().insert(key, std::move(handler));
}

// Hands out a copy, so a handler stays usable across a wait even if the registry changes
// meanwhile.
std::optional<SkillPermissionHandler> SkillPermissionRegistry::lookup(const QString& key)
{
    const QString normal = key.trimmed().toLower();
    const auto it = handlers().constFind(normal);
    if (normal.isEmpty() || it == handlers().constEnd())
        return std::nullopt;
    return it.value();
}

void SkillPermissionRegistry::resetForTests()
{
    handlers().clear();
    // The flag has to fall together with the map; left set, it would keep the default handlers
    // from being registered again.
    defaultsRegistered() = false;
}

void ensureDefaultSkillPermissionHandlersRegistered()
{
    if (defaultsRegistered())
        return;
    // Registering replaces, so a handler entered earlier under one of these keys is overwritten on
    // the first call. One entered after it stays, as later calls return above.
    defaultsRegistered() = true;
    SkillPermissionRegistry::registerHandler({ QStringLiteral("calendar"),
        [] { return CalendarIos::requestPermission(permissionArgument("event")); },
        [](QWidget*, const SkillDef&) {
            return wTr(Msg::commonPermissionRequiredErrorMessage, { { QStringLiteral("type"), QStringLiteral("Calendar") } });
        } });
    for (const char* key : { "reminders", "reminder" }) {
        SkillPermissionRegistry::registerHandler({ QString::fromLatin1(key),
            [] { return ReminderIos::requestPermission(permissionArgument("reminder")); },
            [](QWidget*, const SkillDef&) {
                return wTr(Msg::utilsRemindersPermissionDescription, { { QStringLiteral("app"), AppConfig::appName() } });
            } });
    }
}

bool isPermissionGranted(const std::optional<QVariantMap>& result)
{
    if (!result || result->value(QStringLiteral("status")).toString() != QLatin1String("success"))
        return false;
    const QVariant data = result->value(QStringLiteral("data"));
    // The types are checked, not converted: "granted" given as 1 or as the text "true" counts as a
    // refusal.
    if (data.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariant granted = data.toMap().value(QStringLiteral("granted"));
    return granted.typeId() == QMetaType::Bool && granted.toBool();
}

QCoro::Task<bool> SkillPermissionHelper::ensureForEnablingSkill(QWidget* context, SkillDef skill)
{
    if (!skill.permissionKey || skill.permissionKey->isEmpty())
        co_return true;
    // Taken before the first suspension, while the caller's pointer can still be relied on.
    QPointer<QWidget> view(context);
    ensureDefaultSkillPermissionHandlersRegistered();
    const std::optional<SkillPermissionHandler> handler = SkillPermissionRegistry::lookup(*skill.permissionKey);
    if (!handler) {
        if (isShown(view)) {
            const QString message
                = wTr(Msg::commonPermissionRequiredErrorMessage, { { QStringLiteral("type"), skill.name } });
            QCoro::Task<void> informing = WPageUtils::showInfo(view, message, wTr(Msg::commonPermissionRequired));
            co_await std::move(informing);
        }
        co_return false;
    }
    std::optional<QVariantMap> result;
    try {
        // The handler copy sits in this coroutine's frame, which keeps the function object alive
        // until its task has finished.
        QCoro::Task<std::optional<QVariantMap>> asking = handler->request();
        result = co_await std::move(asking);
    } catch (...) {
        // A failed call is handled like a refusal, so the user still gets the dialog below.
        result = std::nullopt;
    }
    if (isPermissionGranted(result))
        co_return true;
    if (!isShown(view))
        co_return false;
    WOkCancelAlertOptions options;
    options.cancelText = wTr(Msg::commonCancel);
    options.title = wTr(Msg::commonPermissionRequired);
    QCoro::Task<bool> alerting = WPageUtils::showOkCancelAlertDialog(
        view, wTr(Msg::commonOpenSettings), handler->deniedMessage(view, skill), false, std::move(options));
    const bool openSettings = co_await std::move(alerting);
    if (openSettings && isShown(view)) {
        QCoro::Task<void> opening = WSettingsUtils::instance().openAppSettings();
        co_await std::move(opening);
    }
    // False even after the settings were opened: a permission granted there is noticed only when
    // enabling is tried again.
    co_return false;
}
