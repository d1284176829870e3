#pragma once

#include "kit/kit_message_keys.h"
#include "kit/net/w_request.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_json.h"
#include "kit/w_map_utils.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <optional>

// One page of a paged list.
template <class T> struct PaginatedResult {
    QList<T> list;
    qint64 page = 0;
    bool hasMore = false;
};

// The options of the calls that can be cancelled and repeated.
struct WRestCallOptions {
    WCancelTokenPtr cancelToken;
    int maxRetry = 0;
    int retryDelay = 500;
};

// The base of every REST resource of the product's server: seven standard operations, each one
// `request`. A resource holds no state, so the hooks are static and an operation never needs the
// object after it started:
//   class NotebookApis : public RestApis<NotebookApis, NotebookModel> {
//   public:
//       static QString endpoint() { return "/zub_notebook"; }
//       static NotebookModel fromJson(const Json& map) { return NotebookModel::fromJson(map); }
//       // optional: static Json transformRequest(Json map);
//   };
// Ids go into the path as their text form, percent-encoded as one path segment.
template <class Derived, class T> class RestApis {
public:
    using Json = nlohmann::ordered_json;

    // POST endpoint with transformRequest(data); the answer as a record.
    static QCoro::Task<T> create(Json data, WRestCallOptions options = {})
    {
        WRequestArgs args;
        args.method = QStringLiteral("post");
        args.data = Derived::transformRequest(std::move(data));
        args.cancelToken = std::move(options.cancelToken);
        args.maxRetry = options.maxRetry;
        args.retryDelay = options.retryDelay;
        const Json answer = co_await request(Derived::endpoint(), std::move(args));
        co_return Derived::fromJson(WMapUtils::castToPayload(answer));
    }

    // GET endpoint with `payload` as query; the answer's "list" as records (empty when the
    // answer has no list).
    static QCoro::Task<QList<T>> getList(std::optional<Json> payload = std::nullopt)
    {
        WRequestArgs args;
        args.query = payload.value_or(Json::object());
        const Json answer = co_await request(Derived::endpoint(), std::move(args));
        QList<T> list;
        if (!answer.is_object())
            co_return list;
        const auto items = answer.find("list");
        if (items == answer.end() || !items->is_array())
            co_return list;
        for (const Json& element : *items)
            list.append(Derived::fromJson(WMapUtils::castToPayload(element)));
        co_return list;
    }

    // GET endpoint with transformRequest({"page", "limit": 10}). An answer whose "list" is not a
    // list, or whose "page", "limit" or "total" is not a whole number, fails with a decoding error.
    static QCoro::Task<PaginatedResult<T>> getListPaginated(qint64 page)
    {
        WRequestArgs args;
        args.query = Derived::transformRequest(Json { { "page", page }, { "limit", 10 } });
        const Json answer = co_await request(Derived::endpoint(), std::move(args));
        WJson::requireObject(answer);
        const Json* items = WJson::find(answer, "list");
        if (!items)
            throw WJsonDecodeError(QStringLiteral("list"), QStringLiteral("expected a list, got null"));
        WJson::requireList(*items);
        PaginatedResult<T> result;
        for (const Json& element : *items)
            result.list.append(Derived::fromJson(WMapUtils::castToPayload(element)));
        result.page = WJson::readInt(answer, "page").value_or(page);
        WJson::readInt(answer, "limit");
        WJson::readInt(answer, "total");
        const auto hasMore = answer.find("has_more");
        result.hasMore = hasMore != answer.end() && hasMore->is_boolean() && hasMore->get<bool>();
        co_return result;
    }

    // GET endpoint/id with the whole map as query. No id: fails without sending; null data: fails
    // as not found.
    static QCoro::Task<T> getById(Json map)
    {
        const Json* id = map.is_object() ? WJson::find(map, "id") : nullptr;
        if (!id)
            throw WException(QStringLiteral("error"), wTr(Msg::messageInvalidParameterIdNotFound));
        WRequestArgs args;
        const QString path = pathOf(*id);
        args.query = std::move(map);
        const Json answer = co_await request(path, std::move(args));
        if (answer.is_null())
            throw WException::createNotFoundException();
        WJson::requireObject(answer);
        co_return Derived::fromJson(answer);
    }

    // PUT endpoint/id with the data as given (not transformed); repeated after 3000 ms.
    static QCoro::Task<void> update(Json data, WRestCallOptions options = {})
    {
        WRequestArgs args;
        args.method = QStringLiteral("put");
        const QString path = pathOf(idOf(data));
        args.data = std::move(data);
        args.cancelToken = std::move(options.cancelToken);
        args.maxRetry = options.maxRetry;
        args.retryDelay = 3000;
        co_await request(path, std::move(args));
    }

    // DELETE endpoint/id of the transformed data, with it as body.
    static QCoro::Task<void> remove(Json data, int maxRetry = 0)
    {
        Json body = Derived::transformRequest(std::move(data));
        WRequestArgs args;
        args.method = QStringLiteral("delete");
        const QString path = pathOf(idOf(body));
        args.data = std::move(body);
        args.maxRetry = maxRetry;
        co_await request(path, std::move(args));
    }

    // DELETE endpoint with `payload` as body.
    static QCoro::Task<void> removeList(int maxRetry = 0, std::optional<Json> payload = std::nullopt)
    {
        WRequestArgs args;
        args.method = QStringLiteral("delete");
        args.data = payload.value_or(Json::object());
        args.maxRetry = maxRetry;
        co_await request(Derived::endpoint(), std::move(args));
    }

    // Unchanged by default; a resource may adjust what it sends.
    static Json transformRequest(Json map) { return map; }

    // endpoint + "/" + the id's text form as one encoded segment ("null" for none).
    static QString pathOf(const Json& id)
    {
        return Derived::endpoint() + QLatin1Char('/')
            + QString::fromLatin1(QUrl::toPercentEncoding(WJson::textForm(id)));
    }

private:
    static Json idOf(const Json& map)
    {
        if (!map.is_object())
            return nullptr;
        const auto id = map.find("id");
        return id == map.end() ? Json(nullptr) : *id;
    }
};
