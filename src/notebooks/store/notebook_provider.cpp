#include "notebooks/store/notebook_provider.h"

#include "data/db/w_db_extension.h"
#include "data/extensions/notebook_model_extension.h"
#include "data/net/rest/notebook_apis.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/models/w_date_time.h"
#include "kit/store/w_disk_store.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_day_utils.h"
#include "kit/w_json.h"
#include "kit/w_keys.h"
#include "kit/w_logger.h"
#include "kit/w_map_utils.h"
#include "notebooks/store/notebook_display_title.h"
#include "shell/services/chat_services.h"
#include "shell/services/note_services.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"

#include <nlohmann/json.hpp>

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

const WLogger& notebookLog()
{
    static const WLogger logger(QStringLiteral("NotebookProvider"));
    return logger;
}

std::unique_ptr<WDiskStore<NotebookModel>> notebookBox()
{
    return std::make_unique<WDiskStore<NotebookModel>>(
        QStringLiteral("notebook"), [](const NotebookModel& notebook) { return notebook.toJson(); },
        [](const Json& json) { return NotebookModel::fromJson(json); }, &NotebookProvider::getKey);
}

WDateTime notebookNow()
{
    return WDateTime::fromMillisecondsSinceEpoch(WDayUtils::now());
}

qint64 notebookMs(const std::optional<WDateTime>& time)
{
    return time ? time->millisecondsSinceEpoch() : 0;
}

SourceProvider* notebookSources()
{
    return WKeys::instance().holder<SourceProvider>();
}

// The server's removal runs without waiting: a failure is logged with the notebook and reported
// as an uncaught error, and the local deletion stands.
QCoro::Task<void> notebookRemoveOnServer(Json body, QString what)
{
    try {
        if (body.is_null())
            co_await NotebookApis::removeList(1);
        else
            co_await NotebookApis::remove(std::move(body), 1);
    } catch (...) {
        notebookLog().warning(
            { QStringLiteral("failed to delete"), what + QLatin1Char(':'), describeError(std::current_exception()) });
        reportUncaughtError(std::current_exception(), QStringLiteral("NotebookProvider.delete"));
    }
}

void notebookMarkLocalRemoval()
{
    if (WUserProvider* users = WKeys::instance().holder<WUserProvider>())
        spawn(users->updateStatus(3), QStringLiteral("NotebookProvider.updateStatus"));
}

} // namespace

NotebookProvider::NotebookProvider(QObject* parent)
    : m_store(notebookBox())
{
    setParent(parent);
    if (startupBuffer()) {
        m_list = std::move(*startupBuffer());
        startupBuffer().reset();
        m_prepared = true;
    }
    cacheAll();
}

NotebookProvider::~NotebookProvider() = default;

std::optional<QList<NotebookModel>>& NotebookProvider::startupBuffer()
{
    static std::optional<QList<NotebookModel>> buffer;
    return buffer;
}

NotebookProvider* NotebookProvider::find()
{
    return WKeys::find<NotebookProvider>();
}

NotebookProvider& NotebookProvider::read(const QObject* context)
{
    return WKeys::read<NotebookProvider>(context);
}

QString NotebookProvider::getKey(const NotebookModel& notebook)
{
    return notebook.id ? QString::number(*notebook.id) : QStringLiteral("null");
}

QList<NotebookModel> NotebookProvider::sortList(QList<NotebookModel> list, qint64 nowMs, const SourceProvider* sources)
{
    std::function<bool(const NotebookModel&)> isTranscribing;
    if (sources) {
        isTranscribing = [sources](const NotebookModel& notebook) {
            const std::optional<SourceModel> first = sources->getSourceByNotebook(notebook);
            return first && NoteSourceModelExtension::isAudio(*first)
                && NoteSourceModelExtension::isTranscribing(*first);
        };
    }
    return NotebookModelExtension::sortForDisplay(std::move(list), nowMs, isTranscribing);
}

QList<NotebookModel> NotebookProvider::sortNow(QList<NotebookModel> list)
{
    return sortList(std::move(list), WDayUtils::now(), notebookSources());
}

QCoro::Task<void> NotebookProvider::prepare()
{
    // The source store does not exist yet: no transcribing boost here.
    const std::vector<NotebookModel> records = co_await notebookBox()->getAll();
    startupBuffer() = sortList(QList<NotebookModel>(records.begin(), records.end()), WDayUtils::now(), nullptr);
}

std::optional<NotebookModel> NotebookProvider::getBySource(const SourceModel& source) const
{
    if (!source.nid)
        return std::nullopt;
    return getNotebookById(*source.nid);
}

NotebookModel NotebookProvider::getLatest(const NotebookModel& notebook) const
{
    if (!notebook.id)
        return notebook;
    return getNotebookById(*notebook.id).value_or(notebook);
}

std::optional<NotebookModel> NotebookProvider::getNotebookById(qint64 id) const
{
    const auto cached = m_cache.constFind(QString::number(id));
    if (cached != m_cache.constEnd())
        return *cached;
    for (const NotebookModel& notebook : m_list) {
        if (notebook.id == id)
            return notebook;
    }
    return std::nullopt;
}

void NotebookProvider::cacheAll()
{
    for (const NotebookModel& notebook : std::as_const(m_list))
        m_cache.insert(getKey(notebook), notebook);
}

QCoro::Task<void> NotebookProvider::init(bool fetch)
{
    QPointer<NotebookProvider> self(this);
    if (std::exchange(m_prepared, false) && !m_list.isEmpty()) {
        // Start-up read the box already: only the sources' order (transcribing first) is new.
        m_list = sortNow(std::move(m_list));
        emit changed();
        co_return;
    }
    const std::vector<NotebookModel> records = co_await m_store->getAll();
    m_list = sortNow(QList<NotebookModel>(records.begin(), records.end()));
    if (m_list.isEmpty() && fetch) {
        QList<NotebookModel> remote = co_await NotebookApis::getList();
        if (!self)
            co_return;
        if (!remote.isEmpty()) {
            m_list = sortNow(std::move(remote));
            std::vector<NotebookModel> records(m_list.begin(), m_list.end());
            co_await m_store->setList(std::move(records));
        }
    }
    cacheAll();
    emit changed();
}

void NotebookProvider::addLocally(const NotebookModel& notebook)
{
    // An id the list already holds (one the server gave out again) names the same record: the box
    // keeps one record per key, so the list replaces its entry too.
    const QString key = getKey(notebook);
    m_list.removeIf([&key](const NotebookModel& entry) { return getKey(entry) == key; });
    m_list.prepend(notebook);
    m_cache.insert(getKey(notebook), notebook);
}

QCoro::Task<NotebookModel> NotebookProvider::add(NotebookModel notebook, WCancelTokenPtr cancelToken)
{
    if (notebook.is_local.value_or(false)) {
        if (!notebook.id)
            notebook.id = -WDayUtils::now();
        co_return co_await addToLocal(std::move(notebook));
    }
    if (!notebook.id || *notebook.id < 0) {
        QPointer<NotebookProvider> self(this);
        WRestCallOptions options;
        options.cancelToken = std::move(cancelToken);
        QCoro::Task<NotebookModel> creating = NotebookApis::create(WMapUtils::clearNull(notebook.toJson()), options);
        notebook = co_await creating;
        if (!self)
            co_return notebook;
    }
    addLocally(notebook);
    spawn(m_store->setItem(notebook), QStringLiteral("NotebookProvider.add"));
    emit changed();
    co_return notebook;
}

QCoro::Task<NotebookModel> NotebookProvider::addToLocal(NotebookModel notebook)
{
    addLocally(notebook);
    co_await m_store->setItem(notebook);
    emit changed();
    co_return notebook;
}

void NotebookProvider::replaceInList(const QString& key, const NotebookModel& updated)
{
    for (NotebookModel& entry : m_list) {
        if (getKey(entry) == key)
            entry = updated;
    }
    m_cache.insert(getKey(updated), updated);
}

void NotebookProvider::followInSourceStore(const NotebookModel& old, const NotebookModel& updated)
{
    SourceProvider* sources = notebookSources();
    if (!sources)
        return;
    const std::optional<NotebookModel> current = sources->currentNotebook();
    if (current && getKey(*current) == getKey(old))
        sources->setCurrentNotebook(updated);
}

QCoro::Task<NotebookModel> NotebookProvider::partialUpdate(
    NotebookModel notebook, Json changes, NotebookUpdateOptions options)
{
    QPointer<NotebookProvider> self(this);
    if (!changes.is_object())
        changes = Json::object();
    Json merged = notebook.toJson();
    for (const auto& [key, value] : changes.items())
        merged[key] = value;
    NotebookModel updated = NotebookModel::fromJson(merged);
    if (options.updateUpdatedTime) {
        updated.updated_time = notebookNow();
    } else {
        // The server keeps the old time too.
        updated.updated_time = notebook.updated_time;
        changes["updated_time"] = notebook.updated_time ? WJson::fromDateTime(*notebook.updated_time) : Json(nullptr);
    }

    replaceInList(getKey(notebook), updated);
    co_await m_store->setItem(updated);
    if (!self)
        co_return updated;

    if (!updated.is_local.value_or(false)) {
        Json body = Json::object();
        body["id"] = notebook.id ? Json(*notebook.id) : Json(nullptr);
        for (const auto& [key, value] : changes.items())
            body[key] = value;
        spawn(
            [body = std::move(body), token = options.cancelToken, onCompleted = options.onCompleted,
                id = getKey(notebook)]() mutable -> QCoro::Task<void> {
                // Named, not a temporary of the awaited call: GCC 12 mishandles those in coroutines.
                WRestCallOptions callOptions;
                callOptions.cancelToken = token;
                try {
                    QCoro::Task<void> sending = NotebookApis::update(std::move(body), std::move(callOptions));
                    co_await sending;
                } catch (...) {
                    // A request cancelled by a newer one is no failure; the local change stays either way.
                    if (!token || !token->isCancelled())
                        notebookLog().warning({ QStringLiteral("failed to update notebook"), id + QLatin1Char(':'),
                            describeError(std::current_exception()) });
                }
                if (onCompleted)
                    onCompleted();
            },
            QStringLiteral("NotebookProvider.partialUpdate"));
    }
    followInSourceStore(notebook, updated);
    emit changed();
    co_return updated;
}

QCoro::Task<NotebookModel> NotebookProvider::togglePin(NotebookModel notebook)
{
    const qint64 stat = NotebookModelExtension::getToggleStat(notebook);
    // A pin request still in flight is overtaken: cancel it and send the newer state.
    if (m_pinTokens.get(notebook))
        m_pinTokens.cancel(notebook);
    const WCancelTokenPtr token = m_pinTokens.add(notebook);
    NotebookUpdateOptions options;
    options.cancelToken = token;
    options.onCompleted = [self = QPointer<NotebookProvider>(this), notebook, token] {
        // Only this call's token: a newer toggle's must stay cancellable.
        if (self && self->m_pinTokens.get(notebook) == token)
            self->m_pinTokens.remove(notebook);
    };
    Json change = Json::object();
    change["stat"] = stat;
    co_return co_await partialUpdate(std::move(notebook), std::move(change), std::move(options));
}

QCoro::Task<NotebookModel> NotebookProvider::updateLocale(NotebookModel old, NotebookModel updated)
{
    QPointer<NotebookProvider> self(this);
    replaceInList(getKey(old), updated);
    m_list = sortNow(std::move(m_list));
    co_await m_store->setItem(updated);
    if (self)
        followInSourceStore(old, updated);
    co_return updated;
}

QCoro::Task<void> NotebookProvider::remove(NotebookModel notebook, bool wait)
{
    QPointer<NotebookProvider> self(this);
    // Sources, chat, notes, latest notes: each store that is not there is skipped.
    const std::shared_ptr<ChatServices> chats = Services::shared<ChatServices>();
    const std::shared_ptr<NoteServices> notes = Services::shared<NoteServices>();
    std::vector<std::pair<QString, std::function<QCoro::Task<void>()>>> cascade;
    if (QPointer<SourceProvider> sources = notebookSources()) {
        cascade.emplace_back(QStringLiteral("sources"), [sources, notebook]() -> QCoro::Task<void> {
            if (sources)
                co_await sources->deleteByNotebook(notebook);
        });
    }
    cascade.emplace_back(QStringLiteral("chat"), [chats, notebook] { return chats->deleteByNotebook(notebook); });
    cascade.emplace_back(QStringLiteral("notes"), [notes, notebook] { return notes->deleteByNotebook(notebook); });
    cascade.emplace_back(
        QStringLiteral("latestNotes"), [notes, notebook] { return notes->deleteLatestByNotebook(notebook); });
    for (auto& [name, step] : cascade) {
        if (wait)
            co_await step();
        else
            spawn(std::move(step), QStringLiteral("NotebookProvider.delete.") + name);
    }
    if (!self)
        co_return;

    const QString key = getKey(notebook);
    co_await m_store->remove(notebook);
    if (!self)
        co_return;
    m_cache.remove(key);
    m_list.removeIf([&key](const NotebookModel& entry) { return getKey(entry) == key; });

    if (!notebook.is_local.value_or(false))
        spawn(notebookRemoveOnServer(notebook.toJson(), QStringLiteral("notebook ") + key),
            QStringLiteral("NotebookProvider.delete"));
    else
        notebookMarkLocalRemoval();
    if (WDb& db = WDb::instance(); db.isOpen())
        spawn(WDbExtension::removeCache(db, NotebookModelExtension::roughNoteStorageKey(notebook)),
            QStringLiteral("NotebookProvider.removeCache"));
    emit changed();
}

QCoro::Task<void> NotebookProvider::deleteAll()
{
    QPointer<NotebookProvider> self(this);
    const QList<NotebookModel> all = m_list;
    const std::shared_ptr<ChatServices> chats = Services::shared<ChatServices>();
    const std::shared_ptr<NoteServices> notes = Services::shared<NoteServices>();
    if (QPointer<SourceProvider> sources = notebookSources())
        co_await sources->deleteAll();
    co_await chats->deleteByNotebooks(all);
    co_await notes->deleteByNotebooks(all);
    co_await notes->deleteLatestByNotebooks(all);
    if (!self)
        co_return;
    co_await m_store->clear();
    if (!self)
        co_return;
    const bool hadLocal = std::any_of(m_list.cbegin(), m_list.cend(),
        [](const NotebookModel& notebook) { return notebook.is_local.value_or(false); });
    m_list.clear();
    if (hadLocal)
        notebookMarkLocalRemoval();
    m_cache.clear();
    spawn(notebookRemoveOnServer(Json(nullptr), QStringLiteral("all notebooks")),
        QStringLiteral("NotebookProvider.deleteAll"));
    emit changed();
}

QCoro::Task<void> NotebookProvider::removeLocalWithClean()
{
    QPointer<NotebookProvider> self(this);
    co_await m_store->clear();
    if (!self)
        co_return;
    m_list.clear();
    emit changed();
}

QCoro::Task<void> NotebookProvider::sync(QList<NotebookModel> batch)
{
    QPointer<NotebookProvider> self(this);
    QList<NotebookModel> result;
    if (batch.isEmpty()) {
        for (const NotebookModel& notebook : std::as_const(m_list)) {
            if (notebook.is_local.value_or(false))
                result.append(notebook);
        }
    } else {
        const WDateTime now = notebookNow();
        for (NotebookModel& notebook : batch) {
            if (!notebook.updated_time)
                notebook.updated_time = now;
        }
        std::stable_sort(batch.begin(), batch.end(), [](const NotebookModel& a, const NotebookModel& b) {
            return notebookMs(a.updated_time) > notebookMs(b.updated_time);
        });
        const qint64 oldest = notebookMs(batch.constLast().updated_time);
        const qint64 nowMs = now.millisecondsSinceEpoch();
        QList<NotebookModel> merged = batch;
        for (const NotebookModel& notebook : std::as_const(m_list)) {
            if ((notebook.updated_time ? notebookMs(notebook.updated_time) : nowMs) < oldest)
                merged.append(notebook);
        }
        // The first of an id wins, so the server's record replaces the local one.
        QSet<qint64> seen;
        for (NotebookModel& notebook : merged) {
            if (seen.contains(notebook.id.value_or(-1)))
                continue;
            seen.insert(notebook.id.value_or(-1));
            result.append(std::move(notebook));
        }
    }
    m_list = sortNow(result);
    cacheAll();
    std::vector<NotebookModel> records(result.begin(), result.end());
    co_await m_store->setList(std::move(records));
    if (self)
        emit changed();
}
