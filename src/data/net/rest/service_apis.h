#pragma once

#include "data/models/notebook_model.h"
#include "data/models/recorder_notebook.h"
#include "data/models/source_model.h"
#include "kit/net/rest_apis.h"

#include <optional>

// Live translation of a recording's text.
class TranslateApis {
public:
    using Json = nlohmann::ordered_json;
    // POST "/zub_translation" {list, from, to, is_final}; the answer as a map (its "list" holds
    // one text per input text). `options` may set send and receive time-outs.
    static QCoro::Task<Json> create(
        Json map, WCancelTokenPtr cancelToken = {}, std::optional<WRequestOptions> options = std::nullopt);
};

// The questions and answers page.
class FaqApis {
public:
    using Json = nlohmann::ordered_json;
    // GET "/zub_faq" {language: the interface language tag}: the sections in the server's
    // order, each {title, list: its entries as maps}. An answer without a "list" fails.
    static QCoro::Task<Json> getList();
};

// Recordings of the linked companion recorder account.
class RecorderApis {
public:
    using Json = nlohmann::ordered_json;

    struct Imported {
        QList<NotebookModel> notebooks;
        QList<SourceModel> sources;
    };

    // GET "/zub_recorder" {page}. The answer's page, else the one asked for; hasMore only for a
    // literal true. An answer without a "list" fails.
    static QCoro::Task<PaginatedResult<RecorderNotebook>> getList(qint64 page);
    // POST "/zub_recorder" {ids}: the notebooks and sources made from the recordings.
    static QCoro::Task<Imported> create(Json map, WCancelTokenPtr cancelToken = {});
};
