#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/net/rest_apis.h"

#include <utility>

// The user's notebooks on the server.
class NotebookApis : public RestApis<NotebookApis, NotebookModel> {
public:
    using Merged = std::pair<NotebookModel, QList<SourceModel>>;

    static QString endpoint() { return QStringLiteral("/zub_notebook"); }
    static NotebookModel fromJson(const Json& map) { return NotebookModel::fromJson(map); }

    // POST "/zub_merge_notebook" {notebook, sources}: the merged notebook and its sources in
    // the server's order. An answer without a "sources" list fails.
    static QCoro::Task<Merged> mergeNotebook(Json map);
    // POST "/zub_title": the answer map {title, tags, snippet, suggestions} as it came.
    static QCoro::Task<Json> createTitle(Json map);
};
