#pragma once

#include "data/models/post_model.h"
#include "kit/net/rest_apis.h"

// Published posts. The server reads posts in their third format, so create, remove, the page
// listing and getListByIds send "v": 3; update, list and get by id do not.
class PublishPostApis : public RestApis<PublishPostApis, PostModel> {
public:
    static QString endpoint() { return QStringLiteral("/zub_posts"); }
    static PostModel fromJson(const Json& map) { return PostModel::fromJson(map); }
    // Writes "v": 3 into the map.
    static Json transformRequest(Json map);

    // GET "/zub_posts/0" with {ids (one query key per id), v: 3}; the answer's "list" as posts.
    static QCoro::Task<QList<PostModel>> getListByIds(QList<qint64> ids, WCancelTokenPtr cancelToken = {});
    // POST "/zub_outline" {data}; the answer as a map.
    static QCoro::Task<Json> createOutline(Json map, WCancelTokenPtr cancelToken = {});
};
