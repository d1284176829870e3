/*
 * Keeps cached notes per notebook in memory, filled from disk in two steps. prepare reads the
 * records into a buffer shared by the process, and the next provider constructed copies them into
 * its map and empties the buffer, so prepare has to finish before that provider is created. After
 * that the map only shrinks: a deletion removes the disk record first, then the map entry.
 */
#include "notes/store/latest_note_provider.h"

#include "kit/store/w_disk_store.h"
#include "kit/w_keys.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include <optional>

namespace {

// Store and map both use this text as their key, so they agree on the entry: id 12 gives "12", a
// missing id "null".
QString latestNoteIdText(const std::optional<qint64>& id)
{
    return id ? QString::number(*id) : QStringLiteral("null");
}

// The records `prepare` read, waiting for the next provider.
std::optional<std::vector<LatestNoteModel>>& latestNoteBuffer()
{
    static std::optional<std::vector<LatestNoteModel>> buffer;
    return buffer;
}

} // namespace

LatestNoteProvider::LatestNoteProvider(QObject* parent)
    : QObject(parent)
{
    std::optional<std::vector<LatestNoteModel>>& buffer = latestNoteBuffer();
    if (!buffer)
        return;
    for (const LatestNoteModel& record : *buffer)
        m_map.insert(latestNoteIdText(record.id), record.list);
    buffer.reset();
}

LatestNoteProvider::~LatestNoteProvider() = default;

QCoro::Task<void> LatestNoteProvider::prepare()
{
    latestNoteBuffer() = co_await store().getAll();
}

WDiskStore<LatestNoteModel>& LatestNoteProvider::store()
{
    static WDiskStore<LatestNoteModel> latest(
        QStringLiteral("latest_note"), [](const LatestNoteModel& record) { return record.toJson(); },
        [](const nlohmann::ordered_json& json) { return LatestNoteModel::fromJson(json); },
        [](const LatestNoteModel& record) { return latestNoteIdText(record.id); });
    return latest;
}

LatestNoteProvider& LatestNoteProvider::instance()
{
    // Lives for the process; the root mounts this one when it is first looked up.
    static auto* provider = new LatestNoteProvider();
    return *provider;
}

LatestNoteProvider* LatestNoteProvider::find()
{
    return WKeys::find<LatestNoteProvider>();
}

QCoro::Task<void> LatestNoteProvider::deleteByNotebook(NotebookModel notebook)
{
    QPointer<LatestNoteProvider> self(this);
    LatestNoteModel record;
    // The store derives its key from the id alone, so a record with nothing else set is enough to
    // name the entry.
    record.id = notebook.id;
    co_await store().remove(record);
    // The signal is sent only when the map really held an entry.
    if (self && m_map.remove(latestNoteIdText(notebook.id)) > 0)
        emit changed();
}

QCoro::Task<void> LatestNoteProvider::deleteByNotebooks(QList<NotebookModel> notebooks)
{
    QPointer<LatestNoteProvider> self(this);
    for (const NotebookModel& notebook : notebooks) {
        // The provider may be destroyed during any of the waits; the remaining notebooks are then
        // left as they are.
        if (!self)
            co_return;
        co_await deleteByNotebook(notebook);
    }
}

void LatestNoteProvider::resetForTests()
{
    latestNoteBuffer().reset();
}
