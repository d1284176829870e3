#include "data/net/external/phone_call_apis.h"

#include "kit/net/w_request.h"
#include "kit/w_json.h"
#include "kit/w_map_utils.h"

#include <QUrl>

PhoneCallApis& PhoneCallApis::instance()
{
    static PhoneCallApis value;
    return value;
}

CallModel PhoneCallApis::callFromServer(const Json& data)
{
    Json map = WMapUtils::castToPayload(data);
    Json remoteId = nullptr;
    if (const auto id = map.find("id"); id != map.end()) {
        remoteId = *id;
        map.erase(id);
    }
    map["remote_id"] = std::move(remoteId);
    return CallModel::fromJson(map);
}

QCoro::Task<CallModel> PhoneCallApis::makeACall(Json map, WCancelTokenPtr cancelToken)
{
    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = std::move(map);
    args.cancelToken = std::move(cancelToken);
    const Json answer = co_await request(QStringLiteral("/zub_outgoing_call"), std::move(args));
    co_return callFromServer(answer);
}

QCoro::Task<std::optional<CallModel>> PhoneCallApis::getCall(QString remoteId)
{
    WRequestArgs args;
    args.query = Json { { "type", "call" } };
    const QString path = QStringLiteral("/zub_outgoing_call/") + QString::fromLatin1(QUrl::toPercentEncoding(remoteId));
    const Json answer = co_await request(path, std::move(args));
    std::optional<CallModel> call;
    if (!answer.is_null())
        call = callFromServer(answer);
    co_return call;
}
