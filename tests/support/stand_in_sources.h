#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "data/net/rest/source_apis.h"
#include "kit/net/w_cancel_token.h"

#include <qcorotask.h>

namespace testsupport {

// Creates `source` under `notebook` with the source resource (the stand-in server answers), as
// the source roads do; the server's record.
inline QCoro::Task<SourceModel> createSourceOnServer(NotebookModel notebook, SourceModel source, WCancelTokenPtr cancelToken)
{
    source.nid = notebook.id;
    nlohmann::ordered_json body = source.toJson();
    body.erase("id");
    // Named before awaiting: GCC 12 destroys an aggregate temporary of a co_await twice.
    WRestCallOptions options;
    options.cancelToken = std::move(cancelToken);
    QCoro::Task<SourceModel> creating = SourceApis::create(body, std::move(options));
    co_return co_await creating;
}

} // namespace testsupport
