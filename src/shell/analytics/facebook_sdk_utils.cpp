/*
 * Provides one shared Facebook tracker whose event logging fails with an "unavailable" exception.
 */
#include "shell/analytics/facebook_sdk_utils.h"

#include "kit/w_exception.h"

std::shared_ptr<FacebookSdkUtils> FacebookSdkUtils::instance()
{
    static const std::shared_ptr<FacebookSdkUtils> utils(new FacebookSdkUtils());
    return utils;
}

QCoro::Task<void> FacebookSdkUtils::logEvent(QString, Json, std::optional<double>)
{
    throw WException(QStringLiteral("unavailable"), QStringLiteral("no Facebook App Events client on this platform"));
    // Never reached, but it makes the function a coroutine, so the exception surfaces when the
    // task is awaited, not at the call.
    co_return;
}
