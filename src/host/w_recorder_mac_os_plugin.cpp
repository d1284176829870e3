#include "host/w_recorder_mac_os_plugin.h"

#include <QCborArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

namespace {

void log(const QString& line) { qInfo().noquote() << "WRecorderMacOSPlugin: " + line; }

QString argumentsText(const QCborValue& arguments)
{
    return QString::fromUtf8(QJsonDocument(arguments.toMap().toJsonObject()).toJson(QJsonDocument::Compact));
}

} // namespace

WRecorderMacOSPlugin* WRecorderMacOSPlugin::registerWith(engine::BinaryMessenger& messenger)
{
    // Lives as long as the process, like the channels that point at it.
    auto* recorder = new WRecorderMacOSPlugin();
    engine::EventChannel(&messenger, QString::fromLatin1(kEventChannel)).setStreamHandler(recorder);
    engine::MethodChannel(&messenger, QString::fromLatin1(kMethodChannel))
        .setMethodCallHandler([recorder](const engine::MethodCall& call, const engine::MethodResult& reply) {
            recorder->handleMethodCall(call, reply);
        });
    return recorder;
}

void WRecorderMacOSPlugin::handleMethodCall(const engine::MethodCall& call, const engine::MethodResult& reply)
{
    const QCborValue args = call.arguments.isMap() ? call.arguments : QCborValue(QCborMap());
    log(QStringLiteral("method: %1, args: %2").arg(call.method, argumentsText(args)));
    const QString& m = call.method;
    if (m == QLatin1String("ping"))
        return sendResult(QStringLiteral("success"), QStringLiteral("pong"), QStringLiteral("success"), reply);
    if (m == QLatin1String("isRecording"))
        return sendResult(QStringLiteral("success"), false, QStringLiteral("success"), reply);
    if (m == QLatin1String("isPaused") || m == QLatin1String("isStopped"))
        return sendResult(QStringLiteral("success"), !m_hasFileRecorder, QStringLiteral("success"), reply);
    if (m == QLatin1String("getDuration"))
        return sendResult(QStringLiteral("success"), m_duration, QStringLiteral("success"), reply);
    if (m == QLatin1String("stopRecording")) {
        const bool existed = m_hasFileRecorder;
        m_hasFileRecorder = false;
        sendStateEvent();
        return sendResult(QStringLiteral("success"), existed, QStringLiteral("success"), reply);
    }
    sendResult(QStringLiteral("error"), QStringLiteral("methodNotFound"), QStringLiteral("method not found"), reply);
}

QString WRecorderMacOSPlugin::replyText(const QString& type, const QCborValue& data, const QString& message)
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), type);
    object.insert(QStringLiteral("data"), data.isUndefined() ? QJsonValue() : data.toJsonValue());
    object.insert(QStringLiteral("message"), message);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return bytes.isEmpty() ? QStringLiteral("{}") : QString::fromUtf8(bytes);
}

void WRecorderMacOSPlugin::sendResult(const QString& type, const QCborValue& data, const QString& message,
                                      const engine::MethodResult& reply) const
{
    reply.success(replyText(type, data, message));
}

void WRecorderMacOSPlugin::sendEvent(const QString& type, const QCborValue& data) const
{
    if (!m_eventSink) {
        log(QStringLiteral("eventSink is nil"));
        return;
    }
    QCborMap event;
    event.insert(QStringLiteral("type"), type);
    event.insert(QStringLiteral("data"), data);
    m_eventSink->success(event);
}

void WRecorderMacOSPlugin::sendStateEvent() const
{
    QCborMap amplitude;
    amplitude.insert(QStringLiteral("current"), -160.0);
    amplitude.insert(QStringLiteral("max"), -160.0);
    QCborMap state;
    state.insert(QStringLiteral("state"), QStringLiteral("stop"));
    state.insert(QStringLiteral("duration"), m_duration);
    state.insert(QStringLiteral("amplitude"), amplitude);
    sendEvent(QStringLiteral("state"), state);
}

std::optional<engine::StreamError> WRecorderMacOSPlugin::onListen(const QCborValue&, const engine::EventSink& sink)
{
    m_eventSink = sink;
    return std::nullopt;
}

std::optional<engine::StreamError> WRecorderMacOSPlugin::onCancel(const QCborValue&)
{
    m_eventSink.reset();
    return std::nullopt;
}
