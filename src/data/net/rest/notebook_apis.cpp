/*
 * Posts a merge or a title request and reads the answer as a map; a merge is then split into a
 * notebook model and its list of source models.
 */
#include "data/net/rest/notebook_apis.h"

#include "data/extensions/source_model_extension.h"
#include "data/net/rest/rest_json.h"

QCoro::Task<NotebookApis::Merged> NotebookApis::mergeNotebook(Json map)
{
    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = std::move(map);
    const Json answer
        = WMapUtils::castToPayload(co_await request(QStringLiteral("/zub_merge_notebook"), std::move(args)));
    // A missing notebook is read from an empty object instead of failing here, unlike a missing
    // "sources" list.
    const Json* notebook = WJson::find(answer, "notebook");
    Merged merged { NotebookModel::fromJson(notebook ? *notebook : Json::object()),
        RestJson::mapList<SourceModel>(answer, "sources", &NoteSourceModelExtension::fromRequest) };
    co_return merged;
}

QCoro::Task<NotebookApis::Json> NotebookApis::createTitle(Json map)
{
    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = std::move(map);
    const Json answer = co_await request(QStringLiteral("/zub_title"), std::move(args));
    co_return WMapUtils::castToPayload(answer);
}
