/*
 * Fetches posts by their ids, with a version field added to the query, and posts outline requests
 * whose answer is returned as a map.
 */
#include "data/net/rest/publish_post_apis.h"

#include "data/net/rest/rest_json.h"

PublishPostApis::Json PublishPostApis::transformRequest(Json map)
{
    // Anything but an object is replaced, since setting a key on an array or a text would throw.
    // An existing "v" is overwritten: {"ids": [4, 9]} becomes {"ids": [4, 9], "v": 3}.
    if (!map.is_object())
        map = Json::object();
    map["v"] = 3;
    return map;
}

QCoro::Task<QList<PostModel>> PublishPostApis::getListByIds(QList<qint64> ids, WCancelTokenPtr cancelToken)
{
    Json idList = Json::array();
    for (const qint64 id : ids)
        idList.push_back(id);
    WRequestArgs args;
    args.query = transformRequest(Json { { "ids", std::move(idList) } });
    args.cancelToken = std::move(cancelToken);
    const Json answer = co_await request(QStringLiteral("/zub_posts/0"), std::move(args));
    co_return RestJson::mapList<PostModel>(answer, "list", &PostModel::fromJson);
}

QCoro::Task<PublishPostApis::Json> PublishPostApis::createOutline(Json map, WCancelTokenPtr cancelToken)
{
    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = std::move(map);
    args.cancelToken = std::move(cancelToken);
    const Json answer = co_await request(QStringLiteral("/zub_outline"), std::move(args));
    co_return WMapUtils::castToPayload(answer);
}
