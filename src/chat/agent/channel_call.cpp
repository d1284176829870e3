/*
 * Turns a callback-style method channel call into a coroutine. The reply completes a Completer,
 * the coroutine resumes, and the reply's kind decides between returning the result and throwing a
 * WException.
 */
#include "chat/agent/channel_call.h"

#include "engine/method_channel.h"
#include "kit/async/completer.h"
#include "kit/w_exception.h"
#include "platform/w_platform_channels.h"

// The names are taken by value, so that they are still there for the error text after the wait.
QCoro::Task<QCborValue> invokeChannelMethod(
    engine::BinaryMessenger* messenger, QString channel, QString method, QCborValue arguments)
{
    const engine::MethodChannel methods(messenger, channel);
    Completer<engine::MethodResponse> answered;
    methods.invokeMethod(method, arguments,
        [answered](const engine::MethodResponse& response) mutable { answered.complete(response); });
    QCoro::Task<engine::MethodResponse> waiting = answered.future();
    const engine::MethodResponse response = co_await std::move(waiting);
    switch (response.kind) {
    case engine::MethodResponse::Kind::NotImplemented:
        throw WException(QStringLiteral("notImplemented"), channel + QStringLiteral(": nothing answers ") + method);
    case engine::MethodResponse::Kind::Error:
        // An empty message would leave the exception without text, so the error code stands in.
        throw WException(QStringLiteral("error"), response.message.isEmpty() ? response.code : response.message);
    case engine::MethodResponse::Kind::Success:
        break;
    }
    co_return response.result;
}

engine::BinaryMessenger* platformMessenger()
{
    return &WPlatformChannels::instance().appSide();
}
