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
    // Adds the reminder to its list and returns its new id; throws std::runtime_error when the
    // list is unknown or the file cannot be written.
    QString save(const Reminder& reminder);

private:
    List createList(const QString& title, bool isDefault);
    QString m_folder;
};
