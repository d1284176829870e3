#pragma once

#include "platform/speech/w_speech_recognition.h"

#include <memory>

// The dictation service of the host, over "w_dictation_method" (methods "initialise",
// "hasPermission", "locales", "listen", "stop") and "w_dictation_event" (maps {"type", "data"} of
// type "status", "result" or "error").
class WSpeechRecognitionChannel final : public WSpeechRecognition {
public:
    static constexpr const char* kMethodChannel = "w_dictation_method";
    static constexpr const char* kEventChannel = "w_dictation_event";

    explicit WSpeechRecognitionChannel(engine::BinaryMessenger* messenger);
    ~WSpeechRecognitionChannel() override;

    QCoro::Task<bool> initialize(StatusFn onStatus, ErrorFn onError) override;
    QCoro::Task<bool> hasPermission() override;
    bool isListening() const override;
    QCoro::Task<void> listen(ResultFn onResult, WSpeechListenOptions options) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<QList<WSpeechLocaleName>> locales() override;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
