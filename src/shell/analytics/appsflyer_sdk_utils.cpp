/*
 * Builds the account parameters sent with the sign-up and login events, and completes each logged
 * event at once.
 */
#include "shell/analytics/appsflyer_sdk_utils.h"

#include "kit/store/w_storage_utils.h"
#include "kit/w_device_utils.h"

std::shared_ptr<AppsflyerSdkUtils> AppsflyerSdkUtils::instance()
{
    static const std::shared_ptr<AppsflyerSdkUtils> utils(new AppsflyerSdkUtils());
    return utils;
}

ITracker::Json AppsflyerSdkUtils::accountParameters()
{
    // Storage that isn't ready and a missing login id both give an empty uid; an unknown device
    // code becomes null instead.
    const QString loginId = WStorageUtils::isReady()
        ? WStorageUtils::getString(QStringLiteral("login_id")).value_or(QString())
        : QString();
    const auto& device = WDeviceUtils::deviceData();
    return Json { { "uid", loginId.toStdString() },
        { "device_code", device ? Json(device->deviceCode.toStdString()) : Json(nullptr) } };
}

QCoro::Task<void> AppsflyerSdkUtils::logEvent(QString, Json, std::optional<double>)
{
    co_return;
}
