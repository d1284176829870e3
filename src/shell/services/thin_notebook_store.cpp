/*
 * Keeps the notebook list in memory beside its disk box and announces changes through changed().
 * prepare() must finish before the store is constructed for the constructor to find a list; init()
 * reads the box again later and may fill it from the server. Adding and removing touch both the
 * list and the box, and involve the server only for notebooks that are not local.
 */
#include "shell/services/thin_notebook_store.h"

#include "data/extensions/notebook_model_extension.h"
#include "data/db/w_db_extension.h"
#include "data/net/rest/notebook_apis.h"
#include "kit/async/spawn.h"
#include "kit/store/w_disk_store.h"
#include "kit/user/w_user_provider.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>

namespace {

WDiskStore<NotebookModel> thinNotebookBox()
{
    // The last function gives the record key, the id in decimal. remove() compares list entries by
    // the same text, so the two must stay alike.
    return WDiskStore<NotebookModel>(
        QStringLiteral("notebook"), [](const NotebookModel& notebook) { return notebook.toJson(); },
        [](const nlohmann::ordered_json& json) { return NotebookModel::fromJson(json); },
        [](const NotebookModel& notebook) { return QString::number(notebook.id.value_or(0)); });
}

} // namespace

ThinNotebookStore::ThinNotebookStore()
{
    // The buffer is handed over once: the first store built takes it, and a later one starts empty
    // until init() runs.
    if (startupBuffer()) {
        m_list = *startupBuffer();
        startupBuffer().reset();
    }
}

ThinNotebookStore::~ThinNotebookStore() = default;

std::optional<QList<NotebookModel>>& ThinNotebookStore::startupBuffer()
{
    static std::optional<QList<NotebookModel>> buffer;
    return buffer;
}

QList<NotebookModel> ThinNotebookStore::sorted(QList<NotebookModel> notebooks, qint64 nowMs)
{
    // Adding twice the current time lifts a pinned notebook over unpinned ones with ordinary
    // dates. With nowMs 1000, a pinned one updated at 100 gets 2100 and an unpinned one updated at
    // 900 keeps 900, so the pinned one comes first.
    const qint64 boost = 2 * nowMs;
    auto keyOf = [boost](const NotebookModel& notebook) {
        const qint64 updated = notebook.updated_time ? notebook.updated_time->millisecondsSinceEpoch() : 0;
        return updated + (NotebookModelExtension::isPinned(notebook) ? boost : 0);
    };
    // Stable, so notebooks with equal keys, such as unpinned ones without an update time, keep the
    // order they came in.
    std::stable_sort(notebooks.begin(), notebooks.end(),
        [&](const NotebookModel& a, const NotebookModel& b) { return keyOf(a) > keyOf(b); });
    return notebooks;
}

QCoro::Task<QList<NotebookModel>> ThinNotebookStore::readBox()
{
    const std::vector<NotebookModel> records = co_await thinNotebookBox().getAll();
    co_return sorted(QList<NotebookModel>(records.begin(), records.end()), QDateTime::currentMSecsSinceEpoch());
}

QCoro::Task<void> ThinNotebookStore::prepare() { startupBuffer() = co_await readBox(); }

QCoro::Task<void> ThinNotebookStore::init(bool fetch)
{
    QList<NotebookModel> list = co_await readBox();
    if (list.isEmpty() && fetch) {
        const QList<NotebookModel> remote = co_await NotebookApis::getList();
        // An empty answer is not written, and the list then stays empty. m_list is replaced only
        // after the awaits, so a failure in them leaves the old list showing.
        if (!remote.isEmpty()) {
            list = sorted(remote, QDateTime::currentMSecsSinceEpoch());
            co_await thinNotebookBox().setList(std::vector<NotebookModel>(list.begin(), list.end()));
        }
    }
    m_list = list;
    emit changed();
}

void ThinNotebookStore::addLocally(const NotebookModel& notebook)
{
    m_list.prepend(notebook);
    spawn(thinNotebookBox().setItem(notebook), QStringLiteral("ThinNotebookStore.store"));
}

QCoro::Task<NotebookModel> ThinNotebookStore::add(NotebookModel notebook, WCancelTokenPtr cancelToken)
{
    if (notebook.is_local.value_or(false)) {
        // The negative id marks a notebook the server did not number; the check further down
        // treats it like a missing id.
        if (!notebook.id)
            notebook.id = -QDateTime::currentMSecsSinceEpoch();
        m_list.prepend(notebook);
        co_await thinNotebookBox().setItem(notebook);
        emit changed();
        co_return notebook;
    }
    if (!notebook.id || *notebook.id < 0) {
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        const nlohmann::ordered_json full = notebook.toJson();
        // Null fields are left out, so the request carries only what is set.
        for (const auto& [key, value] : full.items())
            if (!value.is_null())
                body[key] = value;
        WRestCallOptions options;
        options.cancelToken = std::move(cancelToken);
        QCoro::Task<NotebookModel> creating = NotebookApis::create(std::move(body), std::move(options));
        // The server's record replaces the argument, its id included. If the call throws, the
        // list, the box and the listeners have seen nothing yet.
        notebook = co_await creating;
    }
    // Unlike the local branch, this does not wait for the disk write, so changed() can arrive
    // before the record is stored.
    addLocally(notebook);
    emit changed();
    co_return notebook;
}

QCoro::Task<void> ThinNotebookStore::remove(NotebookModel notebook, bool wait)
{
    Q_UNUSED(wait);
    // Awaited first: if the box fails to remove the record, the list and the server stay
    // untouched.
    co_await thinNotebookBox().remove(notebook);
    const QString key = QString::number(notebook.id.value_or(0));
    m_list.removeIf([&key](const NotebookModel& item) { return QString::number(item.id.value_or(0)) == key; });
    if (!notebook.is_local.value_or(false)) {
        spawn(NotebookApis::remove(notebook.toJson(), 1), QStringLiteral("ThinNotebookStore.remove"));
    } else if (WUserProvider* users = WUserProvider::find()) {
        spawn(users->updateStatus(3), QStringLiteral("ThinNotebookStore.localStatus"));
    }
    WDb& db = WDb::instance();
    // The cache row is named after the notebook's id and is dropped only while the database is
    // open.
    if (db.isOpen())
        spawn(WDbExtension::removeCache(db, QStringLiteral("zub_rough_") + key), QStringLiteral("ThinNotebookStore.cache"));
    emit changed();
}
