/*
 * Sends the requests for translation, for questions and answers and for recordings, and converts
 * what comes back. The methods keep no state between calls; each fills its own WRequestArgs and
 * moves them into the request. Lists that a result depends on are read through RestJson, which
 * throws when they are missing, while smaller fields fall back to a default.
 */
#include "data/net/rest/service_apis.h"

#include "data/extensions/source_model_extension.h"
#include "data/net/rest/rest_json.h"

QCoro::Task<TranslateApis::Json> TranslateApis::create(
    Json map, WCancelTokenPtr cancelToken, std::optional<WRequestOptions> options)
{
    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = std::move(map);
    args.cancelToken = std::move(cancelToken);
    args.options = std::move(options);
    const Json answer = co_await request(QStringLiteral("/zub_translation"), std::move(args));
    co_return WMapUtils::castToPayload(answer);
}

QCoro::Task<FaqApis::Json> FaqApis::getList()
{
    WRequestArgs args;
    args.query = Json { { "language", WJson::toStdString(WRequestDetail::languageTag()) } };
    const Json answer = co_await request(QStringLiteral("/zub_faq"), std::move(args));
    Json sections = Json::array();
    for (const Json& element : RestJson::requiredList(answer, "list")) {
        const Json section = WMapUtils::castToPayload(element);
        Json entries = Json::array();
        // A section without an inner list keeps its place with an empty one; only the outer list
        // is required.
        const auto list = section.find("list");
        if (list != section.end() && list->is_array()) {
            for (const Json& entry : *list)
                entries.push_back(WMapUtils::castToPayload(entry));
        }
        // Only these two members are passed on, and a section without a title gets null.
        sections.push_back(Json { { "title", section.value("title", Json()) }, { "list", std::move(entries) } });
    }
    co_return sections;
}

QCoro::Task<PaginatedResult<RecorderNotebook>> RecorderApis::getList(qint64 page)
{
    WRequestArgs args;
    args.query = Json { { "page", page } };
    const Json answer = co_await request(QStringLiteral("/zub_recorder"), std::move(args));
    PaginatedResult<RecorderNotebook> result;
    result.list = RestJson::mapList<RecorderNotebook>(answer, "list", &RecorderNotebook::fromJson);
    // mapList has already thrown for an answer that is not an object. Asked for page 3, an answer
    // with the number 4 gives 4, and one with the text "4" gives 3.
    const auto answered = answer.find("page");
    result.page = answered != answer.end() && answered->is_number_integer() ? answered->get<qint64>() : page;
    const auto hasMore = answer.find("has_more");
    result.hasMore = hasMore != answer.end() && hasMore->is_boolean() && hasMore->get<bool>();
    co_return result;
}

QCoro::Task<RecorderApis::Imported> RecorderApis::create(Json map, WCancelTokenPtr cancelToken)
{
    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = std::move(map);
    args.cancelToken = std::move(cancelToken);
    const Json answer = WMapUtils::castToPayload(co_await request(QStringLiteral("/zub_recorder"), std::move(args)));
    // Both lists are required, so an answer with notebooks but no sources throws.
    Imported imported { RestJson::mapList<NotebookModel>(answer, "notebooks", &NotebookModel::fromJson),
        RestJson::mapList<SourceModel>(answer, "sources", &NoteSourceModelExtension::fromRequest) };
    co_return imported;
}
