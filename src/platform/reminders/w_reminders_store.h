#pragma once

#include <QList>
#include <QString>

#include <optional>

// This machine's reminders: one iCalendar file per list in a folder, each reminder a VTODO.
// A list is found by its id among the files there; an id never becomes part of a path.
class WRemindersStore {
public:
    struct List {
        QString id;
        QString title;
        bool isDefault = false;
        QString filePath;
    };
    struct Reminder {
        // A reminder saved before: when its list still holds it, it is updated in place.
        std::optional<QString> id;
        QString listId;
        QString title;
        int priority = 0;
        bool isCompleted = false;
        std::optional<QString> notes;
    };

    explicit WRemindersStore(QString folder);

    const QString& folder() const { return m_folder; }
    QList<List> lists() const;
    // The default list, made (titled "Reminders") when there is none yet.
    List defaultList();
    // Updates the reminder of the given id in its list, or adds it there with a new id; returns
    // its id. Throws std::runtime_error when the list is unknown or the file cannot be written.
    QString save(const Reminder& reminder);

private:
    List createList(const QString& title, bool isDefault);
    QString m_folder;
};
