/*
 * Keeps the open notebook's chat in memory and passes its changes on to that notebook's box.
 * `start` reads a box into the list over one or more event-loop turns, while `add`, `update` and
 * `remove` note what they change in `m_reading` so that the finished read can merge it. Updates
 * wait in `m_pending` until the timer or another operation calls `flush`; the methods that write
 * or clear a box flush first, so a waiting update is issued ahead of their own change. `m_starts`
 * numbers the reads, and a read that resumes to find another number is outdated and ends.
 */
#include "chat/store/chat_provider.h"

#include "kit/async/resume_later.h"
#include "kit/async/spawn.h"
#include "kit/models/w_date_time.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_keys.h"
#include "kit/w_logger.h"
#include "kit/w_map_utils.h"

#include <QPointer>

#include <algorithm>
#include <coroutine>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;

const WLogger& chatLog()
{
    static const WLogger logger(QStringLiteral("ChatProvider"));
    return logger;
}

WDateTime chatNow()
{
    return WDateTime::fromMillisecondsSinceEpoch(WDayUtils::now());
}

// Id 7 gives "7" and so the box "chat_7"; notebooks without an id share the text "null".
QString chatNotebookId(const NotebookModel& notebook)
{
    return notebook.id ? QString::number(*notebook.id) : QStringLiteral("null");
}

// A copy through the record's JSON form, as the box would give it back.
ChatRecordModel chatCopy(const ChatRecordModel& record, bool dropNulls)
{
    const Json json = record.toJson();
    return ChatRecordModel::fromJson(dropNulls ? WMapUtils::clearNull(json) : json);
}

// Resumes the coroutine on the next turn of the event loop.
struct ChatNextTurn {
    // Never ready, so each await really suspends and lets other events run.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { asyncdetail::resumeLater({ handle }); }
    void await_resume() const noexcept { }
};

// The box name is part of the key because record keys may repeat between notebooks: key 5 of
// "chat_1" and key 5 of "chat_2" must wait as two writes, not replace each other.
QString chatPendingKey(const ChatStore& store, const QString& key)
{
    return store.boxName() + QLatin1Char('\n') + key;
}

} // namespace

ChatProvider::ChatProvider(QObject* parent)
    : QObject(parent)
    , m_preferences(WStorageUtils::getMap(QStringLiteral("preference")).value_or(Json::object()))
{
    // Only a stored true counts; anything else reads as off.
    const Json flags = WStorageUtils::getMap(QStringLiteral("cite_source")).value_or(Json::object());
    for (const auto& [key, value] : flags.items())
        m_citationSourceFlags.insert(QString::fromStdString(key), value.is_boolean() && value.get<bool>());
}

ChatProvider::~ChatProvider()
{
    // The flush timer will not fire for a destroyed provider, so updates still waiting are issued
    // here.
    flush();
}

ChatProvider* ChatProvider::find()
{
    return WKeys::find<ChatProvider>();
}

// Key 12 with id 3 gives "12", the same record without a key "3". Records with neither share the
// empty text, so replacing or removing one of them affects them all.
QString ChatProvider::getKey(const ChatRecordModel& record)
{
    if (record.key)
        return QString::number(*record.key);
    if (record.id)
        return QString::number(*record.id);
    return QString();
}

QList<ChatRecordModel> ChatProvider::sortList(QList<ChatRecordModel> records)
{
    // Stable, so records with equal keys keep their order. Keys 3, unset, 5 become 5, 3, unset.
    std::stable_sort(records.begin(), records.end(),
        [](const ChatRecordModel& a, const ChatRecordModel& b) { return a.key.value_or(0) > b.key.value_or(0); });
    return records;
}

ChatStore ChatProvider::getStoreByNotebook(const NotebookModel& notebook)
{
    return ChatStore(
        QStringLiteral("chat_") + chatNotebookId(notebook),
        [](const ChatRecordModel& record) { return record.toJson(); },
        [](const Json& json) { return ChatRecordModel::fromJson(json); }, &ChatProvider::getKey);
}

QString ChatProvider::currentId() const
{
    return m_currentNotebook ? chatNotebookId(*m_currentNotebook) : QString();
}

QCoro::Task<void> ChatProvider::start(NotebookModel notebook, ChatStore store)
{
    // The provider may be destroyed during any await below, so `self` is tested before a member is
    // touched again.
    QPointer<ChatProvider> self(this);
    flush();
    // If a second start raises the number from 1 to 2 while the first still awaits its box, the
    // first finds 1 != 2 and leaves the state to the second.
    const quint64 start = ++m_starts;
    m_currentNotebook = std::move(notebook);
    const std::shared_ptr<WBox> box = co_await store.init();
    if (!self || start != m_starts)
        co_return;
    // Set in the same turn in which the values are taken, so no change can slip in between
    // unnoted.
    m_reading = Reading { store.boxName(), {} };
    const QStringList texts = box->values();
    QList<ChatRecordModel> records;
    records.reserve(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // With 250 records the loop pauses before indexes 100 and 200, so no turn parses more than
        // one slice.
        if (i > 0 && i % kStartSlice == 0) {
            co_await ChatNextTurn {};
            if (!self || start != m_starts)
                co_return;
        }
        // One unreadable record must not hide the others.
        const QByteArray bytes = texts.at(i).toUtf8();
        // Parsing without exceptions yields a discarded value for broken text, which the object
        // test below also turns away.
        const Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        if (!json.is_object()) {
            chatLog().warning(
                { QStringLiteral("skipped a chat record that is not a JSON object in"), store.boxName() });
            continue;
        }
        try {
            records.append(ChatRecordModel::fromJson(json));
        } catch (const std::exception& error) {
            chatLog().warning({ QStringLiteral("skipped an unreadable chat record in"),
                store.boxName() + QLatin1Char(':'), QString::fromUtf8(error.what()) });
        }
    }
    if (texts.size() > kStartSlice) {
        // The list and what shows it come on a turn of their own.
        co_await ChatNextTurn {};
        if (!self || start != m_starts)
            co_return;
    }
    // What changed while the box was read is newer than what was read.
    const QHash<QString, std::optional<ChatRecordModel>> changes = std::exchange(m_reading, std::nullopt)->changes;
    if (!changes.isEmpty()) {
        // Changed keys lose the version that was read, then come back in their new form unless
        // they were removed. If the box held 3, 2, 1 and meanwhile 2 was removed and 4 added, the
        // list becomes 4, 3, 1.
        records.removeIf([&changes](const ChatRecordModel& record) { return changes.contains(getKey(record)); });
        for (const std::optional<ChatRecordModel>& changed : changes) {
            if (changed)
                records.append(*changed);
        }
    }
    m_list = sortList(std::move(records));
    emit changed();
}

// Changes to another box are ignored. A later change of the same key replaces the earlier one, so
// only the final state is merged.
void ChatProvider::noteWhileReading(const ChatStore& store, const QString& key, std::optional<ChatRecordModel> record)
{
    if (m_reading && m_reading->box == store.boxName())
        m_reading->changes.insert(key, std::move(record));
}

// The new number makes the suspended `start` return at its next check; the reset drops the changes
// noted for it.
void ChatProvider::abandonReading()
{
    ++m_starts;
    m_reading.reset();
}

// Nothing here suspends, so the state is already cleared when the call returns. Updates still
// waiting are written, not dropped.
QCoro::Task<void> ChatProvider::stop(bool notify)
{
    flush();
    abandonReading();
    m_currentNotebook.reset();
    m_loading = false;
    m_list.clear();
    if (notify)
        emit changed();
    co_return;
}

void ChatProvider::setLoading(bool value)
{
    m_loading = value;
    emit changed();
}

QCoro::Task<ChatRecordModel> ChatProvider::add(ChatRecordModel record, ChatStore store)
{
    QPointer<ChatProvider> self(this);
    flush();
    ChatRecordModel copy = chatCopy(record, true);
    copy.created_time = chatNow();
    copy.updated_time = copy.created_time;
    // The list holds the copy before the box write is awaited, but `changed` is emitted only after
    // it.
    m_list.append(copy);
    m_list = sortList(std::move(m_list));
    noteWhileReading(store, getKey(copy), copy);
    ++m_boxWrites;
    co_await store.setItem(copy);
    if (self)
        emit changed();
    co_return copy;
}

// A key that is not in the list changes nothing: the record is not appended.
void ChatProvider::replaceInList(const ChatRecordModel& record)
{
    const QString key = getKey(record);
    bool inPlace = true;
    for (qsizetype i = 0; i < m_list.size(); ++i) {
        if (getKey(m_list.at(i)) != key)
            continue;
        m_list[i] = record;
        // Newest first: the neighbours tell whether the order still holds.
        const qint64 value = record.key.value_or(0);
        // The sort value can change although the entry key is the same: an entry with id 8 and no
        // key sorts as 0, and a record with key 8 replaces it. Behind a neighbour with key 7 it
        // then has to move up.
        if ((i > 0 && m_list.at(i - 1).key.value_or(0) < value)
            || (i + 1 < m_list.size() && m_list.at(i + 1).key.value_or(0) > value))
            inPlace = false;
    }
    if (!inPlace)
        m_list = sortList(std::move(m_list));
}

void ChatProvider::schedule(ChatStore store, ChatRecordModel record)
{
    const QString pendingKey = chatPendingKey(store, getKey(record));
    const auto known = m_pendingIndex.constFind(pendingKey);
    if (known != m_pendingIndex.constEnd()) {
        // The newer record takes over the waiting one's place, so the order of first updates
        // holds.
        m_pending[*known].record = std::move(record);
    } else {
        m_pendingIndex.insert(pendingKey, m_pending.size());
        m_pending.push_back({ std::move(store), std::move(record) });
    }
    // A running timer is not restarted, otherwise a steady stream of pieces would put off the
    // write for as long as it lasts. Updates at 0, 20 and 40 ms become one write at about 50 ms.
    if (!m_flushTimer.isActive())
        m_flushTimer = WUiClock::instance().singleShot(kFlushDelayMs, this, [this] { flush(); });
}

// Unlike `add`, this keeps null entries and leaves `created_time` alone. It completes without
// waiting for the box write.
QCoro::Task<void> ChatProvider::update(ChatRecordModel record, ChatStore store)
{
    ChatRecordModel copy = chatCopy(record, false);
    copy.updated_time = chatNow();
    replaceInList(copy);
    noteWhileReading(store, getKey(copy), copy);
    schedule(std::move(store), std::move(copy));
    emit changed();
    co_return;
}

void ChatProvider::flush()
{
    m_flushTimer.cancel();
    std::vector<PendingWrite> pending;
    // The queue is emptied before any write starts, so an update arriving meanwhile opens a new
    // one. The index holds positions in the old queue and must be cleared with it.
    pending.swap(m_pending);
    m_pendingIndex.clear();
    for (PendingWrite& write : pending) {
        ++m_boxWrites;
        spawn([write = std::move(write)]() mutable { return write.store.setItem(write.record); },
            QStringLiteral("ChatProvider.update"));
    }
}

QCoro::Task<void> ChatProvider::remove(ChatRecordModel record, ChatStore store)
{
    QPointer<ChatProvider> self(this);
    // A waiting update issued after the removal would put the record back into the box.
    flush();
    const QString key = getKey(record);
    m_list.removeIf([&key](const ChatRecordModel& entry) { return getKey(entry) == key; });
    noteWhileReading(store, key, std::nullopt);
    co_await store.remove(record);
    if (self)
        emit changed();
}

QCoro::Task<void> ChatProvider::deleteAll(ChatStore store)
{
    QPointer<ChatProvider> self(this);
    flush();
    if (m_reading && m_reading->box == store.boxName())
        abandonReading();
    m_list.clear();
    co_await store.clear();
    if (self)
        emit changed();
}

QCoro::Task<void> ChatProvider::deleteByNotebook(NotebookModel notebook)
{
    QPointer<ChatProvider> self(this);
    flush();
    ChatStore store = getStoreByNotebook(notebook);
    if (m_reading && m_reading->box == store.boxName())
        abandonReading();
    co_await store.clear();
    co_await store.deleteBox();
    // Another notebook may have been opened during the awaits; its list must stay as it is.
    if (!self || !m_currentNotebook || chatNotebookId(*m_currentNotebook) != chatNotebookId(notebook))
        co_return;
    m_currentNotebook.reset();
    m_loading = false;
    m_list.clear();
    emit changed();
}

QCoro::Task<void> ChatProvider::deleteByNotebooks(QList<NotebookModel> notebooks)
{
    QPointer<ChatProvider> self(this);
    flush();
    // The list empties below; a chat still being read would fill it again.
    abandonReading();
    for (const NotebookModel& notebook : notebooks) {
        ChatStore store = getStoreByNotebook(notebook);
        co_await store.clear();
        co_await store.deleteBox();
    }
    if (!self)
        co_return;
    m_list.clear();
    emit changed();
}

PreferenceModel ChatProvider::currentPreference() const
{
    if (!m_currentNotebook)
        return {};
    const auto entry = m_preferences.find(currentId().toStdString());
    if (entry == m_preferences.end())
        return {};
    return PreferenceModel::fromJson(WMapUtils::castToPayload(*entry));
}

void ChatProvider::updateCurrentPreference(PreferenceModel& preference)
{
    if (!preference.nid && m_currentNotebook)
        preference.nid = m_currentNotebook->id;
    // The map in memory changes first, so `currentPreference` gives the new value without waiting
    // for the save.
    m_preferences[currentId().toStdString()] = WMapUtils::clearNull(preference.toJson());
    spawn(
        WStorageUtils::putMap(QStringLiteral("preference"), m_preferences), QStringLiteral("ChatProvider.preference"));
    emit changed();
}

bool ChatProvider::isCitationSourceEnabled() const
{
    return m_currentNotebook && m_citationSourceFlags.value(currentId(), false);
}

QCoro::Task<void> ChatProvider::toggleCitSourceFlag()
{
    if (!m_currentNotebook)
        co_return;
    m_citationSourceFlags.insert(currentId(), !isCitationSourceEnabled());
    // The stored map is replaced as a whole, so the flags of all notebooks are written, not just
    // this one.
    Json flags = Json::object();
    for (auto it = m_citationSourceFlags.cbegin(); it != m_citationSourceFlags.cend(); ++it)
        flags[it.key().toStdString()] = it.value();
    spawn(WStorageUtils::putMap(QStringLiteral("cite_source"), flags), QStringLiteral("ChatProvider.citeSource"));
    emit changed();
}
