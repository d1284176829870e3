/*
 * Keeps a notebook list in memory in step with a disk box and the REST calls behind it. Data
 * enters through the box, read either ahead of construction into a static buffer or by init(), and
 * falls back to the server when the box is empty. Changes go to the list and the box and end with
 * changed(), so listeners read a list that is already updated. Some writes and server calls are
 * spawned rather than awaited, so a test has to let them run before it checks their effect.
 */
#pragma once

#include "data/db/w_db_extension.h"
#include "data/extensions/notebook_model_extension.h"
#include "data/net/rest/notebook_apis.h"
#include "kit/async/spawn.h"
#include "kit/db/w_db.h"
#include "kit/store/w_disk_store.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_day_utils.h"
#include "shell/services/notebook_services.h"
#include "support/services/bare_services.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <optional>
#include <vector>

namespace testsupport {

// A small notebook store for tests of the subsystems below the notebook one: the "notebook" box,
// read into the display order of the real store. prepare() reads the box for the next store
// built, as start-up does; init(fetch) reads it again and, when it is empty and `fetch` is set,
// stores the server's list. Adding POSTs a notebook without a server id first; removing deletes
// it here, then on the server without waiting.
class FakeNotebookStore : public testsupport::BareNotebookServices {
public:
    FakeNotebookStore()
    {
        // The buffer is used up by the first store built after prepare(); a second store starts
        // empty until its init().
        if (startupBuffer()) {
            m_list = *startupBuffer();
            startupBuffer().reset();
        }
    }

    static QCoro::Task<void> prepare() { startupBuffer() = co_await readBox(); }

    QList<NotebookModel> list() const override { return m_list; }

    QCoro::Task<void> init(bool fetch) override
    {
        QList<NotebookModel> list = co_await readBox();
        if (list.isEmpty() && fetch) {
            const QList<NotebookModel> remote = co_await NotebookApis::getList();
            // An empty answer from the server leaves the box untouched, so the next init(true)
            // asks again.
            if (!remote.isEmpty()) {
                list = NotebookModelExtension::sortForDisplay(remote, WDayUtils::now());
                co_await box().setList(std::vector<NotebookModel>(list.begin(), list.end()));
            }
        }
        m_list = list;
        emit changed();
    }

    QCoro::Task<NotebookModel> add(NotebookModel notebook, WCancelTokenPtr cancelToken = {}) override
    {
        if (notebook.is_local.value_or(false)) {
            // A local notebook gets a negative id from the clock, e.g. -1700000000000 at that
            // millisecond, which keeps it apart from positive server ids. An id it already has is
            // kept.
            if (!notebook.id)
                notebook.id = -QDateTime::currentMSecsSinceEpoch();
            m_list.prepend(notebook);
            co_await box().setItem(notebook);
            emit changed();
            co_return notebook;
        }
        // A negative id counts as no server id, so a formerly local notebook is created on the
        // server too, and the reply replaces the whole model.
        if (!notebook.id || *notebook.id < 0) {
            nlohmann::ordered_json body = nlohmann::ordered_json::object();
            // Held in a named value because items() refers to the object it walks; a temporary
            // would be gone before the loop ran.
            const nlohmann::ordered_json full = notebook.toJson();
            for (const auto& [key, value] : full.items())
                if (!value.is_null())
                    body[key] = value;
            WRestCallOptions options;
            options.cancelToken = std::move(cancelToken);
            QCoro::Task<NotebookModel> creating = NotebookApis::create(std::move(body), std::move(options));
            notebook = co_await creating;
        }
        // New notebooks go to the front whatever their sort order; the next init() sorts again.
        m_list.prepend(notebook);
        spawn(box().setItem(notebook), QStringLiteral("FakeNotebookStore.store"));
        emit changed();
        co_return notebook;
    }

    QCoro::Task<void> remove(NotebookModel notebook, bool wait = true) override
    {
        Q_UNUSED(wait);
        co_await box().remove(notebook);
        // The same text form of the id as the box key, so the list and the box drop the same
        // record. A missing id counts as 0.
        const QString key = QString::number(notebook.id.value_or(0));
        m_list.removeIf([&key](const NotebookModel& item) { return QString::number(item.id.value_or(0)) == key; });
        if (!notebook.is_local.value_or(false)) {
            // Local notebooks are unknown to the server, so the delete request is for the others.
            spawn(NotebookApis::remove(notebook.toJson(), 1), QStringLiteral("FakeNotebookStore.remove"));
        } else if (WUserProvider* users = WUserProvider::find()) {
            spawn(users->updateStatus(3), QStringLiteral("FakeNotebookStore.localStatus"));
        }
        // The cached entry is named after the id, e.g. "zub_rough_42", and is skipped when no
        // database is open.
        WDb& db = WDb::instance();
        if (db.isOpen())
            spawn(WDbExtension::removeCache(db, QStringLiteral("zub_rough_") + key),
                QStringLiteral("FakeNotebookStore.cache"));
        emit changed();
    }

private:
    static WDiskStore<NotebookModel> box()
    {
        // Each call builds a new handle on the same named box. Records are keyed by id, so writing
        // an id again replaces its record, and notebooks without an id share key "0".
        return WDiskStore<NotebookModel>(
            QStringLiteral("notebook"), [](const NotebookModel& notebook) { return notebook.toJson(); },
            [](const nlohmann::ordered_json& json) { return NotebookModel::fromJson(json); },
            [](const NotebookModel& notebook) { return QString::number(notebook.id.value_or(0)); });
    }
    static std::optional<QList<NotebookModel>>& startupBuffer()
    {
        // One buffer for the whole process: what prepare() leaves unused goes to the next store
        // built, even in a later test.
        static std::optional<QList<NotebookModel>> buffer;
        return buffer;
    }
    static QCoro::Task<QList<NotebookModel>> readBox()
    {
        const std::vector<NotebookModel> records = co_await box().getAll();
        co_return NotebookModelExtension::sortForDisplay(
            QList<NotebookModel>(records.begin(), records.end()), WDayUtils::now());
    }

    QList<NotebookModel> m_list;
};

} // namespace testsupport
