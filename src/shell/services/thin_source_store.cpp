/*
 * Holds the sources in memory as read from their disk box and answers notebook lookups by scanning
 * that list. As with the notebooks, prepare() fills a buffer that the next store constructed takes
 * over, and init() reloads the list later. Fetching from the server depends on the notebook
 * service, whose list supplies the ids to ask for.
 */
#include "shell/services/thin_source_store.h"

#include "data/extensions/source_model_extension.h"
#include "data/net/rest/source_apis.h"
#include "kit/store/w_disk_store.h"
#include "kit/w_path_utils.h"
#include "shell/services/notebook_services.h"

#include <QDir>

namespace {

WDiskStore<SourceModel> thinSourceBox()
{
    return WDiskStore<SourceModel>(
        QStringLiteral("source"), [](const SourceModel& source) { return NoteSourceModelExtension::toRequest(source); },
        [](const nlohmann::ordered_json& json) { return NoteSourceModelExtension::fromRequest(json); },
        [](const SourceModel& source) { return QString::number(source.id.value_or(0)); });
}

// Built outside the coroutine: g++ 12 cannot keep an initializer list in a coroutine frame.
nlohmann::ordered_json thinSourceQuery(nlohmann::ordered_json ids)
{
    nlohmann::ordered_json query = nlohmann::ordered_json::object();
    query["notebooks"] = std::move(ids);
    return query;
}

} // namespace

ThinSourceStore::ThinSourceStore()
{
    // Emptied after the copy, so a second store does not start from outdated start-up data.
    if (startupBuffer()) {
        m_list = *startupBuffer();
        startupBuffer().reset();
    }
}

std::optional<QList<SourceModel>>& ThinSourceStore::startupBuffer()
{
    static std::optional<QList<SourceModel>> buffer;
    return buffer;
}

QCoro::Task<QList<SourceModel>> ThinSourceStore::readBox()
{
    const std::vector<SourceModel> records = co_await thinSourceBox().getAll();
    co_return QList<SourceModel>(records.begin(), records.end());
}

QCoro::Task<void> ThinSourceStore::prepare() { startupBuffer() = co_await readBox(); }

QCoro::Task<void> ThinSourceStore::initAudioDir()
{
    const QString documents = WPathUtils::instance().applicationDirectoryPath();
    // Without this check an empty path would make QDir use the working directory, and "/" would
    // put the folder at the root of the file system. mkpath also succeeds when the folder exists.
    if (!documents.isEmpty() && documents != QLatin1String("/"))
        QDir(documents).mkpath(QStringLiteral("audios"));
    co_return;
}

QCoro::Task<void> ThinSourceStore::init(bool fetch)
{
    QList<SourceModel> list = co_await readBox();
    if (list.isEmpty() && fetch) {
        nlohmann::ordered_json ids = nlohmann::ordered_json::array();
        // Uses what the notebook service holds at this moment, so its list has to be loaded before
        // this runs. The service must also be registered, or the lookup aborts.
        for (const NotebookModel& notebook : Services::get<NotebookServices>().list())
            if (notebook.id)
                ids.push_back(*notebook.id);
        // With no ids there is nothing to ask for and no request is made. Notebooks 3 and 7 give
        // the query {"notebooks": [3, 7]}.
        if (!ids.empty()) {
            list = co_await SourceApis::getList(thinSourceQuery(ids));
            if (!list.isEmpty())
                co_await thinSourceBox().setList(std::vector<SourceModel>(list.begin(), list.end()));
        }
    }
    m_list = list;
    emit changed();
}

QList<SourceModel> ThinSourceStore::getSourcesByNotebook(const NotebookModel& notebook) const
{
    QList<SourceModel> sources;
    // The id is tested first because two empty optionals compare equal: a notebook without an id
    // would otherwise collect the sources that have no nid.
    for (const SourceModel& source : m_list)
        if (notebook.id && source.nid == notebook.id)
            sources.append(source);
    return sources;
}

std::optional<SourceModel> ThinSourceStore::getSourceByNotebook(const NotebookModel& notebook) const
{
    // The first match in list order wins, with the same guard against an empty id.
    for (const SourceModel& source : m_list)
        if (notebook.id && source.nid == notebook.id)
            return source;
    return std::nullopt;
}
