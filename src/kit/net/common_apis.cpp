/*
 * Builds the kit's server calls and sends them through the shared request functions, or straight
 * through the HTTP client for the network probe. Calls that fetch data let errors reach the
 * caller, while the reporting calls catch sending errors themselves. One process-wide state
 * remembers which events, error reports and file removals were already requested, and the probe
 * URL. That state has no lock, so the calls that use it belong on one thread.
 */
#include "kit/net/common_apis.h"

#include "kit/async/spawn.h"
#include "kit/net/w_http_client.h"
#include "kit/net/w_request.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_device_utils.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"
#include "kit/w_map_utils.h"
#include "kit/w_package_utils.h"

#include <QHash>
#include <QSet>

namespace {

using Json = nlohmann::ordered_json;

// What was sent in this process; never persisted.
struct SentState {
    // Both sets hold the keys made by WMapUtils::getHashKey, not the maps themselves.
    QSet<QString> events;
    QSet<QString> errors;
    // True while a removal of the URL was requested and has not failed.
    QHash<QString, bool> gcpFileCache;
    // Unset until the URL is first asked for or set.
    std::optional<QString> probeUrl;
};

SentState& sent()
{
    static SentState state;
    return state;
}

// Null becomes an empty map so that callers can look up keys without a null check; any other value
// must already be a map.
Json mapOrEmpty(const Json& data)
{
    if (data.is_null())
        return Json::object();
    WJson::requireObject(data);
    return data;
}

Json deviceJson()
{
    const auto& device = WDeviceUtils::deviceData();
    return device ? device->toJson() : Json(nullptr);
}

// The parameters are taken by value because a coroutine can outlive its caller's arguments once it
// suspends.
QCoro::Task<Json> post(QString path, Json body)
{
    WRequestArgs args;
    args.method = QStringLiteral("post");
    args.data = std::move(body);
    co_return co_await request(std::move(path), std::move(args));
}

} // namespace

Json CommonApis::configQuery()
{
    Json query = Json::object();
    // Without device data both keys are missing from the query, rather than sent empty.
    if (const auto& device = WDeviceUtils::deviceData()) {
        query["device_code"] = device->deviceCode.toStdString();
        query["region"] = device->country.toStdString();
    }
    query["platform"] = "mac";
    query["os"] = WDeviceUtils::osVersion();
    if (const WUserProvider* provider = WUserProvider::find(); provider && provider->user() && provider->user()->role)
        query["role"] = provider->user()->role->toStdString();
    return query;
}

QCoro::Task<Json> CommonApis::getConfig()
{
    WRequestArgs args;
    args.query = configQuery();
    const Json data = co_await request(QStringLiteral("/config"), std::move(args));
    co_return mapOrEmpty(data);
}

QCoro::Task<void> CommonApis::track(Json event)
{
    const QString key = WMapUtils::getHashKey(event);
    if (sent().events.contains(key))
        co_return;
    // Marked before sending, so an event raised twice back to back goes out once, and a failed
    // one is not sent again.
    sent().events.insert(key);
    try {
        // `event` is copied into the call, not moved, because the handler below still prints it.
        co_await post(QStringLiteral("/track"), event);
    } catch (...) {
        WLogger::dev(QStringLiteral("track: ") + describeError(std::current_exception()) + QStringLiteral(", data: ")
            + WJson::textForm(event));
    }
}

// Unlike track, this keeps no record of what was sent, so each call posts again, and a failure is
// logged as a warning.
QCoro::Task<void> CommonApis::trackFb(Json attribution)
{
    try {
        co_await post(QStringLiteral("/fb_attribution"), attribution);
    } catch (...) {
        WLogger::instance().warning(QStringLiteral("trackFb: ") + WJson::textForm(attribution)
            + QStringLiteral(", error: ") + describeError(std::current_exception()));
    }
}

QCoro::Task<void> CommonApis::log(Json entry)
{
    try {
        co_await post(QStringLiteral("/app_log"), entry);
    } catch (...) {
        WLogger::dev(QStringLiteral("log: ") + describeError(std::current_exception()) + QStringLiteral(", data: ")
            + WJson::textForm(entry));
    }
}

QCoro::Task<void> CommonApis::reportDevice()
{
    const Json device = deviceJson();
    const auto& info = WPackageUtils::packageInfo();
    Json entry = Json::object();
    // A missing device is sent as {} here, whereas reportError sends null.
    entry["device"] = device.is_null() ? Json::object() : device;
    entry["version"] = info ? Json(info->version.toStdString()) : Json(nullptr);
    // log catches its own sending errors, so none reach the caller from here.
    co_await log(std::move(entry));
}

QCoro::Task<void> CommonApis::reportError(Json report)
{
    const QString key = WMapUtils::getHashKey(report);
    if (sent().errors.contains(key))
        co_return;
    // Marked before the first suspension, so the same report raised while this one is under way is
    // dropped. The mark stays after a failure, so a failed report is not repeated.
    sent().errors.insert(key);
    try {
        // The nested braces make a map with one key, not a list.
        Json body { { "device", deviceJson() } };
        // The report's entries are written after the device, so a "device" key of its own replaces
        // the one above. A report that is not a map adds nothing, and only the device is sent.
        if (report.is_object()) {
            for (const auto& item : report.items())
                body[item.key()] = item.value();
        }
        co_await post(QStringLiteral("/client_error"), std::move(body));
    } catch (...) {
        WLogger::dev(QStringLiteral("reportError: ") + describeError(std::current_exception())
            + QStringLiteral(", data: ") + WJson::textForm(report));
    }
}

QCoro::Task<void> CommonApis::deleteGcpFile(QString url)
{
    // An unknown URL and one whose removal failed both read as false, so either goes on to send.
    if (sent().gcpFileCache.value(url, false))
        co_return;
    // Set before the request, so a second call for the same URL returns at once while the first is
    // still waiting.
    sent().gcpFileCache.insert(url, true);
    WRequestArgs args;
    args.method = QStringLiteral("delete");
    args.data = Json { { "url", url.toStdString() } };
    try {
        co_await request(QStringLiteral("/gcp_file"), std::move(args));
    } catch (...) {
        // Sent again by the next call for this URL.
        sent().gcpFileCache.insert(url, false);
    }
}

QCoro::Task<Json> CommonApis::getYoutube(Json query)
{
    WRequestArgs args;
    args.query = std::move(query);
    const Json data = co_await request(QStringLiteral("/youtube"), std::move(args));
    co_return mapOrEmpty(data);
}

QCoro::Task<QByteArray> CommonApis::get(QString url)
{
    WRequestArgs args;
    // This is no coroutine itself: it hands back requestRaw's task, so errors reach whoever awaits
    // it.
    args.maxRetry = 2;
    return requestRaw(std::move(url), std::move(args));
}

QCoro::Task<bool> CommonApis::isNetworkAvailable()
{
    WRequestOptions options;
    options.sendTimeoutMs = 8000;
    options.receiveTimeoutMs = 8000;
    try {
        // The reply is not looked at: completing without an exception means available, and any
        // exception, a timeout included, means not.
        co_await WHttpClient::send(QUrl(networkProbeUrl()), "GET", {}, options);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QString CommonApis::networkProbeUrl()
{
    if (sent().probeUrl)
        return *sent().probeUrl;
    const QString configured = WDeploymentSettings::load().text("network_probe_url");
    // The choice is stored, so a later change of the deployment setting has no effect in this
    // process until the state is reset.
    sent().probeUrl = configured.isEmpty() ? QStringLiteral("https://www.example.com/") : configured;
    return *sent().probeUrl;
}

void CommonApis::setNetworkProbeUrl(QString url)
{
    // Takes precedence over the deployment setting, which networkProbeUrl reads only while no URL
    // is stored.
    sent().probeUrl = std::move(url);
}

void CommonApis::resetForTests()
{
    // This also drops the stored probe URL, including one set by hand, so the next probe reads the
    // setting again.
    sent() = SentState {};
}
