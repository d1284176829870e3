/*
 * Builds the account requests and decodes their answers. Each call fills a WRequestArgs and awaits
 * request; create and migration then pass the JSON to a fromJson, and errors from either step
 * reach the caller. The login id is not a parameter: it is read from preferences at the time of
 * the call, so the stored id decides which account is meant.
 */
#include "kit/user/user_apis.h"

#include "kit/app_config.h"
#include "kit/net/w_request.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_constants.h"
#include "kit/w_device_utils.h"
#include "kit/w_exception.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"
#include "kit/w_map_utils.h"

#include <QUrl>

namespace {

using Json = nlohmann::ordered_json;

Json deviceCodeJson()
{
    const auto& device = WDeviceUtils::deviceData();
    // Null when the device data is absent, so the key itself is still there.
    return device ? Json(device->deviceCode.toStdString()) : Json(nullptr);
}

Json asPayload(const Json& payload)
{
    // A payload that is null, a list or plain text counts as empty. update relies on this: setting
    // "version" by key on a list would throw.
    return payload.is_object() ? payload : Json::object();
}

} // namespace

QString UserApis::storedLoginId()
{
    // Preferences that are not ready or cannot be read look the same as no stored id, and create
    // then falls back to the device code.
    if (!WStorageUtils::isReady())
        return {};
    try {
        return WStorageUtils::getString(QStringLiteral("login_id")).value_or(QString());
    } catch (...) {
        return {};
    }
}

QString UserApis::userPath(const QString& loginId)
{
    // Encoded as one segment: a "/" or "?" in the id must not change the request.
    return QStringLiteral("/user/") + QString::fromLatin1(QUrl::toPercentEncoding(loginId));
}

QCoro::Task<WUser> UserApis::create(Json payload, WCancelTokenPtr cancelToken)
{
    QString loginId = storedLoginId();
    if (loginId.isEmpty()) {
        const auto& device = WDeviceUtils::deviceData();
        if (!device || device->deviceCode.isEmpty()) {
            WLogger::dev(QStringLiteral("user create: no login id and no device code"));
            throw WException(QStringLiteral("error"), WConstants::mTmpError());
        }
        // The device code stays readable inside the id, and WUserProvider::isSkipLoginUser looks
        // for it there to recognise a guest.
        loginId = (AppConfig::appCode + QLatin1Char('.') + device->deviceCode).toLower();
    }
    const Json base {
        { "login_id", loginId.toStdString() },
        { "device_code", deviceCodeJson() },
        { "platform", "mac" },
    };
    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = WMapExtension::merge(base, asPayload(payload));
    args.cancelToken = std::move(cancelToken);
    const Json data = co_await request(QStringLiteral("/user"), std::move(args));
    co_return WUser::fromJson(data);
}

QCoro::Task<void> UserApis::update(Json fields)
{
    Json body = asPayload(fields);
    // Written after the copy, so it replaces a "version" in the caller's fields, whereas in create
    // the payload wins.
    body["version"] = "2";
    WRequestArgs args;
    args.method = QStringLiteral("put");
    args.data = std::move(body);
    co_await request(userPath(storedLoginId()), std::move(args));
}

QCoro::Task<void> UserApis::remove()
{
    WRequestArgs args;
    args.method = QStringLiteral("delete");
    co_await request(userPath(storedLoginId()), std::move(args));
}

QCoro::Task<MigrationResult> UserApis::migration(Json payload, WCancelTokenPtr cancelToken)
{
    const Json base { { "device_code", deviceCodeJson() }, { "platform", "mac" } };
    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = WMapExtension::merge(base, asPayload(payload));
    args.cancelToken = std::move(cancelToken);
    const Json data = co_await request(QStringLiteral("/migration"), std::move(args));
    co_return MigrationResult::fromJson(data);
}

QCoro::Task<bool> UserApis::checkAnotherAccountExists()
{
    WRequestArgs args;
    args.query = Json {
        { "app", AppConfig::appCode.toStdString() },
        { "login_id", storedLoginId().toStdString() },
        { "device_code", deviceCodeJson() },
    };
    const Json data = co_await request(QStringLiteral("/migration"), std::move(args));
    WJson::requireObject(data);
    const auto existed = data.find("existed");
    // A missing key, null, 1 or "true" all give false; only an answer that is no object throws.
    co_return existed != data.end() && existed->is_boolean() && existed->get<bool>();
}
