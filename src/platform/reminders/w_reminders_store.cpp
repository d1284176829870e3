/*
 * Keeps reminder lists as iCalendar files in one folder and reads them from disk for each
 * operation, with no cache in between. A list's id, title and default mark are X- properties of
 * its calendar, so lists() recognises a list by content and not by file name. save() finds the
 * list's file through lists(), parses it again, changes or adds one entry and writes the whole
 * calendar back. A caller needs a list id first, from lists() or from defaultList(), which makes a
 * list when none is marked as default.
 */
#include "platform/reminders/w_reminders_store.h"

#include <libical/ical.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

const char* const kListIdProperty = "X-OSTREL-LIST-ID";
const char* const kDefaultProperty = "X-OSTREL-DEFAULT";
const char* const kNameProperty = "X-WR-CALNAME";

// Freeing a calendar also frees the properties and entries added to it, so only the outermost
// component needs an owner.
struct ComponentFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// Gives null when the file cannot be opened or parsed, or when its outermost component is not a
// VCALENDAR. Callers must check for it.
Component readCalendar(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray text = file.readAll();
    Component calendar(icalparser_parse_string(text.constData()));
    if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT)
        return nullptr;
    return calendar;
}

// libical files every X- property under one kind, so the name has to be compared for each. The
// first match wins, and a missing property gives an empty string, which lists() uses to tell
// foreign calendars apart.
QString xValue(icalcomponent* calendar, const char* name)
{
    for (icalproperty* property = icalcomponent_get_first_property(calendar, ICAL_X_PROPERTY); property;
         property = icalcomponent_get_next_property(calendar, ICAL_X_PROPERTY)) {
        if (qstrcmp(icalproperty_get_x_name(property), name) == 0)
            return QString::fromUtf8(icalproperty_get_x(property));
    }
    return QString();
}

void addX(icalcomponent* calendar, const char* name, const QString& value)
{
    icalproperty* property = icalproperty_new_x(value.toUtf8().constData());
    icalproperty_set_x_name(property, name);
    // From here the calendar owns the property, so it must not be freed separately.
    icalcomponent_add_property(calendar, property);
}

// The result points into the calendar: it is valid only while that calendar lives and is not the
// caller's to free.
icalcomponent* remindersFindTodo(icalcomponent* calendar, const QString& id)
{
    const QByteArray uid = id.toUtf8();
    for (icalcomponent* todo = icalcomponent_get_first_component(calendar, ICAL_VTODO_COMPONENT); todo;
         todo = icalcomponent_get_next_component(calendar, ICAL_VTODO_COMPONENT)) {
        const char* found = icalcomponent_get_uid(todo);
        if (found && uid == found)
            return todo;
    }
    return nullptr;
}

void writeCalendar(icalcomponent* calendar, const QString& path)
{
    // The _r variant hands over a buffer that the caller must free, hence the copy into a
    // QByteArray first.
    char* text = icalcomponent_as_ical_string_r(calendar);
    const QByteArray bytes(text);
    icalmemory_free_buffer(text);
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a write that
    // fails halfway leaves the old list as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write the reminders list");
}

} // namespace

WRemindersStore::WRemindersStore(QString folder)
    : m_folder(std::move(folder))
{ }

QList<WRemindersStore::List> WRemindersStore::lists() const
{
    QList<List> found;
    const QDir dir(m_folder);
    const QStringList files = dir.entryList({ QStringLiteral("*.ics") }, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QString path = dir.filePath(name);
        const Component calendar = readCalendar(path);
        if (!calendar)
            continue;
        const QString id = xValue(calendar.get(), kListIdProperty);
        // A calendar without a list id was not made by this store and is passed over.
        if (id.isEmpty())
            continue;
        found.append({ id, xValue(calendar.get(), kNameProperty),
            xValue(calendar.get(), kDefaultProperty) == QLatin1String("TRUE"), path });
    }
    // The default list first, the others in the order they were made (their file names).
    std::stable_sort(found.begin(), found.end(), [](const List& a, const List& b) { return a.isDefault && !b.isDefault; });
    return found;
}

WRemindersStore::List WRemindersStore::defaultList()
{
    // Should several lists carry the default mark, the one whose file name sorts first is taken.
    for (const List& list : lists()) {
        if (list.isDefault)
            return list;
    }
    return createList(QStringLiteral("Reminders"), true);
}

// The time in the file name is padded to 15 digits, so 1700000000000 becomes 001700000000000 and
// sorting by name equals sorting by time. The id after it keeps two lists made in the same
// millisecond in separate files.
WRemindersStore::List WRemindersStore::createList(const QString& title, bool isDefault)
{
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(m_folder))
        throw std::runtime_error("cannot create the reminders folder");
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Component calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Ostrel//Reminders//EN"));
    addX(calendar.get(), kNameProperty, title);
    addX(calendar.get(), kListIdProperty, id);
    if (isDefault)
        addX(calendar.get(), kDefaultProperty, QStringLiteral("TRUE"));
    // Files are named by the time they were made, so the lists keep that order.
    const QString path = QDir(m_folder).filePath(
        QStringLiteral("%1-%2.ics").arg(QDateTime::currentMSecsSinceEpoch(), 15, 10, QLatin1Char('0')).arg(id));
    writeCalendar(calendar.get(), path);
    return { id, title, isDefault, path };
}

// The returned id can differ from the one passed in: an id that its list no longer holds is
// replaced by a new one. Callers should keep the returned value for the next save.
QString WRemindersStore::save(const Reminder& reminder)
{
    std::optional<List> target;
    for (const List& list : lists()) {
        if (list.id == reminder.listId)
            target = list;
    }
    if (!target)
        throw std::runtime_error("unknown reminders list");
    // lists() keeps no parsed calendars, so the file is read again and may have gone or changed
    // since.
    const Component calendar = readCalendar(target->filePath);
    if (!calendar)
        throw std::runtime_error("cannot read the reminders list");
    // Null both when no id was given and when the entry is gone; either way a new entry is added
    // below.
    icalcomponent* todo = reminder.id ? remindersFindTodo(calendar.get(), *reminder.id) : nullptr;
    QString id;
    if (todo) {
        id = *reminder.id;
        // What a save sets is set afresh; the rest of the entry (its creation, other apps'
        // properties) stays.
        for (const icalproperty_kind kind : { ICAL_DTSTAMP_PROPERTY, ICAL_SUMMARY_PROPERTY, ICAL_PRIORITY_PROPERTY,
                 ICAL_STATUS_PROPERTY, ICAL_DESCRIPTION_PROPERTY }) {
            // Asking for the first property each time avoids stepping on from one just removed,
            // and clears duplicates as well. A removed property no longer belongs to the entry, so
            // it is freed here.
            while (icalproperty* property = icalcomponent_get_first_property(todo, kind)) {
                icalcomponent_remove_property(todo, property);
                icalproperty_free(property);
            }
        }
    } else {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        todo = icalcomponent_new_vtodo();
        icalcomponent_add_property(todo, icalproperty_new_uid(id.toUtf8().constData()));
        // The calendar now owns the entry; the properties added below still reach it through the
        // pointer.
        icalcomponent_add_component(calendar.get(), todo);
    }
    icalcomponent_add_property(todo, icalproperty_new_dtstamp(icaltime_current_time_with_zone(icaltimezone_get_utc_timezone())));
    icalcomponent_add_property(todo, icalproperty_new_summary(reminder.title.toUtf8().constData()));
    icalcomponent_add_property(todo, icalproperty_new_priority(reminder.priority));
    icalcomponent_add_property(
        todo, icalproperty_new_status(reminder.isCompleted ? ICAL_STATUS_COMPLETED : ICAL_STATUS_NEEDSACTION));
    // The old description was removed above, so saving with missing or empty notes deletes the
    // notes of an existing entry.
    if (reminder.notes && !reminder.notes->isEmpty())
        icalcomponent_add_property(todo, icalproperty_new_description(reminder.notes->toUtf8().constData()));
    writeCalendar(calendar.get(), target->filePath);
    return id;
}
