#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcorotask.h>

#include <optional>

namespace engine {
class BinaryMessenger;
}

// One to-do item to export.
struct ReminderItem {
    QString title;
    int priority = 0;
    bool isCompleted = false;
    // The reminder an earlier export of this item made: saved over instead of added again.
    std::optional<QString> id = std::nullopt;
};

// One list of the reminders app.
struct RemList {
    QString title;
    QString id;
    // Raises WJsonDecodeError when "title" or "id" is not a text.
    static RemList fromJson(const nlohmann::ordered_json& map);
    bool operator==(const RemList&) const = default;
};

// One reminder as exchanged with the channel.
struct Reminder {
    RemList list;
    std::optional<QString> id;
    QString title;
    std::optional<QDateTime> dueDate;
    int priority = 0;
    bool isCompleted = false;
    std::optional<QString> notes;

    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

// The method channel "reminders" (standard codec).
class Reminders {
public:
    explicit Reminders(engine::BinaryMessenger* messenger = nullptr);
    QCoro::Task<bool> requestPermission();
    QCoro::Task<std::optional<RemList>> getDefaultList();
    QCoro::Task<QList<RemList>> getAllLists();
    // The reminder with its id set to the new one.
    QCoro::Task<Reminder> saveReminder(Reminder reminder);

private:
    engine::BinaryMessenger* m_messenger;
};

// To-do items into the reminders app's default list.
class RemindersUtils {
public:
    static RemindersUtils& instance();
    Reminders& reminders() { return m_reminders; }

    // Whether access is granted; a refusal offers the system settings first.
    QCoro::Task<bool> requestPermissions();
    // The default list, else the first list; none without access or lists.
    QCoro::Task<std::optional<RemList>> getDefaults();
    // One reminder per item, saved in order; raises "utils.reminders.no_default_list_found"
    // when there is no list to save into.
    QCoro::Task<QList<Reminder>> add(QList<ReminderItem> items);
    // `add` for a to-do list exported before under `exportKey`: each item updates the reminder
    // it made then (when the list is the same), so a second export adds nothing twice.
    struct Exported {
        RemList list;
        QList<Reminder> reminders;
    };
    QCoro::Task<Exported> exportItems(QString exportKey, QList<ReminderItem> items);

    // One earlier reminder: the item's title then and the reminder's id.
    struct Earlier {
        QString title;
        QString id;
    };
    // Which earlier reminder each item saves over: the first unused one of the same title, else
    // (an item edited since) the first unused one in order; none when all are used.
    static QList<std::optional<QString>> matchEarlier(const QList<ReminderItem>& items, const QList<Earlier>& earlier);

private:
    RemindersUtils() = default;
    QCoro::Task<RemList> listToSaveInto();
    QCoro::Task<QList<Reminder>> saveAll(RemList list, QList<ReminderItem> items);
    Reminders m_reminders;
};
