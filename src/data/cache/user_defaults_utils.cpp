/*
 * Asks the host platform for a stored text over a method channel and turns the callback's answer
 * into an awaitable result. An absent messenger, an unanswered method and a null value all give
 * none, while a platform error or a value of another type throws.
 */
#include "data/cache/user_defaults_utils.h"

#include "engine/method_channel.h"
#include "kit/async/completer.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_exception.h"

#include <QCborMap>

#include <stdexcept>

UserDefaultsUtils& UserDefaultsUtils::instance()
{
    static UserDefaultsUtils utils;
    return utils;
}

// The arguments are taken by value because the coroutine's frame must own them across the await.
QCoro::Task<std::optional<QString>> UserDefaultsUtils::get(QString group, QString key)
{
    if (!m_messenger)
        co_return std::nullopt;
    const engine::MethodChannel channel(m_messenger, QStringLiteral("w_user_defaults_utils"));
    Completer<engine::MethodResponse> answered;
    QCborMap arguments;
    arguments.insert(QStringLiteral("group"), group);
    arguments.insert(QStringLiteral("key"), key);
    // The callback completes its own copy of the completer, which resumes the await below.
    channel.invokeMethod(QStringLiteral("get"), arguments,
        [answered](const engine::MethodResponse& response) mutable { answered.complete(response); });
    auto waiting = answered.future();
    const engine::MethodResponse response = co_await waiting;
    switch (response.kind) {
    case engine::MethodResponse::Kind::NotImplemented:
        co_return std::nullopt;
    case engine::MethodResponse::Kind::Error:
        throw WException(QStringLiteral("error"), QStringLiteral("failed to get user defaults: ") + response.message);
    case engine::MethodResponse::Kind::Success:
        break;
    }
    // An empty text is still a text and is returned as such; only null or undefined means none.
    if (response.result.isString())
        co_return response.result.toString();
    if (response.result.isNull() || response.result.isUndefined())
        co_return std::nullopt;
    throw std::logic_error("user defaults answered with a value that is not a text");
}

QCoro::Task<std::optional<QString>> UserDefaultsUtils::getWithDefaultGroup()
{
    return get(defaultGroup(), QStringLiteral("wShareKey"));
}

QString UserDefaultsUtils::defaultGroup()
{
    return WDeploymentSettings::load().text("share_app_group");
}
