#include "shell/services/thin_notebook_store.h"

#include "data/extensions/notebook_model_extension.h"
#include "data/net/rest/notebook_apis.h"
#include "kit/store/w_disk_store.h"

#include <QDateTime>

#include <algorithm>

namespace {

WDiskStore<NotebookModel> thinNotebookBox()
{
    return WDiskStore<NotebookModel>(
        QStringLiteral("notebook"), [](const NotebookModel& notebook) { return notebook.toJson(); },
        [](const nlohmann::ordered_json& json) { return NotebookModel::fromJson(json); },
        [](const NotebookModel& notebook) { return QString::number(notebook.id.value_or(0)); });
}

} // namespace

ThinNotebookStore::ThinNotebookStore()
{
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
    const qint64 boost = 2 * nowMs;
    auto keyOf = [boost](const NotebookModel& notebook) {
        const qint64 updated = notebook.updated_time ? notebook.updated_time->millisecondsSinceEpoch() : 0;
        return updated + (NotebookModelExtension::isPinned(notebook) ? boost : 0);
    };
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
        if (!remote.isEmpty()) {
            list = sorted(remote, QDateTime::currentMSecsSinceEpoch());
            co_await thinNotebookBox().setList(std::vector<NotebookModel>(list.begin(), list.end()));
        }
    }
    m_list = list;
    emit changed();
}
