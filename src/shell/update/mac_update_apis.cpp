/*
 * Asks the product server whether there is a newer macOS build. check() takes its parameters from
 * query(), sends them with the shared request function and turns an object answer into a
 * MacUpdateInfo. Without a usable build number it ends before any request is made.
 */
#include "shell/update/mac_update_apis.h"

#include "kit/net/w_request.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_device_utils.h"
#include "kit/w_package_utils.h"

#include <QRegularExpression>

namespace {

// Accepts digits only, with blanks around them: " 42 " gives 42, while "42.1", "-3" and an empty
// text give none. The pattern is needed because toLongLong alone would take a sign; `ok` then
// catches digits too large for 64 bits.
std::optional<qint64> macUpdateWholeBuild(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!whole.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 build = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(build) : std::nullopt;
}

} // namespace

MacUpdateApis& MacUpdateApis::instance()
{
    static MacUpdateApis apis;
    return apis;
}

std::optional<nlohmann::ordered_json> MacUpdateApis::query()
{
    using Json = nlohmann::ordered_json;
    const std::optional<WPackageInfo>& package = WPackageUtils::packageInfo();
    // Missing package info is passed on as empty text, which is not a whole number, so it ends in
    // the same none as a malformed build.
    const std::optional<qint64> build = macUpdateWholeBuild(package ? package->buildNumber : QString());
    if (!build)
        return std::nullopt;
    Json query = Json::object();
    query["build"] = *build;
    if (package && !package->version.isEmpty())
        query["version"] = package->version.toStdString();
    const QString bundleId = WDeploymentSettings::load().text("bundle_id");
    if (!bundleId.isEmpty())
        query["bundle_id"] = bundleId.toStdString();
    query["platform"] = "macos";
    if (const auto& device = WDeviceUtils::deviceData(); device && !device->deviceCode.isEmpty())
        query["device_code"] = device->deviceCode.toStdString();
    query["channel"] = "stable";
    query["lang"] = WRequestDetail::languageTag().toStdString();
    return query;
}

QCoro::Task<std::optional<MacUpdateInfo>> MacUpdateApis::check()
{
    std::optional<nlohmann::ordered_json> parameters = query();
    if (!parameters)
        co_return std::nullopt;
    WRequestArgs args;
    args.query = std::move(*parameters);
    QCoro::Task<nlohmann::ordered_json> asking = request(QStringLiteral("/zub_mac_update"), std::move(args));
    const nlohmann::ordered_json data = co_await asking;
    // An answer such as null or a list is treated as no update information and is not handed to
    // fromJson.
    if (!data.is_object())
        co_return std::nullopt;
    co_return MacUpdateInfo::fromJson(data);
}
