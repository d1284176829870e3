/*
 * Wraps the phone service's requests: each coroutine fills a WRequestArgs, awaits request() and,
 * where the caller needs a result, converts the answer to a model. Sending and checking a code
 * share verify() and differ only in the body. The two reads of a call share one path and are told
 * apart by the "type" in the query. Calls from the server pass through callFromServer, so their id
 * never lands in the local id.
 */
#include "data/net/external/phone_call_apis.h"

#include "data/extensions/source_model_extension.h"
#include "kit/net/w_request.h"
#include "kit/w_json.h"
#include "kit/w_map_utils.h"

#include <QUrl>

namespace {

QString phoneCallPath(const QString& remoteId)
{
    // Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb" and adds no further
    // level to the path.
    return QStringLiteral("/zub_outgoing_call/") + QString::fromLatin1(QUrl::toPercentEncoding(remoteId));
}

// Built outside the coroutines: g++ 12 cannot keep an initializer list in a coroutine frame.
nlohmann::ordered_json phoneCallVerifyBody(const QString& phone, const char* type)
{
    return nlohmann::ordered_json { { "phone", phone.toStdString() }, { "type", type } };
}

nlohmann::ordered_json phoneCallTypeQuery(const char* type)
{
    return nlohmann::ordered_json { { "type", type } };
}

} // namespace

PhoneCallApis& PhoneCallApis::instance()
{
    static PhoneCallApis value;
    return value;
}

// Renames the key before the model is read: {"id": 7, "to": "x"} becomes {"to": "x", "remote_id":
// 7}. Without an id, "remote_id" is written as null, and a "remote_id" already in the answer is
// overwritten either way.
CallModel PhoneCallApis::callFromServer(const Json& data)
{
    Json map = WMapUtils::castToPayload(data);
    Json remoteId = nullptr;
    if (const auto id = map.find("id"); id != map.end()) {
        // The value is copied out first, because erase invalidates the iterator.
        remoteId = *id;
        map.erase(id);
    }
    map["remote_id"] = std::move(remoteId);
    return CallModel::fromJson(map);
}

QCoro::Task<PhoneCallApis::Json> PhoneCallApis::verify(Json body, WCancelTokenPtr cancelToken)
{
    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = std::move(body);
    args.cancelToken = std::move(cancelToken);
    co_return co_await request(QStringLiteral("/zub_call_verification"), std::move(args));
}

QCoro::Task<void> PhoneCallApis::sendVerificationCode(QString phone, WCancelTokenPtr cancelToken)
{
    co_await verify(phoneCallVerifyBody(phone, "send_code"), std::move(cancelToken));
}

QCoro::Task<PhoneCallModel> PhoneCallApis::checkVerificationCode(
    QString phone, QString code, WCancelTokenPtr cancelToken)
{
    Json body = phoneCallVerifyBody(phone, "check_code");
    body["code"] = code.toStdString();
    const Json answer = co_await verify(std::move(body), std::move(cancelToken));
    co_return PhoneCallModel::fromJson(WMapUtils::castToPayload(answer));
}

QCoro::Task<void> PhoneCallApis::updatePhoneCall(Json map, WCancelTokenPtr cancelToken)
{
    // The id must be read before the map is moved into the request below. The is_object test comes
    // first because value() throws on anything but an object. The id also stays in the body.
    const Json id = map.is_object() ? map.value("id", Json()) : Json();
    WRequestArgs args;
    args.method = QStringLiteral("put");
    args.data = std::move(map);
    args.cancelToken = std::move(cancelToken);
    co_await request(QStringLiteral("/zub_call_verification/") + WJson::textForm(id), std::move(args));
}

QCoro::Task<void> PhoneCallApis::unbind(Json map, WCancelTokenPtr cancelToken)
{
    WRequestArgs args;
    args.method = QStringLiteral("delete");
    args.data = std::move(map);
    args.cancelToken = std::move(cancelToken);
    co_await request(QStringLiteral("/zub_call_verification"), std::move(args));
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
    args.query = phoneCallTypeQuery("call");
    const Json answer = co_await request(phoneCallPath(remoteId), std::move(args));
    std::optional<CallModel> call;
    if (!answer.is_null())
        call = callFromServer(answer);
    co_return call;
}

QCoro::Task<std::optional<std::pair<NotebookModel, SourceModel>>> PhoneCallApis::getCallDetail(QString remoteId)
{
    WRequestArgs args;
    args.query = phoneCallTypeQuery("notebook");
    const Json answer = co_await request(phoneCallPath(remoteId), std::move(args));
    // Stays empty until both parts are present. The default passed to value() makes an absent key
    // and an explicit null look alike, and the is_object test before it keeps value() from
    // throwing on a null answer.
    std::optional<std::pair<NotebookModel, SourceModel>> detail;
    // Half-made answers (the notebook before its source) count as not ready.
    if (!answer.is_object() || answer.value("notebook", Json()).is_null() || answer.value("source", Json()).is_null())
        co_return detail;
    // Reading a missing key with [] on a const JSON object is undefined, so these reads depend on
    // the check above.
    detail.emplace(NotebookModel::fromJson(answer["notebook"]),
        NoteSourceModelExtension::fromRequest(WMapUtils::castToPayload(answer["source"])));
    co_return detail;
}
