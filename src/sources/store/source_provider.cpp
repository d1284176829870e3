/*
 * Keeps the sources as one sorted list in memory, mirrored in a disk box and, for those that are
 * not local, on the server. The list may at first hold only part of the box, so operations that
 * need it whole call readRest() before they look. A change usually builds a new list, sorts it,
 * passes it to install(), which also resets the index by notebook, writes the box and emits
 * changed(). Coroutines that need the store again after a wait hold a QPointer to it and stop once
 * it is gone.
 */
#include "sources/store/source_provider.h"

#include "data/extensions/source_model_extension.h"
#include "data/net/rest/source_apis.h"
#include "kit/async/spawn.h"
#include "kit/models/w_record_merge.h"
#include "kit/net/common_apis.h"
#include "kit/store/w_disk_store.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_day_utils.h"
#include "kit/w_keys.h"
#include "kit/w_path_utils.h"
#include "shell/services/notebook_services.h"
#include "sources/files/source_files.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_uploads.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <vector>

using namespace NoteSourceModelExtension;
using namespace SourceTraits;

namespace {

using Json = nlohmann::ordered_json;

// prepare() runs before a store exists and so opens a box of its own. Both boxes must come from
// here, so that name, record format and key agree.
std::unique_ptr<WDiskStore<SourceModel>> sourceStoreBox()
{
    return std::make_unique<WDiskStore<SourceModel>>(
        QStringLiteral("source"), [](const SourceModel& source) { return toRequest(source); },
        [](const Json& json) { return fromRequest(json); }, &SourceProvider::getKey);
}

std::vector<SourceModel> sourceStoreVector(const QList<SourceModel>& list)
{
    return std::vector<SourceModel>(list.begin(), list.end());
}

bool sourceStoreBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

WDateTime sourceStoreNow()
{
    return WDateTime::fromMillisecondsSinceEpoch(WDayUtils::now());
}

// Overlays the changes on the source's JSON form and converts back. The overlay is one level deep:
// {"payload": {"url": "x"}} replaces the whole payload rather than its url alone, and a null value
// overwrites too. Changes that are not an object only move updated_time.
SourceModel sourceStoreMerge(const SourceModel& source, const Json& changes)
{
    Json body = toRequest(source);
    if (changes.is_object()) {
        for (const auto& [key, value] : changes.items())
            body[key] = value;
    }
    SourceModel merged = fromRequest(body);
    merged.updated_time = sourceStoreNow();
    return merged;
}

// A notebook without an id is asked for as -1, and repeated ids go in once.
QList<qint64> sourceStoreNotebookIds()
{
    QList<qint64> ids;
    for (const NotebookModel& notebook : Services::get<NotebookServices>().list()) {
        const qint64 id = notebook.id.value_or(-1);
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

} // namespace

// Starts with what prepare() has already read; the rest of the box comes later through restRead
// and replaces the list. A queued announcement reaches listeners only after the call that set off
// the read has returned, so a plain lookup does not run their code in its middle.
SourceProvider::SourceProvider(QObject* parent)
    : m_store(sourceStoreBox())
{
    setParent(parent);
    m_reading = new SourceStartReading(*m_store, this);
    install(m_reading->takePrepared());
    connect(m_reading, &SourceStartReading::restRead, this, [this](const QList<SourceModel>& list, bool announceLater) {
        install(list);
        if (announceLater)
            QMetaObject::invokeMethod(
                this, [this] { emit changed(); }, Qt::QueuedConnection);
        else
            emit changed();
    });
}

SourceProvider::~SourceProvider() = default;

QCoro::Task<void> SourceProvider::prepare()
{
    co_await SourceStartReading::prepare(sourceStoreBox());
}

QList<SourceModel> SourceProvider::list() const
{
    // A lookup of every source may come before start-up has read them all.
    const_cast<SourceProvider*>(this)->readRest();
    return m_list;
}

SourceProvider* SourceProvider::find()
{
    return WKeys::find<SourceProvider>();
}

SourceProvider& SourceProvider::read()
{
    return WKeys::read<SourceProvider>();
}

// Id 42 gives "42" and a local id keeps its minus sign. Sources without an id all share the key
// "null", and with it a single place in the box.
QString SourceProvider::getKey(const SourceModel& source)
{
    return source.id ? QString::number(*source.id) : QStringLiteral("null");
}

// Orders by the absolute id, highest first, so local sources with their negative ids are mixed in
// by size: 5, -9, 7 becomes -9, 7, 5. A missing id counts as 0 and goes last.
void SourceProvider::sortList(QList<SourceModel>& list)
{
    // Records are large: order their keys, then move each record once. Every local change sorts
    // the whole list, and it is usually still in order.
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        order.emplace_back(std::llabs(list.at(i).id.value_or(0)), i);
    const auto before = [](const auto& a, const auto& b) { return a.first > b.first; };
    // Equal ids count as being in order here, since the comparison is strict.
    if (std::is_sorted(order.begin(), order.end(), before))
        return;
    // Equal ids keep their order: the position breaks the tie, so no stable sort's buffer is needed.
    std::sort(order.begin(), order.end(),
        [](const auto& a, const auto& b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
    // Each record moves along its cycle of the order, in place: a second list of large records
    // would cost more in fresh memory than the moves themselves.
    SourceModel* records = list.data();
    // For the ids 5, 9, 7 the sorted positions are 1, 2, 0. Record 0 is held, 9 moves to slot 0, 7
    // to slot 1, and the held 5 lands in slot 2, where the cycle closes.
    for (qsizetype start = 0; start < qsizetype(order.size()); ++start) {
        if (order[start].second == start)
            continue;
        SourceModel held = std::move(records[start]);
        qsizetype at = start;
        while (order[at].second != start) {
            const qsizetype from = order[at].second;
            records[at] = std::move(records[from]);
            // Marking the slot as settled makes the outer loop skip it later; otherwise the same
            // cycle would be turned again.
            order[at].second = at;
            at = from;
        }
        records[at] = std::move(held);
        order[at].second = at;
    }
}

QList<SourceModel> SourceProvider::currentList() const
{
    if (!m_currentNotebook)
        return {};
    return getSourcesByNotebook(*m_currentNotebook);
}

// Goes by list order alone, unlike getSourceByNotebook(), which prefers the source touched last.
std::optional<SourceModel> SourceProvider::currentSource() const
{
    const QList<SourceModel> current = currentList();
    return current.isEmpty() ? std::nullopt : std::optional(current.first());
}

QList<SourceModel> SourceProvider::getSourcesByNotebook(const NotebookModel& notebook) const
{
    // Reading the rest replaces the list and resets the index, so it has to come before the
    // positions are taken.
    if (m_reading->lacksSourcesOf(notebook.id))
        const_cast<SourceProvider*>(this)->readRest();
    QList<SourceModel> sources;
    for (const qsizetype i : m_byNotebook.positionsOf(m_list, notebook.id))
        sources.append(m_list.at(i));
    return sources;
}

// A source without a stat counts as pinned, just like one whose stat is 1.
QList<SourceModel> SourceProvider::getPinnedSourcesByNotebook(const NotebookModel& notebook) const
{
    QList<SourceModel> sources;
    for (const SourceModel& source : getSourcesByNotebook(notebook)) {
        if (!source.stat || *source.stat == 1)
            sources.append(source);
    }
    return sources;
}

// A touched source is returned before the list is consulted, so it does not cause the rest of the
// box to be read.
std::optional<SourceModel> SourceProvider::getSourceByNotebook(const NotebookModel& notebook) const
{
    // The source a change last touched, else the first in the list: looked up, never copied
    // here, so a library of many notebooks keeps one copy of each source.
    if (std::optional<SourceModel> touched = m_byNotebook.touched(notebook.id))
        return touched;
    if (m_reading->lacksSourcesOf(notebook.id))
        const_cast<SourceProvider*>(this)->readRest();
    const QList<qsizetype>& positions = m_byNotebook.positionsOf(m_list, notebook.id);
    if (positions.isEmpty())
        return std::nullopt;
    return m_list.at(positions.first());
}

// Searches the whole list and returns a copy, so changing the result does not change the store.
std::optional<SourceModel> SourceProvider::getItemByKey(const QString& key) const
{
    const_cast<SourceProvider*>(this)->readRest();
    for (const SourceModel& source : m_list) {
        if (getKey(source) == key)
            return source;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<SourceModel>> SourceProvider::getLatestItemByKey(QString key)
{
    co_return getItemByKey(key);
}

QList<SourceModel> SourceProvider::getUploadedPendingAudioSource() const
{
    const_cast<SourceProvider*>(this)->readRest();
    QList<SourceModel> sources;
    for (const SourceModel& source : m_list) {
        if (isUploadedAudio(source) && uploadedAudioTranscribeStat(source) == WStat::loading)
            sources.append(source);
    }
    return sources;
}

// List and index change together here: the index holds positions in the list, and old positions
// would point at the wrong records. It does not emit changed(), which is left to the caller.
void SourceProvider::install(QList<SourceModel> list)
{
    m_list = std::move(list);
    m_byNotebook.listChanged();
}

// Works on a copy and swaps it in at the end. A source that is not listed is not added. A replaced
// entry has the same key and therefore the same id, so its place cannot change; `sort` may be
// false for that reason.
void SourceProvider::replaceInList(const SourceModel& merged, bool sort)
{
    const QString key = getKey(merged);
    QList<SourceModel> list = m_list;
    for (SourceModel& source : list) {
        if (getKey(source) == key)
            source = merged;
    }
    if (sort)
        sortList(list);
    install(std::move(list));
}

// Reloads the list from the box. If that is empty and fetching is allowed, the server is asked for
// the sources of all known notebooks; an empty answer leaves the list and the box as they are.
QCoro::Task<void> SourceProvider::init(bool fetchIfEmpty)
{
    // The whole box is read, or emptied, here.
    m_reading->drop();
    QPointer<SourceProvider> self(this);
    std::vector<SourceModel> records = co_await m_store->getAll();
    if (!self)
        co_return;
    QList<SourceModel> list = WDiskStore<SourceModel>::listOf(std::move(records));
    sortList(list);
    install(list);
    if (list.isEmpty() && fetchIfEmpty) {
        Json ids = Json::array();
        for (qint64 id : sourceStoreNotebookIds())
            ids.push_back(id);
        Json query = Json::object();
        query["notebooks"] = std::move(ids);
        QList<SourceModel> answer = co_await SourceApis::getList(std::move(query));
        if (!self)
            co_return;
        if (!answer.isEmpty()) {
            sortList(answer);
            install(answer);
            // The box was empty, so writing the whole list at once loses nothing.
            co_await m_store->setList(sourceStoreVector(answer));
            if (!self)
                co_return;
        }
    }
    emit changed();
}

// Starting the notebook that is already current returns without a signal. Otherwise the server is
// asked only if fetching is allowed and no source of the notebook is held locally.
QCoro::Task<void> SourceProvider::start(NotebookModel notebook, bool fetch)
{
    readRest();
    if (m_currentNotebook && m_currentNotebook->id == notebook.id)
        co_return;
    QPointer<SourceProvider> self(this);
    // Set before currentList() is called, because that looks up the current notebook.
    m_currentNotebook = notebook;
    if (currentList().isEmpty() && fetch) {
        Json query = Json::object();
        query["nid"] = notebook.id ? Json(*notebook.id) : Json(nullptr);
        const QList<SourceModel> answer = co_await SourceApis::getList(query);
        if (!self)
            co_return;
        // The list is read after the wait, so sources added while the request ran are kept.
        QList<SourceModel> list = m_list + answer;
        sortList(list);
        install(list);
        // The answer covers one notebook only. Writing it item by item leaves the other notebooks'
        // records in the box, whereas setList() would replace them.
        for (const SourceModel& source : answer) {
            co_await m_store->setItem(source);
            if (!self)
                co_return;
        }
    }
    emit changed();
}

// Clears only the current notebook; the list and the selected audio source stay, and no signal
// goes out.
QCoro::Task<void> SourceProvider::stop()
{
    // Transcript updates already sent keep their tokens: they outlive the notebook page.
    m_currentNotebook.reset();
    co_return;
}

void SourceProvider::setCurrentNotebook(std::optional<NotebookModel> notebook, bool notify)
{
    m_currentNotebook = std::move(notebook);
    if (notify)
        emit changed();
}

void SourceProvider::setSelectedAudioSource(std::optional<SourceModel> source)
{
    m_selectedAudioSource = std::move(source);
    emit changed();
}

QCoro::Task<void> SourceProvider::initAudioDir()
{
    QDir().mkpath(QDir(WPathUtils::instance().applicationDirectoryPath()).filePath(QStringLiteral("audios")));
    co_return;
}

// Updates list and touched source before the disk write, so lookups made during the wait already
// see the source. It does not emit changed() itself.
QCoro::Task<void> SourceProvider::addToLocalStore(SourceModel source)
{
    readRest();
    // A source added again (a call notebook fetched twice) replaces its entry: the box keeps one
    // record per key, and the list must not show it twice.
    const QString key = getKey(source);
    QList<SourceModel> list;
    list.reserve(m_list.size() + 1);
    for (const SourceModel& listed : m_list) {
        if (getKey(listed) != key)
            list.append(listed);
    }
    list.append(source);
    sortList(list);
    install(list);
    m_byNotebook.touch(source);
    co_await m_store->setItem(source);
}

QCoro::Task<SourceModel> SourceProvider::add(SourceModel source)
{
    return add(std::move(source), nullptr);
}

// Takes one of three roads: a local source gets an id from the clock and stays on the device, a
// source without a server id is created there first, and one with an id of 0 or more is only
// stored locally.
QCoro::Task<SourceModel> SourceProvider::add(SourceModel source, WCancelTokenPtr cancelToken)
{
    readRest();
    if (source.is_local == true) {
        // The minus sign marks an id the server did not give; a clock value of 1000 gives -1000.
        source.id = -WDayUtils::now();
        co_await addToLocalStore(source);
        co_return source;
    }
    SourceModel stored = source;
    // A missing or negative id means the server does not know the source yet.
    if (!source.id || *source.id < 0) {
        Json body = Json::object();
        const Json request = toRequest(source);
        // Unset fields are left out of the request instead of being sent as null.
        for (const auto& [key, value] : request.items()) {
            if (!value.is_null())
                body[key] = value;
        }
        // The content of these kinds stays on the device. It is put back into the stored record
        // after the request, as transcripts for the first kind and as content for the other two.
        if (isYoutube2(source) || isText2(source) || isWebsite(source))
            body.erase("content");
        QPointer<SourceProvider> self(this);
        // Named, not a temporary inside co_await: GCC 12 may destroy such a temporary twice.
        WRestCallOptions call;
        call.cancelToken = cancelToken;
        stored = co_await SourceApis::create(std::move(body), call);
        // The server has created the source by now, so its record is returned even though there is
        // no list left to put it in.
        if (!self)
            co_return stored;
    }
    if (isYoutube2(source))
        setLazyAudioTranscripts(stored, lazyAudioTranscripts(source));
    if (isText2(source) || isWebsite(source))
        stored.content = source.content;
    // An id the list already holds (one the server gave out again) names the same record: the box
    // keeps one record per key, so the list replaces its entry too.
    const QString key = getKey(stored);
    QList<SourceModel> list;
    list.reserve(m_list.size() + 1);
    // If the replaced entry belonged to another notebook, that notebook's touched source is
    // forgotten too; otherwise it could go on showing a record that has moved.
    for (const SourceModel& listed : std::as_const(m_list)) {
        if (getKey(listed) != key)
            list.append(listed);
        else if (listed.nid != stored.nid)
            m_byNotebook.forget(listed.nid);
    }
    list.append(stored);
    sortList(list);
    install(list);
    m_byNotebook.touch(stored);
    // The list is current at once; the disk write needs no wait.
    spawn(m_store->setItem(stored), QStringLiteral("SourceProvider.add"));
    emit changed();
    co_return stored;
}

QCoro::Task<SourceModel> SourceProvider::addToLocal(SourceModel source)
{
    QPointer<SourceProvider> self(this);
    co_await addToLocalStore(source);
    if (self)
        emit changed();
    co_return source;
}

// Changes the list and the box first and sends the server update in the background, so the
// returned source does not tell whether the server took it. onSucceeded runs only after a
// successful update, onCompleted after a failed one as well. For a local source both run at once.
QCoro::Task<SourceModel> SourceProvider::partialUpdate(SourceModel source, Json changes, UpdateOptions options)
{
    readRest();
    QPointer<SourceProvider> self(this);
    const SourceModel merged = sourceStoreMerge(source, changes);
    replaceInList(merged);
    co_await m_store->setItem(merged);
    if (!self)
        co_return merged;
    if (merged.is_local != true) {
        // The content of these kinds is kept from the server; `merged` was built before this and
        // still has it.
        if (isAudio2(source) || isYoutube2(source) || isText2(source))
            changes.erase("content");
        Json body = Json::object();
        body["id"] = source.id ? Json(*source.id) : Json(nullptr);
        for (const auto& [key, value] : changes.items())
            body[key] = value;
        // The task owns its body and options and does not capture the store, so the request can
        // finish after the store is gone.
        spawn(
            [body = std::move(body), options]() mutable -> QCoro::Task<void> {
                bool sent = false;
                try {
                    WRestCallOptions call;
                    call.cancelToken = options.cancelToken;
                    call.maxRetry = options.maxRetry;
                    co_await SourceApis::update(std::move(body), call);
                    sent = true;
                } catch (...) {
                    // A failed update is dropped: the local copy stays as changed.
                }
                // The callbacks run outside the try block, so an exception thrown by one of them
                // is not mistaken for a failed update.
                if (sent && options.onSucceeded)
                    options.onSucceeded();
                if (options.onCompleted)
                    options.onCompleted();
            },
            QStringLiteral("SourceProvider.partialUpdate"));
    } else {
        if (options.onSucceeded)
            options.onSucceeded();
        if (options.onCompleted)
            options.onCompleted();
    }
    m_byNotebook.touch(merged);
    emit changed();
    co_return merged;
}

// Sources that are not audio2 go through partialUpdate(), each new update cancelling the one
// before. For audio2 a live update changes only the list and the box, while a final one also
// uploads the transcript, if no address was given, and tells the server.
QCoro::Task<SourceModel> SourceProvider::updateTranscribe(
    SourceModel source, Json changes, bool isFinal, std::optional<QString> transcriptUrl)
{
    readRest();
    QPointer<SourceProvider> self(this);
    if (!isAudio2(source)) {
        // The earlier update is cancelled before the new token takes its key; otherwise an old
        // transcript could still arrive after the newer one.
        if (m_transcribeCancelTokens.contains(source))
            m_transcribeCancelTokens.cancel(source);
        const WCancelTokenPtr token = m_transcribeCancelTokens.add(source);
        UpdateOptions options;
        options.cancelToken = token;
        // A final update is retried up to three times because no later one is expected to make up
        // for it; a live one is superseded by the next.
        options.maxRetry = isFinal ? 3 : 0;
        options.onCompleted = [self, source, token]() {
            // Only its own token: a newer update of the source has registered another.
            if (self && self->m_transcribeCancelTokens.get(source) == token)
                self->m_transcribeCancelTokens.remove(source);
        };
        co_return co_await partialUpdate(std::move(source), std::move(changes), std::move(options));
    }

    SourceModel merged = sourceStoreMerge(source, changes);
    if (isFinal) {
        std::optional<QString> url;
        // An address handed in by the caller spares the upload.
        if (!sourceStoreBlank(transcriptUrl)) {
            url = transcriptUrl;
        } else {
            const SourceUploads::GcpUpload uploaded = co_await SourceUploads::uploadToGcp(merged);
            url = uploaded.url;
        }
        if (!self)
            co_return merged;
        // The old transcript file goes only once its replacement is stored: a failed upload must
        // not leave the source without any transcript file.
        const std::optional<QString> previous = source.payload ? source.payload->url : std::nullopt;
        // Equal addresses mean the old file is also the current one, so it must not be deleted.
        if (!sourceStoreBlank(previous) && !sourceStoreBlank(url) && *previous != *url) {
            const QString doomed = *previous;
            // No context object is given and only the address is captured, so the deletion does
            // not depend on the store.
            WUiClock::instance().singleShot(16, nullptr,
                [doomed]() { spawn(CommonApis::deleteGcpFile(doomed), QStringLiteral("SourceProvider.deleteGcpFile")); });
        }
        SourceModel::Payload payload = merged.payload.value_or(SourceModel::Payload {});
        payload.url = url;
        // Without an address the transcript exists only on this device, so the source counts as
        // not synced.
        payload.is_sync = url.has_value();
        merged.payload = payload;
    }
    merged.updated_time = sourceStoreNow();
    // The list shows the new transcript before the server request below, which may take several
    // attempts.
    replaceInList(merged);

    if (isFinal) {
        const Json request = toRequest(merged);
        Json payload = request.contains("payload") && request["payload"].is_object() ? request["payload"] : Json::object();
        // Only a missing or null flag is filled in; a false set above is sent as it is.
        if (!payload.contains("is_sync") || payload["is_sync"].is_null())
            payload["is_sync"] = true;
        Json body = Json::object();
        body["id"] = source.id ? Json(*source.id) : Json(nullptr);
        // The request leaves out the raw content and the caller's payload: the payload sent is the
        // merged one, which carries the transcript's address.
        for (const auto& [key, value] : changes.items()) {
            if (key != "content" && key != "payload")
                body[key] = value;
        }
        body["payload"] = payload;
        const qint64 duration = co_await getLocalAudioDuration(merged);
        if (!self)
            co_return merged;
        const auto optionalJson = [](const auto& value) { return value ? Json(*value) : Json(nullptr); };
        body["transcript_context_v2"] = Json { { "is_final", isFinal }, { "duration", duration },
            { "nid", optionalJson(merged.nid) }, { "sid", optionalJson(merged.id) },
            { "is_live", merged.payload ? optionalJson(merged.payload->is_live) : Json(nullptr) } };
        try {
            WRestCallOptions call;
            call.maxRetry = 3;
            co_await SourceApis::update(std::move(body), call);
            if (merged.payload)
                merged.payload->is_sync = true;
        } catch (...) {
            // Left for the next final update; nothing is queued.
        }
        if (!self)
            co_return merged;
    }
    // Written after the request, so that the box also records the is_sync a successful update has
    // set.
    co_await m_store->setItem(merged);
    if (!self)
        co_return merged;
    m_byNotebook.touch(merged);
    emit changed();
    co_return merged;
}

// Only a source already in the list is updated; an unknown key is returned as it came, with no
// write and no signal. The disk write is not waited for.
QCoro::Task<SourceModel> SourceProvider::updateLocal(SourceModel source)
{
    if (!getItemByKey(getKey(source)))
        co_return source;
    spawn(m_store->setItem(source), QStringLiteral("SourceProvider.updateLocal"));
    replaceInList(source);
    m_byNotebook.touch(source);
    emit changed();
    co_return source;
}

// Writes to the box without checking that the source is listed, and announces the change only
// after the write has finished. Sorting is skipped because the id, and so the place, stays the
// same.
QCoro::Task<SourceModel> SourceProvider::updateLocalTranscribe(SourceModel source)
{
    readRest();
    QPointer<SourceProvider> self(this);
    replaceInList(source, false);
    m_byNotebook.touch(source);
    co_await m_store->setItem(source);
    if (self)
        emit changed();
    co_return source;
}

// Joins the server's sources with the local ones and keeps those whose notebook is known. With 1
// and 2 from the server and 2 and 3 on the device, the result is 1, a merged 2, and 3. Sources
// that drop out also lose their local files.
QCoro::Task<void> SourceProvider::sync(QList<SourceModel> serverSources)
{
    readRest();
    QPointer<SourceProvider> self(this);
    QList<std::optional<qint64>> notebooks;
    for (const NotebookModel& notebook : Services::get<NotebookServices>().list())
        notebooks.append(notebook.id);
    // A source both sides hold keeps the newer of each field: a server copy without the
    // transcript this device stored does not wipe it out.
    QHash<qint64, qsizetype> localAt;
    for (qsizetype i = 0; i < m_list.size(); ++i)
        localAt.insert(m_list.at(i).id.value_or(-1), i);
    QSet<qint64> seen;
    QList<SourceModel> kept;
    // The first copy of an id wins. The id is marked as seen before the notebook is checked, so a
    // server copy in an unknown notebook shuts out the local copy as well.
    const auto keep = [&](const SourceModel& source) {
        const qint64 id = source.id.value_or(-1);
        if (seen.contains(id))
            return;
        seen.insert(id);
        if (notebooks.contains(source.nid))
            kept.append(source);
    };
    for (const SourceModel& remote : std::as_const(serverSources)) {
        const auto local = localAt.constFind(remote.id.value_or(-1));
        keep(local == localAt.cend() || seen.contains(remote.id.value_or(-1))
                ? remote
                : WRecordMerge::mergeCopies(m_list.at(*local), remote));
    }
    // The local pass comes second, so it adds only the sources the server did not send.
    for (const SourceModel& source : std::as_const(m_list))
        keep(source);
    QSet<qint64> keptIds;
    for (const SourceModel& source : kept)
        keptIds.insert(source.id.value_or(-1));
    // This must run before install(), while the list still holds the sources that are being
    // dropped.
    for (const SourceModel& source : m_list) {
        if (!keptIds.contains(source.id.value_or(-1)))
            spawn(SourceTraits::deleteLocalFile(source), QStringLiteral("SourceProvider.sync"));
    }
    sortList(kept);
    install(kept);
    co_await m_store->setList(sourceStoreVector(kept));
    if (self)
        emit changed();
}

// Cleans up each source's files and box record, then asks the server to delete, and only then
// shortens the list. The sources come by value, so changes to the list during the waits do not
// disturb the loop.
QCoro::Task<void> SourceProvider::deleteList(QList<SourceModel> sources)
{
    readRest();
    if (sources.isEmpty())
        co_return;
    QPointer<SourceProvider> self(this);
    QSet<QString> keys;
    for (const SourceModel& source : sources) {
        try {
            co_await SourceTraits::deleteLocalFile(source);
            co_await clearPendingRequest(source);
        } catch (...) {
            // A source whose files could not be cleaned is deleted all the same.
        }
        if (!self)
            co_return;
        co_await m_store->remove(source);
        if (!self)
            co_return;
        // Forgetting the touched source makes getSourceByNotebook() fall back to the list instead
        // of returning a deleted one.
        m_byNotebook.forget(source.nid);
        keys.insert(getKey(source));
    }
    Json ids = Json::array();
    // Local sources are unknown to the server and are left out; if only such sources are deleted,
    // no request is sent.
    for (const SourceModel& source : sources) {
        if (source.is_local != true && source.id)
            ids.push_back(*source.id);
    }
    if (!ids.empty()) {
        spawn(
            [ids]() -> QCoro::Task<void> {
                try {
                    Json body = Json::object();
                    body["ids"] = ids;
                    co_await SourceApis::removeList(1, std::move(body));
                } catch (...) {
                    // The server keeps what it could not delete; locally the sources are gone.
                }
            },
            QStringLiteral("SourceProvider.deleteList"));
    }
    QList<SourceModel> list;
    // Filters the list as it stands now, so sources added during the waits above survive.
    for (const SourceModel& source : m_list) {
        if (!keys.contains(getKey(source)))
            list.append(source);
    }
    sortList(list);
    install(list);
    emit changed();
}

QCoro::Task<void> SourceProvider::deleteByNotebook(NotebookModel notebook)
{
    co_await deleteList(getSourcesByNotebook(notebook));
}

// Goes through deleteList() and so also deletes files and server records, which
// removeLocalWithClean() does not.
QCoro::Task<void> SourceProvider::deleteAll()
{
    readRest();
    co_await deleteList(m_list);
}

// Empties the box and then the list without contacting the server, deleting files or emitting
// changed().
QCoro::Task<void> SourceProvider::removeLocalWithClean()
{
    // The whole box is read, or emptied, here.
    m_reading->drop();
    QPointer<SourceProvider> self(this);
    co_await m_store->setList({});
    if (self)
        install({});
}
