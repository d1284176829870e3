#include "notebooks/store/notebook_provider.h"

#include "data/db/w_db_extension.h"
#include "data/extensions/notebook_model_extension.h"
#include "data/net/rest/notebook_apis.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/models/w_date_time.h"
#include "kit/models/w_record_merge.h"
#include "kit/store/w_box_head.h"
#include "kit/store/w_disk_store.h"
#include "kit/theme/w_screen_util.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_day_utils.h"
#include "kit/w_json.h"
#include "kit/w_keys.h"
#include "kit/w_locale_utils.h"
#include "kit/w_logger.h"
#include "kit/w_map_utils.h"
#include "notebooks/store/notebook_display_title.h"
#include "shell/services/chat_services.h"
#include "shell/services/note_services.h"
#include "shell/startup/first_show.h"
#include "sources/model/note_source_model_extension.h"
#include "sources/store/source_provider.h"
#include "ui_kit/w_style_utils.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>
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

// Whether a notebook's first source is audio still being transcribed; none without sources.
std::function<bool(const NotebookModel&)> notebookTranscribing(const SourceProvider* sources)
{
    if (!sources)
        return {};
    return [sources](const NotebookModel& notebook) {
        const std::optional<SourceModel> first = sources->getSourceByNotebook(notebook);
        return first && NoteSourceModelExtension::isAudio(*first) && SourceTraits::isTranscribing(*first);
    };
}

void notebookMarkLocalRemoval()
{
    if (WUserProvider* users = WKeys::instance().holder<WUserProvider>())
        spawn(users->updateStatus(3), QStringLiteral("NotebookProvider.updateStatus"));
}

// The head the home page's library is saved under.
const QString& notebookHeadName()
{
    static const QString name = QStringLiteral("home");
    return name;
}

// The library's cards show dates: their formats are built meanwhile, when there are cards.
void prepareCardDates(const QList<NotebookModel>& notebooks)
{
    if (!notebooks.isEmpty())
        WDayUtils::prepareFormats(WLocaleUtils::instance().intlLocale());
}

// Less than the height of any card the library draws with the space below it (its padding, the
// time row and a line of title take more), in design units.
constexpr double kShortestCardH = 64;

// A page of the rest: a few milliseconds of reading, so that the frames keep their time.
constexpr int kRestPage = 200;
// How long a burst of changes goes on before the head is saved.
constexpr int kHeadSaveDelayMs = 1000;

} // namespace

class NotebookRestReading {
public:
    explicit NotebookRestReading(WDiskStore<NotebookModel>::Reading reading)
        : reading(std::move(reading))
    { }
    WDiskStore<NotebookModel>::Reading reading;
};

struct NotebookProvider::Prepared {
    QList<NotebookModel> list;
    // Only the head was read; the rest follows.
    bool headOnly = false;
    // Read from a saved head: the next save can wait for a change.
    bool fromHead = false;
};

NotebookProvider::NotebookProvider(QObject* parent)
    : m_store(notebookBox())
{
    setParent(parent);
    bool fromHead = false;
    if (startupBuffer()) {
        Prepared prepared = std::move(*startupBuffer());
        startupBuffer().reset();
        m_list = std::move(prepared.list);
        m_prepared = true;
        fromHead = prepared.fromHead;
        if (prepared.headOnly)
            m_rest = std::make_unique<NotebookRestReading>(m_store->beginReading());
    }
    m_headSave.setSingleShot(true);
    m_headSave.setInterval(kHeadSaveDelayMs);
    connect(&m_headSave, &QTimer::timeout, this, &NotebookProvider::saveHead);
    connect(this, &NotebookProvider::changed, this, [this] { m_headSave.start(); });
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_headSave.isActive()) {
                m_headSave.stop();
                saveHead();
            }
        });
    }
    if (m_prepared && (m_rest || !fromHead)) {
        // The rest waits for the first frame; a start that read the whole library saves its head
        // for the next one then.
        FirstShow::instance().afterFirstFrame(this, [this] {
            if (m_rest)
                readRestStep();
            else
                saveHead();
        });
    }
}

NotebookProvider::~NotebookProvider() = default;

std::optional<NotebookProvider::Prepared>& NotebookProvider::startupBuffer()
{
    static std::optional<Prepared> buffer;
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
    return NotebookModelExtension::sortForDisplay(std::move(list), nowMs, notebookTranscribing(sources));
}

QList<NotebookModel> NotebookProvider::sortNow(QList<NotebookModel> list)
{
    return sortList(std::move(list), WDayUtils::now(), notebookSources());
}

QCoro::Task<void> NotebookProvider::prepare()
{
    const std::unique_ptr<WDiskStore<NotebookModel>> box = notebookBox();
    const std::optional<WBoxHead> head = WBoxHead::load(notebookHeadName());
    const std::optional<WBoxHead::Part> part = head ? head->part(box->boxName()) : std::nullopt;
    if (part) {
        // The head is in display order already, sources included.
        Prepared prepared { {}, !part->whole(), true };
        prepared.list.reserve(part->keys.size());
        try {
            for (std::optional<NotebookModel>& notebook : box->getByKeys(part->keys)) {
                if (!notebook) {
                    prepared.list.clear();
                    break;
                }
                prepared.list.append(std::move(*notebook));
            }
        } catch (...) {
            prepared.list.clear();
        }
        if (prepared.list.size() == part->keys.size()) {
            startupBuffer() = std::move(prepared);
            prepareCardDates(startupBuffer()->list);
            co_return;
        }
    }
    // The source store does not exist yet: no transcribing boost here.
    std::vector<NotebookModel> records = co_await box->getAll();
    startupBuffer()
        = Prepared { sortList(WDiskStore<NotebookModel>::listOf(std::move(records)), WDayUtils::now(), nullptr), false,
              false };
    prepareCardDates(startupBuffer()->list);
}

int NotebookProvider::headSize()
{
    const WScreenUtil& screen = WScreenUtil::instance();
    const int rows = int(std::ceil(screen.sh() / screen.h(kShortestCardH))) + 1;
    return std::clamp(WStyleUtils::getResponsiveCrossAxisCount(nullptr) * rows, 1, kHeadSize);
}

QList<NotebookModel> NotebookProvider::list() const
{
    // A lookup of the whole library may come before start-up has read it all.
    const_cast<NotebookProvider*>(this)->readRest();
    return m_list;
}

void NotebookProvider::readRest()
{
    if (!m_rest)
        return;
    m_rest->reading.finish();
    finishRest(true);
}

void NotebookProvider::readRestStep()
{
    if (!m_rest)
        return;
    m_rest->reading.step(kRestPage);
    if (!m_rest->reading.done()) {
        QMetaObject::invokeMethod(this, &NotebookProvider::readRestStep, Qt::QueuedConnection);
        return;
    }
    finishRest(false);
}

void NotebookProvider::finishRest(bool announceLater)
{
    const std::unique_ptr<NotebookRestReading> rest = std::move(m_rest);
    std::vector<NotebookModel> records;
    try {
        // Written meanwhile by another store of the box: read it again as it is now.
        if (!rest->reading.current()) {
            WDiskStore<NotebookModel>::Reading again = m_store->beginReading();
            again.finish();
            records = again.take();
        } else {
            records = rest->reading.take();
        }
    } catch (...) {
        reportUncaughtError(std::current_exception(), QStringLiteral("NotebookProvider.readRest"));
        return;
    }
    const qsizetype head = m_list.size();
    QList<NotebookModel> whole = sortNow(WDiskStore<NotebookModel>::listOf(std::move(records)));
    bool sameHead = whole.size() >= head;
    for (qsizetype i = 0; sameHead && i < head; ++i)
        sameHead = getKey(whole.at(i)) == getKey(m_list.at(i));
    m_list = std::move(whole);
    if (!sameHead)
        m_headSave.start();
    if (announceLater)
        QMetaObject::invokeMethod(
            this, [this] { emit changed(); }, Qt::QueuedConnection);
    else
        emit changed();
}

void NotebookProvider::saveHead()
{
    if (m_rest)
        return;
    try {
        // The head names the sources of its notebooks too: without the source store it cannot.
        const SourceProvider* sources = notebookSources();
        if (!sources || !sources->isWhole())
            return;
        // As the next start sorts the library. Equal keys would be ordered by where they stand in
        // the box, which this list does not know: such a head is not saved.
        const qint64 nowMs = WDayUtils::now();
        const QList<NotebookModel> sorted = sortList(m_list, nowMs, sources);
        const qsizetype size = std::min<qsizetype>(sorted.size(), headSize());
        QStringList notebookKeys;
        QStringList sourceKeys;
        const std::function<bool(const NotebookModel&)> isTranscribing = notebookTranscribing(sources);
        QList<qint64> keys;
        for (qsizetype i = 0; i < std::min<qsizetype>(sorted.size(), size + 1); ++i)
            keys.append(NotebookModelExtension::displaySortKey(sorted.at(i), nowMs, isTranscribing));
        for (qsizetype i = 1; i < keys.size(); ++i) {
            if (keys.at(i) == keys.at(i - 1))
                return;
        }
        for (qsizetype i = 0; i < size; ++i) {
            notebookKeys.append(getKey(sorted.at(i)));
            for (const SourceModel& source : sources->getSourcesByNotebook(sorted.at(i)))
                sourceKeys.append(SourceProvider::getKey(source));
        }
        WBoxHead::save(
            notebookHeadName(), { { m_store->boxName(), notebookKeys }, { QStringLiteral("source"), sourceKeys } });
    } catch (...) {
        // The next start reads the whole library.
    }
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
    // Positions are looked up, then checked: the list changes in many ways between lookups.
    const auto find = [this, id]() -> std::optional<NotebookModel> {
        const auto known = m_positions.constFind(id);
        if (known != m_positions.constEnd() && *known < m_list.size() && m_list.at(*known).id == id)
            return m_list.at(*known);
        m_positions.clear();
        m_positions.reserve(m_list.size());
        for (qsizetype i = m_list.size() - 1; i >= 0; --i) {
            if (const std::optional<qint64>& listed = m_list.at(i).id)
                m_positions.insert(*listed, i);
        }
        const auto found = m_positions.constFind(id);
        return found == m_positions.constEnd() ? std::nullopt : std::optional(m_list.at(*found));
    };
    if (std::optional<NotebookModel> found = find())
        return found;
    // Not among the notebooks read so far: maybe among the rest.
    if (!m_rest)
        return std::nullopt;
    const_cast<NotebookProvider*>(this)->readRest();
    return find();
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
    // The whole box is read here: what start-up left unread comes with it.
    m_rest.reset();
    std::vector<NotebookModel> records = co_await m_store->getAll();
    m_list = sortNow(WDiskStore<NotebookModel>::listOf(std::move(records)));
    if (m_list.isEmpty() && fetch) {
        QList<NotebookModel> remote = co_await NotebookApis::getList();
        if (!self)
            co_return;
        if (!remote.isEmpty()) {
            // A notebook made while the server answered stays: the server's list replaces only
            // the empty one it was asked for.
            QSet<QString> keys;
            for (const NotebookModel& notebook : std::as_const(remote))
                keys.insert(getKey(notebook));
            for (const NotebookModel& notebook : std::as_const(m_list)) {
                if (!keys.contains(getKey(notebook)))
                    remote.append(notebook);
            }
            m_list = sortNow(std::move(remote));
            std::vector<NotebookModel> records(m_list.begin(), m_list.end());
            co_await m_store->setList(std::move(records));
        }
    }
    emit changed();
}

void NotebookProvider::addLocally(const NotebookModel& notebook)
{
    // An id the list already holds (one the server gave out again) names the same record: the box
    // keeps one record per key, so the list replaces its entry too.
    const QString key = getKey(notebook);
    m_list.removeIf([&key](const NotebookModel& entry) { return getKey(entry) == key; });
    m_list.prepend(notebook);
}

QCoro::Task<NotebookModel> NotebookProvider::add(NotebookModel notebook, WCancelTokenPtr cancelToken)
{
    readRest();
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
    readRest();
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
    readRest();
    QPointer<NotebookProvider> self(this);
    if (!changes.is_object())
        changes = Json::object();
    // The changes go over the stored copy: a caller's older copy (a page opened before a tag or
    // a title arrived) must not take back what changed since.
    notebook = getLatest(notebook);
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
    readRest();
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
    readRest();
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
    readRest();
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
    spawn(notebookRemoveOnServer(Json(nullptr), QStringLiteral("all notebooks")),
        QStringLiteral("NotebookProvider.deleteAll"));
    emit changed();
}

QCoro::Task<void> NotebookProvider::removeLocalWithClean()
{
    m_rest.reset();
    QPointer<NotebookProvider> self(this);
    co_await m_store->clear();
    if (!self)
        co_return;
    m_list.clear();
    emit changed();
}

QCoro::Task<void> NotebookProvider::sync(QList<NotebookModel> batch)
{
    readRest();
    QPointer<NotebookProvider> self(this);
    // Server notebooks come in, merged with this device's copy field by field; everything this
    // device holds stays, since the server's list tells a deletion elsewhere from nothing.
    QHash<QString, qsizetype> localAt;
    for (qsizetype i = 0; i < m_list.size(); ++i)
        localAt.insert(getKey(m_list.at(i)), i);
    QList<NotebookModel> result;
    QSet<QString> taken;
    for (const NotebookModel& remote : std::as_const(batch)) {
        const QString key = getKey(remote);
        if (taken.contains(key))
            continue;
        taken.insert(key);
        const auto local = localAt.constFind(key);
        result.append(local == localAt.cend() ? remote : WRecordMerge::mergeCopies(m_list.at(*local), remote));
    }
    for (const NotebookModel& notebook : std::as_const(m_list)) {
        if (!taken.contains(getKey(notebook)))
            result.append(notebook);
    }
    m_list = sortNow(result);
    std::vector<NotebookModel> records(result.begin(), result.end());
    co_await m_store->setList(std::move(records));
    if (self)
        emit changed();
}
