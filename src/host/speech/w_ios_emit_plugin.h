#pragma once

#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QObject>
#include <QString>

#include <optional>

class WOfflineSpeechEngine;
struct WSpeechResult;

// The device recogniser behind "ios_emit_method" / "ios_emit", on the offline engine. Replies to
// "isOk" are JSON texts {"type","data","message"}; "init", "transcribe" and "dispose" are answered
// at once. Results go out as "transcribe_data" events: while speech goes on the words so far
// (times 0, no confidence), at its end the utterance with each word's start (seconds since
// "init"), duration and confidence.
class WIosEmitPlugin final : public QObject, public engine::StreamHandler {
    Q_OBJECT
public:
    static constexpr const char* kMethodChannel = "ios_emit_method";
    static constexpr const char* kEventChannel = "ios_emit";

    static WIosEmitPlugin* registerWith(engine::BinaryMessenger& messenger);

    WIosEmitPlugin(engine::BinaryMessenger& messenger, QObject* parent = nullptr);
    ~WIosEmitPlugin() override;

    std::optional<engine::StreamError> onListen(const QCborValue& arguments, const engine::EventSink& sink) override;
    std::optional<engine::StreamError> onCancel(const QCborValue& arguments) override;

private:
    void handleMethodCall(const engine::MethodCall& call, const engine::MethodResult& reply);
    void sendEvent(const QString& type, const QCborValue& data, const QString& message = {});
    void onResult(quint64 session, const WSpeechResult& result);

    engine::BinaryMessenger& m_messenger;
    WOfflineSpeechEngine* m_engine;
    std::optional<engine::EventSink> m_sink;
    quint64 m_session = 0;
    bool m_running = false;
    QString m_key;
};
