/*
 * Holds the notes of the open notebook in memory, mirrors them to one disk store per notebook and
 * passes changes on to the server. start fills the list from disk, or from the server when asked
 * and the disk is empty; stop empties it, and a generation number makes an overtaken load give up.
 * A note is found everywhere by its storeKey, and one that belongs to another notebook is written
 * to that notebook's store without entering the list. Updates of a note being generated are held
 * back and written in batches, so a direct write or removal first drops the held-back version.
 */
#include "notes/store/note_provider.h"

#include "data/extensions/note_model_extension.h"
#include "data/net/rest/note_apis.h"
#include "kit/async/spawn.h"
#include "kit/store/w_disk_store.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_keys.h"
#include "kit/w_map_utils.h"
#include "shell/services/notebook_services.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include <algorithm>
#include <limits>
#include <vector>

namespace N = NoteModelExtension;

namespace {

using Json = nlohmann::ordered_json;

const QString noteStoreExpandKey = QStringLiteral("node_context");

// Lifts a pinned note above every unpinned one: update times in microseconds stay far below.
constexpr qint64 noteStorePinnedLift = std::numeric_limits<qint64>::max() / 2;

// Used for box names and for keys alike, so a missing id always appears as "null" and never as an
// empty part.
QString noteStoreIdText(const std::optional<qint64>& id)
{
    return id ? QString::number(*id) : QStringLiteral("null");
}

// A copy through the store form, so the caller's decoded payloads are not shared.
NoteModel noteStoreCopy(NoteModel note)
{
    return N::fromRequest(N::toStoreMap(note));
}

std::vector<NoteModel> noteStoreVector(const QList<NoteModel>& notes)
{
    return std::vector<NoteModel>(notes.begin(), notes.end());
}

// A held-back write's identity: the record's box and key.
QString noteStorePendingKey(const QString& boxName, const QString& key)
{
    // Box names here are "note_" plus an id text and contain no line break, so two different pairs
    // cannot join to the same text. Key 17 in the box of notebook 5 is "note_5", a line break,
    // then "17".
    return boxName + QLatin1Char('\n') + key;
}

// Starts the write without waiting for it. The task has its own hold on the store and its own copy
// of the note, so the provider may let go of both.
void noteStoreWrite(std::shared_ptr<NoteProvider::NoteStore> store, NoteModel note)
{
    spawn([store = std::move(store), note = std::move(note)]() -> QCoro::Task<void> { co_await store->setItem(note); },
        QStringLiteral("NoteProvider.write"));
}

// Closes a store without waiting; the task keeps the store object alive until it ends.
void noteStoreCloseLater(std::shared_ptr<NoteProvider::NoteStore> store)
{
    spawn([store = std::move(store)]() -> QCoro::Task<void> { co_await store->close(); },
        QStringLiteral("NoteProvider.close"));
}

} // namespace

QString NoteModelCancelTokenUtils::getKey(const NoteModel& note) const
{
    return noteStoreIdText(note.nid) + QLatin1Char('_') + NoteProvider::storeKey(note);
}

void NoteModelCancelTokenUtils::removeByNotebook(const NotebookModel& notebook)
{
    // The closing "_" matters: for notebook 5 the prefix "5_" matches "5_17" but not "51_17".
    const QString prefix = noteStoreIdText(notebook.id) + QLatin1Char('_');
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        if (it.key().startsWith(prefix))
            it = m_tokens.erase(it);
        else
            ++it;
    }
}

NoteProvider::NoteProvider(QObject* parent)
    : QObject(parent)
    , m_expand(std::make_unique<Json>(Json::object()))
{
    // Without ready storage the map starts empty, which means that every note counts as expanded.
    if (WStorageUtils::isReady())
        *m_expand = WStorageUtils::getMap(noteStoreExpandKey).value_or(Json::object());
}

NoteProvider::~NoteProvider()
{
    // What a note being generated last showed is not lost with the provider.
    flushPendingWrites();
}

NoteProvider* NoteProvider::find()
{
    return WKeys::find<NoteProvider>();
}

QString NoteProvider::storeKey(const NoteModel& note)
{
    // The key wins over the id, so a note that was given a key before it had an id keeps its entry
    // as long as that key stays with it. With key 17 and id 900 the result is "17"; with neither
    // it is "null".
    return noteStoreIdText(note.key ? note.key : note.id);
}

QString NoteProvider::storeName(std::optional<qint64> notebookId)
{
    return QStringLiteral("note_") + noteStoreIdText(notebookId);
}

std::shared_ptr<NoteProvider::NoteStore> NoteProvider::makeStore(std::optional<qint64> notebookId)
{
    return std::make_shared<NoteStore>(
        storeName(notebookId),
        [](const NoteModel& note) {
            NoteModel copy = note;
            return N::toStoreMap(copy);
        },
        [](const Json& json) { return N::fromRequest(json); }, &NoteProvider::storeKey);
}

QList<NoteModel> NoteProvider::sortList(QList<NoteModel> notes)
{
    // Only the first note is consulted. The order stays as given when it has no nid or when its
    // notebook is not among the listed ones.
    if (notes.isEmpty() || !notes.first().nid)
        return notes;
    const qint64 nid = *notes.first().nid;
    const QList<NotebookModel> notebooks = Services::get<NotebookServices>().list();
    const bool listed = std::any_of(
        notebooks.begin(), notebooks.end(), [nid](const NotebookModel& notebook) { return notebook.id == nid; });
    return listed ? sortListById(std::move(notes)) : notes;
}

QList<NoteModel> NoteProvider::sortListById(QList<NoteModel> notes)
{
    const auto value = [](const NoteModel& note) {
        // A missing update time counts as 0 and so sorts after later times. A pinned note updated
        // at 1.7e15 microseconds gets about 4.6e18 + 1.7e15, above any unpinned note of our time
        // and still within the 9.2e18 a qint64 can hold.
        const qint64 updated = note.updated_time ? note.updated_time->microsecondsSinceEpoch() : 0;
        return N::isPinned(note) ? updated + noteStorePinnedLift : updated;
    };
    // The stable sort keeps notes of equal value in the order they came in.
    std::stable_sort(
        notes.begin(), notes.end(), [&](const NoteModel& a, const NoteModel& b) { return value(a) > value(b); });
    return notes;
}

Json NoteProvider::expandMap() const
{
    return *m_expand;
}

// Maps each store key to its positions in m_list and is rebuilt only on the first use after a
// reordering. Keys a, b, a give a at 0 and 2, b at 1, and m_keys as a, b: each key once, in order
// of first appearance.
const QMultiHash<QString, qsizetype>& NoteProvider::index() const
{
    if (m_indexStale) {
        m_index.clear();
        m_keys.clear();
        m_index.reserve(m_list.size());
        m_keys.reserve(m_list.size());
        for (qsizetype i = 0; i < m_list.size(); ++i) {
            QString key = storeKey(m_list.at(i));
            if (!m_index.contains(key))
                m_keys.append(key);
            m_index.insert(std::move(key), i);
        }
        m_indexStale = false;
    }
    return m_index;
}

const QStringList& NoteProvider::listKeys() const
{
    // Called for its side effect: it brings m_keys up to date.
    index();
    return m_keys;
}

// Has to follow every insertion, removal or new order in m_list, or lookups would use old
// positions. Replacing an entry in place under the same key keeps the positions valid and does not
// need it.
void NoteProvider::listReordered()
{
    m_indexStale = true;
    ++m_listRevision;
}

bool NoteProvider::isExpanded(const NoteModel& note) const
{
    const auto it = m_expand->find(N::expandedKey(note).toStdString());
    // Only a stored false means collapsed; an absent entry means expanded.
    return it == m_expand->end() || *it != Json(false);
}

bool NoteProvider::isCurrent(std::optional<qint64> notebookId) const
{
    // False whenever no notebook is open, even for a missing id. An open notebook that has no id
    // itself matches a missing one.
    return m_currentNotebook && m_currentNotebook->id == notebookId;
}

std::shared_ptr<NoteProvider::NoteStore> NoteProvider::storeOf(const NoteModel& note) const
{
    // A late answer for another notebook must not land in the open one.
    if (note.nid && !isCurrent(note.nid))
        return makeStore(note.nid);
    // A note without a nid is taken to belong to the open notebook. The result is null when no
    // store is open, so callers test it before writing.
    return m_store;
}

bool NoteProvider::listsNote(const NoteModel& note) const
{
    return !note.nid || isCurrent(note.nid);
}

QCoro::Task<void> NoteProvider::start(NotebookModel notebook, bool fetchWhenEmpty, bool reset)
{
    if (reset) {
        m_pendingLoad.reset();
        m_list.clear();
        listReordered();
    }
    // A second start for the same notebook joins the load under way instead of reading again. The
    // completer stays in place after a finished load, so a later start without reset does not read
    // the disk a second time either.
    if (m_pendingLoad && isCurrent(notebook.id)) {
        // A copy of the completer, because stop or another start may replace the member during the
        // wait.
        const Completer<void> pending = *m_pendingLoad;
        co_await pending.future();
        co_return;
    }
    m_currentNotebook = notebook;
    // Taking a new number makes any load still running discard its result.
    const quint64 generation = ++m_loadGeneration;
    Completer<void> pending;
    m_pendingLoad = pending;
    try {
        co_await load(std::move(notebook), fetchWhenEmpty, generation);
    } catch (...) {
        // Those who joined this load receive the same failure as the caller that began it.
        pending.completeError(std::current_exception());
        throw;
    }
    pending.complete();
}

QCoro::Task<void> NoteProvider::load(NotebookModel notebook, bool fetchWhenEmpty, quint64 generation)
{
    QPointer<NoteProvider> self(this);
    // On a change of notebook the held-back writes are started before the old store is told to
    // close, while they still refer to it.
    if (m_store && m_store->boxName() != storeName(notebook.id)) {
        flushPendingWrites();
        noteStoreCloseLater(std::move(m_store));
    }
    if (!m_store)
        m_store = makeStore(notebook.id);
    // The local pointer keeps the store object alive across the waits, during which stop may clear
    // the member.
    const std::shared_ptr<NoteStore> store = m_store;
    const std::vector<NoteModel> records = co_await store->getAll();
    // Repeated after each wait: the provider may be gone, or a newer start or a stop may have
    // taken over. Without it a slow load of one notebook could fill the list of the next.
    if (!self || generation != m_loadGeneration)
        co_return;
    QList<NoteModel> notes(records.begin(), records.end());
    if (notes.isEmpty() && fetchWhenEmpty) {
        Json query = Json::object();
        query["nid"] = notebook.id ? Json(*notebook.id) : Json(nullptr);
        notes = co_await NoteApis::getList(std::move(query));
        if (!self || generation != m_loadGeneration)
            co_return;
        // The fetched notes are saved before they are shown, so the next start finds them on disk.
        // An empty answer writes nothing.
        if (!notes.isEmpty())
            co_await store->setList(noteStoreVector(notes));
        if (!self || generation != m_loadGeneration)
            co_return;
    }
    m_list = sortList(std::move(notes));
    listReordered();
    emit changed();
}

QCoro::Task<void> NoteProvider::stop(bool notify)
{
    // Has to come before the notebook is reset, since its id selects the tokens to forget.
    if (m_currentNotebook)
        m_cancelTokens.removeByNotebook(*m_currentNotebook);
    m_currentNotebook.reset();
    m_pendingLoad.reset();
    // A load waiting on disk or server sees the changed number and leaves the emptied list alone.
    ++m_loadGeneration;
    m_list.clear();
    listReordered();
    // What is held back is handed over before the store is closed, so the last streamed text is
    // not dropped by leaving the notebook.
    flushPendingWrites();
    if (m_store)
        noteStoreCloseLater(std::move(m_store));
    if (notify)
        emit changed();
    // Nothing in here waits: writes and closing run on as separate tasks, and this line is what
    // makes the function a coroutine.
    co_return;
}

// Overwrites every entry listed under the key and reports whether there was one. The index is not
// marked stale, because no entry moves.
bool NoteProvider::replaceInList(const QString& key, const NoteModel& note)
{
    bool replaced = false;
    const auto [first, last] = index().equal_range(key);
    for (auto it = first; it != last; ++it) {
        m_list[it.value()] = note;
        replaced = true;
    }
    return replaced;
}

void NoteProvider::writeNow(const std::shared_ptr<NoteStore>& store, const NoteModel& note)
{
    // Otherwise the timer could later write the older, held-back version over this one.
    dropPendingWrite(store, storeKey(note));
    noteStoreWrite(store, note);
}

void NoteProvider::holdBackWrite(const std::shared_ptr<NoteStore>& store, const NoteModel& note)
{
    // A newer version replaces the one waiting under the same key, so three pieces arriving within
    // one delay cause a single write, that of the third.
    m_pendingWrites.insert(noteStorePendingKey(store->boxName(), storeKey(note)), { store, note });
    // A running timer is not restarted. A steady stream would otherwise keep pushing the write
    // back until it ended.
    if (!m_writeTimer.isActive())
        m_writeTimer = WUiClock::instance().singleShot(kStreamWriteDelayMs, this, [this] { flushPendingWrites(); });
}

void NoteProvider::dropPendingWrite(const std::shared_ptr<NoteStore>& store, const QString& key)
{
    if (!m_pendingWrites.isEmpty())
        m_pendingWrites.remove(noteStorePendingKey(store->boxName(), key));
}

// For boxes about to be cleared or deleted: a write left waiting here would put its note back
// afterwards.
void NoteProvider::dropPendingWrites(const QString& boxName)
{
    for (auto it = m_pendingWrites.begin(); it != m_pendingWrites.end();) {
        if (it->store->boxName() == boxName)
            it = m_pendingWrites.erase(it);
        else
            ++it;
    }
}

void NoteProvider::flushPendingWrites()
{
    m_writeTimer.cancel();
    // The map is emptied before the writes begin, so anything held back from now on goes into a
    // new batch with its own timer.
    const QHash<QString, PendingWrite> pending = std::exchange(m_pendingWrites, {});
    for (const PendingWrite& write : pending)
        noteStoreWrite(write.store, write.note);
}

// Saves the note first and lists it afterwards, so a failed write leaves the list unchanged. A
// note of another notebook is saved only and causes no signal.
QCoro::Task<void> NoteProvider::place(NoteModel note)
{
    QPointer<NoteProvider> self(this);
    const QString key = storeKey(note);
    if (const std::shared_ptr<NoteStore> store = storeOf(note)) {
        dropPendingWrite(store, key);
        co_await store->setItem(note);
        if (!self)
            co_return;
    }
    if (!listsNote(note))
        co_return;
    // One entry per key: the store holds one record per key as well.
    m_list.erase(std::remove_if(m_list.begin(), m_list.end(), [&](const NoteModel& n) { return storeKey(n) == key; }),
        m_list.end());
    m_list.prepend(std::move(note));
    listReordered();
    emit changed();
}

QCoro::Task<NoteModel> NoteProvider::add(NoteModel note)
{
    QPointer<NoteProvider> self(this);
    NoteModel copy = noteStoreCopy(std::move(note));
    if (copy.is_local == true) {
        // A local note never goes to the server, so it gets its id here: the negated current time.
        copy.id = -WDayUtils::now();
        co_await place(copy);
        co_return copy;
    }
    // The key is set before the request, so the server is sent the same key under which the note
    // is kept here if the request fails.
    const qint64 key = WDayUtils::now();
    copy.key = key;
    NoteModel result;
    try {
        WRestCallOptions call;
        call.maxRetry = 1;
        call.retryDelay = 1000;
        result = co_await NoteApis::create(WMapUtils::clearNull(N::toRequest(copy)), call);
    } catch (...) {
        // Offline or refused: the note stays on this device under its key.
        result = copy;
        // With key 1700000000000 the id becomes -1700000000000, while storeKey still gives the
        // positive key.
        result.id = -key;
    }
    if (!self)
        co_return result;
    co_await place(result);
    co_return result;
}

// Lists and saves a note as it comes, with the id and key it already has and no request to the
// server.
QCoro::Task<NoteModel> NoteProvider::addToLocal(NoteModel note)
{
    NoteModel copy = noteStoreCopy(std::move(note));
    co_await place(copy);
    co_return copy;
}

QCoro::Task<NoteModel> NoteProvider::partialUpdate(NoteModel note, Json changes, NotePartialUpdateOptions options)
{
    QPointer<NoteProvider> self(this);
    // The changes are laid over the note's stored form, so they may name any stored field, and a
    // null in them replaces the old value.
    Json body = N::toStoreMap(note);
    if (changes.is_object()) {
        for (const auto& [key, value] : changes.items())
            body[key] = value;
    }
    NoteModel updated = N::fromRequest(body);
    if (options.updateTimeStamp)
        updated.updated_time = WDateTime::fromMillisecondsSinceEpoch(WDayUtils::now());
    const QString key = storeKey(note);
    // The list is updated before the first wait, so a lookup during the disk write already finds
    // the new version. The signals follow once the write is done.
    const bool replaced = listsNote(note) && replaceInList(key, updated);
    if (const std::shared_ptr<NoteStore> store = storeOf(updated)) {
        dropPendingWrite(store, storeKey(updated));
        co_await store->setItem(updated);
        if (!self)
            co_return updated;
    }
    // The server receives only the id and the changed fields, not the whole note.
    Json request = Json::object();
    request["id"] = note.id ? Json(*note.id) : Json(nullptr);
    if (changes.is_object()) {
        for (const auto& [key, value] : changes.items())
            request[key] = value;
    }
    if (note.is_local != true && options.awaitServer) {
        // Shown at once; the server's answer is the caller's to wait for.
        if (replaced)
            emit noteChanged(key);
        emit changed();
        WRestCallOptions call;
        call.cancelToken = options.cancelToken;
        // The failure is kept aside so that onCompleted runs after a refused update too; only then
        // does it reach the caller.
        std::exception_ptr failure;
        try {
            auto updating = NoteApis::update(std::move(request), call);
            co_await std::move(updating);
        } catch (...) {
            failure = std::current_exception();
        }
        if (options.onCompleted)
            options.onCompleted();
        if (failure)
            std::rethrow_exception(failure);
        co_return updated;
    }
    if (note.is_local != true) {
        // The request runs on after this function has returned, so the task holds its own copies
        // of the request and the options.
        spawn(
            [request = std::move(request), options]() mutable -> QCoro::Task<void> {
                try {
                    WRestCallOptions call;
                    call.cancelToken = options.cancelToken;
                    co_await NoteApis::update(std::move(request), call);
                } catch (...) {
                    // The local copy stays as changed; the server catches up on a later change.
                }
                // Reached after success and failure alike, since the handler above swallows the
                // exception.
                if (options.onCompleted)
                    options.onCompleted();
            },
            QStringLiteral("NoteProvider.partialUpdate"));
    } else if (options.onCompleted) {
        // A local note has no server step, so it is complete as soon as it is on disk.
        options.onCompleted();
    }
    if (replaced)
        emit noteChanged(key);
    emit changed();
    co_return updated;
}

// Changes the list and signals at once without telling the server. Only the disk may lag behind,
// and only while the note's ws flag is set; the first update without it writes immediately and
// replaces what was waiting.
void NoteProvider::updateLocal(NoteModel note)
{
    const QString key = storeKey(note);
    const bool replaced = listsNote(note) && replaceInList(key, note);
    if (const std::shared_ptr<NoteStore> store = storeOf(note)) {
        // A note being generated changes with every piece of its stream.
        if (note.ws == true)
            holdBackWrite(store, note);
        else
            writeNow(store, note);
    }
    // noteChanged is for one listed entry and is skipped when nothing in the list matched, whereas
    // changed is sent in either case.
    if (replaced)
        emit noteChanged(key);
    emit changed();
}

QCoro::Task<void> NoteProvider::deleteNote(NoteModel note)
{
    QPointer<NoteProvider> self(this);
    const QString key = storeKey(note);
    // The note leaves the list before the wait for the disk, so lookups no longer find it while
    // its record is being removed.
    if (listsNote(note)) {
        m_list.erase(
            std::remove_if(m_list.begin(), m_list.end(), [&](const NoteModel& n) { return storeKey(n) == key; }),
            m_list.end());
        listReordered();
    }
    if (const std::shared_ptr<NoteStore> store = storeOf(note)) {
        dropPendingWrite(store, key);
        co_await store->remove(note);
        if (!self)
            co_return;
    }
    // For a local note or one without an id no request is sent.
    if (note.is_local != true && note.id) {
        spawn(
            [body = N::toRequest(note)]() -> QCoro::Task<void> {
                try {
                    co_await NoteApis::remove(body, 1);
                } catch (...) {
                    // Gone here already; the server's copy is dropped on a later sync.
                }
            },
            QStringLiteral("NoteProvider.delete"));
    }
    emit changed();
}

QCoro::Task<void> NoteProvider::deleteByNotebook(NotebookModel notebook)
{
    // The open store object is reused if it is this notebook's; otherwise one is made just for the
    // deletion.
    std::shared_ptr<NoteStore> store
        = m_store && m_store->boxName() == storeName(notebook.id) ? m_store : makeStore(notebook.id);
    dropPendingWrites(store->boxName());
    // Clearing comes before deleting the box, and both run in the background, so this function can
    // return before the data is gone from disk.
    spawn(
        [store]() -> QCoro::Task<void> {
            co_await store->clear();
            co_await store->deleteBox();
        },
        QStringLiteral("NoteProvider.deleteByNotebook"));
    if (isCurrent(notebook.id)) {
        // The store is being deleted: stop must not close it meanwhile.
        m_store.reset();
        co_await stop();
    }
    // The trailing "_" keeps the entries of notebook 51 when notebook 5 is deleted.
    const std::string prefix = (noteStoreIdText(notebook.id) + QLatin1Char('_')).toStdString();
    Json kept = Json::object();
    for (const auto& [key, value] : m_expand->items()) {
        if (key.rfind(prefix, 0) != 0)
            kept[key] = value;
    }
    *m_expand = std::move(kept);
    saveExpandMap();
}

QCoro::Task<void> NoteProvider::deleteByNotebooks(QList<NotebookModel> notebooks)
{
    QPointer<NoteProvider> self(this);
    // This has to come before stop, which writes out whatever is still held back. Waiting writes
    // of notebooks that are not being deleted are kept and saved there.
    for (const NotebookModel& notebook : notebooks)
        dropPendingWrites(storeName(notebook.id));
    co_await stop();
    // The boxes are deleted one after another, each awaited, so the caller knows they are gone
    // when this returns. If the provider is destroyed on the way, the rest are not touched.
    for (const NotebookModel& notebook : notebooks) {
        const std::shared_ptr<NoteStore> store = makeStore(notebook.id);
        co_await store->init();
        co_await store->clear();
        co_await store->init();
        co_await store->deleteBox();
        if (!self)
            co_return;
    }
}

// Empties the notebook's box but keeps the box itself; the list in memory and the open notebook
// are not changed.
QCoro::Task<void> NoteProvider::removeLocalAndCleanByNotebook(NotebookModel notebook)
{
    const std::shared_ptr<NoteStore> store
        = m_store && m_store->boxName() == storeName(notebook.id) ? m_store : makeStore(notebook.id);
    dropPendingWrites(store->boxName());
    co_await store->clear();
}

QCoro::Task<QList<NoteModel>> NoteProvider::getPinnedNotesByNotebook(NotebookModel notebook)
{
    QList<NoteModel> notes;
    // The open notebook is answered from memory. For another one a store is made, read and closed
    // again, without changing which notebook is open.
    if (isCurrent(notebook.id)) {
        notes = m_list;
    } else {
        const std::shared_ptr<NoteStore> store = makeStore(notebook.id);
        const std::vector<NoteModel> records = co_await store->getAll();
        co_await store->close();
        notes = QList<NoteModel>(records.begin(), records.end());
    }
    QList<NoteModel> pinned;
    for (const NoteModel& note : notes) {
        // Comparing nid as well leaves out a pinned note that sits in the box but names another
        // notebook or none.
        if (N::isPinned(note) && note.nid == notebook.id)
            pinned.append(note);
    }
    co_return pinned;
}

std::optional<NoteModel> NoteProvider::getItemByKey(const QString& key) const
{
    // The first listed note of the key.
    qsizetype first = -1;
    const auto [begin, end] = index().equal_range(key);
    // The hash gives positions of equal keys in no list order, so the smallest is searched for:
    // positions 4 and 1 give the note at 1.
    for (auto it = begin; it != end; ++it)
        first = first < 0 ? it.value() : std::min(first, it.value());
    if (first < 0)
        return std::nullopt;
    return m_list.at(first);
}

QCoro::Task<std::optional<NoteModel>> NoteProvider::getLatestItemByKey(QString key)
{
    co_return getItemByKey(key);
}

// Expanding erases the entry instead of storing true, since absence already means expanded. Two
// toggles of an untouched note therefore go from absent to false and back to absent.
void NoteProvider::toggleExpand(const NoteModel& note)
{
    const std::string key = N::expandedKey(note).toStdString();
    const auto it = m_expand->find(key);
    if (it == m_expand->end() || *it != Json(false))
        (*m_expand)[key] = false;
    else
        m_expand->erase(it);
    saveExpandMap();
    emit changed();
}

void NoteProvider::saveExpandMap()
{
    spawn(WStorageUtils::putMap(noteStoreExpandKey, *m_expand), QStringLiteral("NoteProvider.expand"));
}
