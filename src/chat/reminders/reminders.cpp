/*
 * Saves items as reminders through the "reminders" method channel and remembers which id each one
 * received. Reminders makes one channel call per method and checks the shape of the reply;
 * RemindersUtils puts the permission request, the choice of list and the order of saves on top. An
 * export first finds the list, then reads the memory of the previous export, matches old ids to
 * the new items, saves them one by one and finally writes the new memory. Malformed replies
 * surface as exceptions, while trouble with the memory does not stop an export.
 */
#include "chat/reminders/reminders.h"

#include "chat/agent/channel_call.h"
#include "data/catalog/app_message_keys.h"
#include "data/db/w_db_extension.h"
#include "kit/app_config.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_review_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_json.h"
#include "kit/w_keys.h"

#include <QCborMap>

namespace {

using Json = nlohmann::ordered_json;

// Throws WJsonDecodeError naming the key when the map is no object, the key is absent or its value
// is no string. The contains() test must come before map[key], because reading an absent key of a
// const JSON object is undefined behaviour.
QString textMember(const Json& map, const char* key)
{
    if (!map.is_object() || !map.contains(key) || !map[key].is_string())
        throw WJsonDecodeError(QString::fromLatin1(key), QStringLiteral("expected a text"));
    return QString::fromStdString(map[key].get<std::string>());
}

// What an earlier export of the list remembered, when it went to the same reminders list.
QList<RemindersUtils::Earlier> remindersEarlierOf(const QString& memory, const RemList& list)
{
    QList<RemindersUtils::Earlier> earlier;
    Json json;
    // Ids remembered for a different list are dropped, so every item then goes out without an id.
    // The is_object() test guards value(), which throws on other JSON types.
    if (!WJson::tryParse(memory, json) || !json.is_object() || json.value("list", std::string()) != list.id.toStdString())
        return earlier;
    const auto items = json.find("items");
    if (items == json.end() || !items->is_array())
        return earlier;
    for (const Json& entry : *items) {
        // A malformed entry is skipped without losing the others: [["Milk","A1"],["Eggs"]] yields
        // only Milk with A1.
        if (entry.is_array() && entry.size() == 2 && entry[0].is_string() && entry[1].is_string())
            earlier.append({ QString::fromStdString(entry[0].get<std::string>()),
                QString::fromStdString(entry[1].get<std::string>()) });
    }
    return earlier;
}

// Writes the form remindersEarlierOf reads, for example {"list":"L1","items":[["Milk","A1"]]}. The
// pairs keep the order of the save, which the second pass of matchEarlier depends on.
QString remindersMemoryOf(const RemList& list, const QList<Reminder>& saved)
{
    Json items = Json::array();
    for (const Reminder& reminder : saved) {
        // push_back keeps each pair an array; a braced list of string pairs would become a JSON
        // object, and remindersEarlierOf accepts only an array of items.
        Json entry = Json::array();
        entry.push_back(reminder.title.toStdString());
        entry.push_back(reminder.id.value_or(QString()).toStdString());
        items.push_back(std::move(entry));
    }
    Json memory = Json::object();
    memory["list"] = list.id.toStdString();
    memory["items"] = std::move(items);
    return QString::fromStdString(memory.dump());
}

QCoro::Task<QCborValue> call(engine::BinaryMessenger* messenger, QString method, QCborValue arguments = {})
{
    return invokeChannelMethod(messenger, QStringLiteral("reminders"), std::move(method), std::move(arguments));
}

// Lists arrive as a string holding JSON, not as a CBOR map. Parsing runs with exceptions off, so
// bad text comes back as a discarded value and is turned into the WException that callers of this
// class get for other bad replies.
Json parseJsonText(const QCborValue& reply)
{
    if (!reply.isString())
        throw WException(QStringLiteral("error"), QStringLiteral("reminders: the reply is not a JSON text"));
    const Json parsed = Json::parse(reply.toString().toStdString(), nullptr, false);
    if (parsed.is_discarded())
        throw WException(QStringLiteral("error"), QStringLiteral("reminders: the reply is not JSON"));
    return parsed;
}

} // namespace

RemList RemList::fromJson(const Json& map)
{
    return RemList { textMember(map, "title"), textMember(map, "id") };
}

Json Reminder::toJson() const
{
    Json map = Json::object();
    map["list"] = list.id.toStdString();
    // An absent id or note is written as JSON null, so the key is present either way.
    map["id"] = id ? Json(id->toStdString()) : Json();
    map["title"] = title.toStdString();
    map["dueDate"] = nullptr;
    map["priority"] = priority;
    map["isCompleted"] = isCompleted;
    map["notes"] = notes ? Json(notes->toStdString()) : Json();
    return map;
}

// Meant for reading, not parsing: the list appears by title instead of id, and an absent value
// looks the same as the text "null".
QString Reminder::toString() const
{
    return QStringLiteral("List: ") + list.title + QStringLiteral("\tTitle: ") + title + QStringLiteral("\tdueDate: ")
        + (dueDate ? dueDate->toString(Qt::ISODate) : QStringLiteral("null")) + QStringLiteral("\tPriority: ")
        + QString::number(priority) + QStringLiteral("\n      \tisComplete: ")
        + (isCompleted ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral("\tNotes: ")
        + notes.value_or(QStringLiteral("null")) + QStringLiteral("\tID: ") + id.value_or(QStringLiteral("null"));
}

// The messenger may be null; each method then asks platformMessenger() at the time of the call.
Reminders::Reminders(engine::BinaryMessenger* messenger)
    : m_messenger(messenger)
{ }

QCoro::Task<bool> Reminders::requestPermission()
{
    engine::BinaryMessenger* messenger = m_messenger ? m_messenger : platformMessenger();
    QCoro::Task<QCborValue> asking = call(messenger, QStringLiteral("requestPermission"));
    const QCborValue reply = co_await std::move(asking);
    // A refusal is a normal false; only a reply of another type throws.
    if (!reply.isBool())
        throw WException(QStringLiteral("error"), QStringLiteral("reminders: requestPermission answered no boolean"));
    co_return reply.toBool();
}

QCoro::Task<std::optional<RemList>> Reminders::getDefaultList()
{
    engine::BinaryMessenger* messenger = m_messenger ? m_messenger : platformMessenger();
    QCoro::Task<QCborValue> asking = call(messenger, QStringLiteral("getDefaultList"));
    const QCborValue reply = co_await std::move(asking);
    // No default list is a valid answer and gives nullopt. Anything else must be a JSON text with
    // a title and an id, or the decoding throws.
    if (reply.isNull() || reply.isUndefined())
        co_return std::nullopt;
    co_return RemList::fromJson(parseJsonText(reply));
}

QCoro::Task<QList<RemList>> Reminders::getAllLists()
{
    engine::BinaryMessenger* messenger = m_messenger ? m_messenger : platformMessenger();
    QCoro::Task<QCborValue> asking = call(messenger, QStringLiteral("getAllLists"));
    const QCborValue reply = co_await std::move(asking);
    const Json parsed = parseJsonText(reply);
    if (!parsed.is_array())
        throw WException(QStringLiteral("error"), QStringLiteral("reminders: getAllLists answered no list"));
    QList<RemList> lists;
    // One entry without a text title or id throws, so the caller gets the whole list or nothing.
    // An empty array gives an empty QList.
    for (const Json& item : parsed)
        lists.append(RemList::fromJson(item));
    co_return lists;
}

// The reminder is taken by value, so the coroutine holds its own copy across the await and returns
// that copy with the id filled in.
QCoro::Task<Reminder> Reminders::saveReminder(Reminder reminder)
{
    engine::BinaryMessenger* messenger = m_messenger ? m_messenger : platformMessenger();
    QCborMap payload;
    payload.insert(QStringLiteral("list"), reminder.list.id);
    // A null id marks a reminder that has none yet; the list is sent by its id alone, without its
    // title.
    payload.insert(QStringLiteral("id"), reminder.id ? QCborValue(*reminder.id) : QCborValue(nullptr));
    payload.insert(QStringLiteral("title"), reminder.title);
    payload.insert(QStringLiteral("dueDate"), QCborValue(nullptr));
    payload.insert(QStringLiteral("priority"), reminder.priority);
    payload.insert(QStringLiteral("isCompleted"), reminder.isCompleted);
    payload.insert(QStringLiteral("notes"), reminder.notes ? QCborValue(*reminder.notes) : QCborValue(nullptr));
    QCborMap arguments;
    arguments.insert(QStringLiteral("reminder"), payload);
    QCoro::Task<QCborValue> saving = call(messenger, QStringLiteral("saveReminder"), arguments);
    const QCborValue reply = co_await std::move(saving);
    if (!reply.isString())
        throw WException(QStringLiteral("error"), QStringLiteral("reminders: saveReminder answered no id"));
    // The id from the reply replaces the one sent, even if they differ, and this is the id that an
    // export remembers.
    reminder.id = reply.toString();
    co_return reminder;
}

RemindersUtils& RemindersUtils::instance()
{
    static RemindersUtils utils;
    return utils;
}

// Returns the answer to the request itself: a user who agrees to open the settings still gets
// false here, and the permission has to be asked for again. Without a navigator widget a refusal
// passes with no dialog.
QCoro::Task<bool> RemindersUtils::requestPermissions()
{
    QCoro::Task<bool> asking = m_reminders.requestPermission();
    const bool granted = co_await std::move(asking);
    QWidget* navigator = WKeys::instance().navigatorKey.currentWidget();
    if (!granted && navigator) {
        WOkCancelAlertOptions options;
        options.title = wTr(Msg::commonPermissionRequired);
        QCoro::Task<bool> alerting = WPageUtils::showOkCancelAlertDialog(navigator, wTr(Msg::commonOpenSettings),
            wTr(Msg::utilsRemindersPermissionDescription, { { QStringLiteral("app"), AppConfig::appName() } }), false,
            std::move(options));
        const bool openSettings = co_await std::move(alerting);
        // Not awaited, so the refusal is returned without waiting for the settings.
        if (openSettings)
            spawn(WSettingsUtils::instance().openAppSettings(), QStringLiteral("RemindersUtils.settings"));
    }
    co_return granted;
}

// Prefers the default list and falls back to the first of all lists. nullopt stands for both a
// refused permission and the absence of lists, so callers cannot tell the two apart.
QCoro::Task<std::optional<RemList>> RemindersUtils::getDefaults()
{
    QCoro::Task<bool> asking = requestPermissions();
    const bool granted = co_await std::move(asking);
    if (!granted)
        co_return std::nullopt;
    QCoro::Task<std::optional<RemList>> defaults = m_reminders.getDefaultList();
    const std::optional<RemList> list = co_await std::move(defaults);
    if (list)
        co_return list;
    QCoro::Task<QList<RemList>> listing = m_reminders.getAllLists();
    const QList<RemList> all = co_await std::move(listing);
    // first() must not be called on an empty list.
    if (all.isEmpty())
        co_return std::nullopt;
    co_return all.first();
}

// Turns a missing list into an exception with a translated message, so add and exportItems can go
// on with a valid list. A refused permission ends in this same message.
QCoro::Task<RemList> RemindersUtils::listToSaveInto()
{
    QCoro::Task<std::optional<RemList>> finding = getDefaults();
    const std::optional<RemList> list = co_await std::move(finding);
    if (!list)
        throw WException(QStringLiteral("error"), wTr(Msg::utilsRemindersNoDefaultListFound));
    co_return *list;
}

// Saves strictly one after another, so the result has the order of the items. If one save throws,
// the remaining items are not sent and the caller gets no result, though the earlier ones have
// already been saved.
QCoro::Task<QList<Reminder>> RemindersUtils::saveAll(RemList list, QList<ReminderItem> items)
{
    QList<Reminder> saved;
    // The reference stays valid across the await because items is a by-value parameter kept in the
    // coroutine frame.
    for (const ReminderItem& item : items) {
        Reminder reminder;
        reminder.list = list;
        reminder.id = item.id;
        reminder.title = item.title;
        reminder.priority = item.priority;
        reminder.isCompleted = item.isCompleted;
        QCoro::Task<Reminder> saving = m_reminders.saveReminder(std::move(reminder));
        saved.append(co_await std::move(saving));
    }
    co_return saved;
}

// Sends the ids the items already carry and neither reads nor writes the export memory, unlike
// exportItems.
QCoro::Task<QList<Reminder>> RemindersUtils::add(QList<ReminderItem> items)
{
    QCoro::Task<RemList> finding = listToSaveInto();
    const RemList list = co_await std::move(finding);
    co_return co_await saveAll(list, std::move(items));
}

// Gives each item the id of an earlier reminder, first by equal title, then by handing out the
// leftovers in order. With earlier Milk:A, Eggs:B, Bread:C and items Eggs, Butter, Milk, the first
// pass gives Eggs B and Milk A, and Butter then takes C, as if Bread had been renamed. The result
// has one entry per item, nullopt where no earlier one is left.
QList<std::optional<QString>> RemindersUtils::matchEarlier(const QList<ReminderItem>& items, const QList<Earlier>& earlier)
{
    QList<std::optional<QString>> ids(items.size());
    QList<bool> used(earlier.size(), false);
    for (qsizetype i = 0; i < items.size(); ++i) {
        for (qsizetype j = 0; j < earlier.size(); ++j) {
            // The used mark lets equal titles pair up in turn: the second Milk takes the second
            // earlier Milk, not the same id again.
            if (!used[j] && earlier[j].title == items[i].title) {
                used[j] = true;
                ids[i] = earlier[j].id;
                break;
            }
        }
    }
    // Starts only after all titles are matched; otherwise a renamed item could take the id of a
    // later item whose title still fits. next never moves back, so each leftover is handed out
    // once, and surplus earlier entries are simply ignored.
    qsizetype next = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        while (!ids[i] && next < earlier.size()) {
            if (!used[next]) {
                used[next] = true;
                ids[i] = earlier[next].id;
            }
            ++next;
        }
    }
    return ids;
}

QCoro::Task<RemindersUtils::Exported> RemindersUtils::exportItems(QString exportKey, QList<ReminderItem> items)
{
    QCoro::Task<RemList> finding = listToSaveInto();
    const RemList list = co_await std::move(finding);
    // Each export key has its own memory, so exports under different keys do not share ids.
    const QString memoryKey = QStringLiteral("reminders_export_") + exportKey;
    QList<Earlier> earlier;
    try {
        QCoro::Task<std::optional<WCacheModel>> reading = WDbExtension::getCache(WDb::instance(), memoryKey);
        const std::optional<WCacheModel> remembered = co_await std::move(reading);
        if (remembered)
            earlier = remindersEarlierOf(remembered->value.value_or(QString()), list);
    } catch (...) {
        // Without the memory of the last export the items are added as new.
    }
    const QList<std::optional<QString>> ids = matchEarlier(items, earlier);
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i].id = ids[i];
    // Outside both try blocks: a failed save reaches the caller, and the old memory then stays as
    // it was.
    QCoro::Task<QList<Reminder>> saving = saveAll(list, items);
    Exported exported;
    exported.list = list;
    exported.reminders = co_await std::move(saving);
    // Comes after the save because new items get their ids only there. The memory holds just the
    // items of this export, so earlier ones that were not matched are forgotten.
    try {
        QCoro::Task<WCacheModel> remembering
            = WDbExtension::upsertCache(WDb::instance(), memoryKey, remindersMemoryOf(list, exported.reminders));
        co_await std::move(remembering);
    } catch (...) {
        // The reminders are saved; a later export of the list adds them again.
    }
    co_return exported;
}
