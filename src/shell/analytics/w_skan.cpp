/*
 * Sends one conversion update over the "wSkan" host channel and turns the callback reply into an
 * awaitable result. The messenger has to be set before the call. Replies that report a failure
 * become exceptions, and a successful one is parsed into the result model.
 */
#include "shell/analytics/w_skan.h"

#include "engine/method_channel.h"
#include "kit/async/completer.h"
#include "kit/w_exception.h"

#include <QCborMap>

WSkan& WSkan::instance()
{
    static WSkan skan;
    return skan;
}

QCoro::Task<WRecorderMethodChannelResult> WSkan::updateConversionValue()
{
    // Checked before a channel is built; the failure reaches the caller when it awaits the task.
    if (!m_messenger)
        throw WException(QStringLiteral("error"), QStringLiteral("wSkan: no host channels"));
    const engine::MethodChannel channel(m_messenger, QStringLiteral("wSkan"));
    Completer<engine::MethodResponse> answered;
    QCborMap arguments;
    arguments.insert(QStringLiteral("value"), QStringLiteral("install"));
    channel.invokeMethod(QStringLiteral("updateConversionValue"), arguments,
        [answered](const engine::MethodResponse& response) mutable { answered.complete(response); });
    QCoro::Task<engine::MethodResponse> waiting = answered.future();
    const engine::MethodResponse response = co_await waiting;
    switch (response.kind) {
    case engine::MethodResponse::Kind::NotImplemented:
        throw WException(QStringLiteral("notImplemented"), QStringLiteral("wSkan: no plug-in answers"));
    case engine::MethodResponse::Kind::Error:
        throw WException(QStringLiteral("error"), QStringLiteral("wSkan: ") + response.message);
    case engine::MethodResponse::Kind::Success:
        break;
    }
    // The NotImplemented and Error kinds have thrown by now, so neither is parsed as a result.
    co_return WRecorderMethodChannelResult::fromRawJson(response.result.toString());
}
