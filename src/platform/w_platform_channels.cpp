/*
 * Answers the app's named method channels inside the process: handlers registered on the host side
 * of a local messenger serve calls made from the app side. The constructor registers them through
 * serveDefaults, so the first call of instance() is what brings the channels to life. Reminder
 * calls become operations on a WRemindersStore and permission calls get a fixed reply. Lists
 * travel as compact JSON text, while the permission reply and the reminder to save are CBOR maps.
 */
#include "platform/w_platform_channels.h"

#include "engine/method_channel.h"
#include "platform/reminders/w_reminders_store.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <exception>

namespace {

QString listJson(const WRemindersStore::List& list)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject { { QStringLiteral("title"), list.title }, { QStringLiteral("id"), list.id } })
            .toJson(QJsonDocument::Compact));
}

void serveReminders(engine::BinaryMessenger& messenger)
{
    const engine::MethodChannel channel(&messenger, QStringLiteral("reminders"));
    channel.setMethodCallHandler([](const engine::MethodCall& call, const engine::MethodResult& result) {
        // A store is opened for each call, so the handler itself carries no reminder state from
        // one call to the next.
        WRemindersStore store(WPlatformChannels::remindersFolder());
        try {
            if (call.method == QLatin1String("requestPermission")) {
                result.success(true);
            } else if (call.method == QLatin1String("getDefaultList")) {
                result.success(listJson(store.defaultList()));
            } else if (call.method == QLatin1String("getAllLists")) {
                QJsonArray lists;
                for (const WRemindersStore::List& list : store.lists())
                    lists.append(QJsonObject { { QStringLiteral("title"), list.title }, { QStringLiteral("id"), list.id } });
                result.success(QString::fromUtf8(QJsonDocument(lists).toJson(QJsonDocument::Compact)));
            } else if (call.method == QLatin1String("saveReminder")) {
                // Missing or wrongly typed entries do not fail here: the CBOR conversions fall
                // back to an empty map, an empty string, 0 or false.
                const QCborMap reminder = call.arguments.toMap().value(QStringLiteral("reminder")).toMap();
                WRemindersStore::Reminder item;
                // An absent or null id leaves the field as Reminder initialises it, rather than
                // overwriting it with an empty string; notes below follow the same rule.
                if (reminder.value(QStringLiteral("id")).isString())
                    item.id = reminder.value(QStringLiteral("id")).toString();
                item.listId = reminder.value(QStringLiteral("list")).toString();
                item.title = reminder.value(QStringLiteral("title")).toString();
                item.priority = int(reminder.value(QStringLiteral("priority")).toInteger());
                item.isCompleted = reminder.value(QStringLiteral("isCompleted")).toBool();
                if (reminder.value(QStringLiteral("notes")).isString())
                    item.notes = reminder.value(QStringLiteral("notes")).toString();
                result.success(store.save(item));
            } else {
                result.notImplemented();
            }
        } catch (const std::exception& error) {
            // An exception from the store becomes an error reply, so it does not escape into the
            // messenger.
            result.error(QStringLiteral("reminders_error"), QString::fromUtf8(error.what()));
        }
    });
}

// This system asks for no permission: every request is granted.
void servePermission(engine::BinaryMessenger& messenger, const QString& name, const QString& method)
{
    const engine::MethodChannel channel(&messenger, name);
    // The method name is captured by value because the handler runs after this function and its
    // reference parameters are gone.
    channel.setMethodCallHandler([method](const engine::MethodCall& call, const engine::MethodResult& result) {
        if (call.method != method) {
            result.notImplemented();
            return;
        }
        // The reply has two levels: {"status": "success", "data": {"granted": true}}.
        QCborMap data;
        data.insert(QStringLiteral("granted"), true);
        QCborMap reply;
        reply.insert(QStringLiteral("status"), QStringLiteral("success"));
        reply.insert(QStringLiteral("data"), data);
        result.success(reply);
    });
}

} // namespace

WPlatformChannels& WPlatformChannels::instance()
{
    // Lives as long as the process: replies may still be queued when the app goes down.
    static WPlatformChannels* channels = new WPlatformChannels;
    return *channels;
}

// The messenger member is already built when this body runs, so handlers can be registered on it.
WPlatformChannels::WPlatformChannels() { serveDefaults(); }

QString WPlatformChannels::remindersFolder()
{
    // Qt derives this location from the organisation and application names, so changing either
    // moves the folder and leaves existing lists behind.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("reminders"));
}

void WPlatformChannels::serveDefaults()
{
    // Uses this object's own hostSide(): the constructor calls this while the static in instance()
    // is still being initialised, so going through instance() here would re-enter that
    // initialisation.
    serveReminders(hostSide());
    servePermission(hostSide(), QStringLiteral("reminder_ios"), QStringLiteral("reminder.request_permission"));
    servePermission(hostSide(), QStringLiteral("calendar_ios"), QStringLiteral("calendar.request_permission"));
}
