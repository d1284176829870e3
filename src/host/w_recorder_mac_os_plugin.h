#pragma once

#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QCborMap>
#include <QString>

#include <optional>

// The native recorder behind "w_recorder_ios_method" / "w_recorder_ios_event".
// Replies are JSON texts {"type","data","message"}; events are maps {"type","data"}.
class WRecorderMacOSPlugin final : public engine::StreamHandler {
public:
    static constexpr const char* kMethodChannel = "w_recorder_ios_method";
    static constexpr const char* kEventChannel = "w_recorder_ios_event";

    // Creates the one recorder and serves both channels for the life of the process.
    static WRecorderMacOSPlugin* registerWith(engine::BinaryMessenger& messenger);

    void handleMethodCall(const engine::MethodCall& call, const engine::MethodResult& reply);
    void sendResult(const QString& type, const QCborValue& data, const QString& message,
                    const engine::MethodResult& reply) const;
    void sendEvent(const QString& type, const QCborValue& data) const;

    std::optional<engine::StreamError> onListen(const QCborValue& arguments, const engine::EventSink& sink) override;
    std::optional<engine::StreamError> onCancel(const QCborValue& arguments) override;

    // Writes one reply text; "{}" when the value cannot be written as JSON.
    static QString replyText(const QString& type, const QCborValue& data, const QString& message);

private:
    WRecorderMacOSPlugin() = default;
    void sendStateEvent() const;

    std::optional<engine::EventSink> m_eventSink;
    bool m_hasFileRecorder = false;
    double m_duration = 0;
};
