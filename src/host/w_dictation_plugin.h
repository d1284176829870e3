#pragma once

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "host/w_audio_input_spec.h"

#include <QObject>
#include <QString>

#include <optional>

class WAudioCapture;
class WRecorderClock;
class WOfflineSpeechEngine;
struct WSpeechResult;

// Dictation on the offline recogniser, behind "w_dictation_method" ("initialise", "hasPermission",
// "locales", "listen", "stop") and "w_dictation_event" (maps {"type": "status" | "result" |
// "error", "data"}). It listens through the recorder's input kinds, chosen by
// OSTREL_DICTATION_INPUT (default: the recorder's own, OSTREL_RECORDER_INPUT); a run ends after
// "pauseFor" ms of audio without speech, at the end of the input, or on "stop", with a final
// result and the statuses "notListening" and "done". Nothing here asks for permission.
class WDictationPlugin final : public QObject, public engine::StreamHandler {
    Q_OBJECT
public:
    static constexpr const char* kMethodChannel = "w_dictation_method";
    static constexpr const char* kEventChannel = "w_dictation_event";
    static constexpr const char* kNoRecogniser = "recognizerNotAvailable";

    struct Options {
        WRecorderClock* clock = nullptr; // null: the system clock
        WAudioInputSpec input;
        static Options fromEnvironment();
    };

    static WDictationPlugin* registerWith(engine::BinaryMessenger& messenger);

    WDictationPlugin(engine::BinaryMessenger& messenger, Options options, QObject* parent = nullptr);
    ~WDictationPlugin() override;

    std::optional<engine::StreamError> onListen(const QCborValue& arguments, const engine::EventSink& sink) override;
    std::optional<engine::StreamError> onCancel(const QCborValue& arguments) override;

private:
    void handleMethodCall(const engine::MethodCall& call, const engine::MethodResult& reply);
    void listen(const QCborMap& args, const engine::MethodResult& reply);
    void end();
    void onResult(quint64 session, const WSpeechResult& result);
    void onFinished(quint64 session);
    void sendEvent(const QString& type, const QCborValue& data);
    void sendStatus(const QString& status);

    engine::BinaryMessenger& m_messenger;
    WRecorderClock& m_clock;
    Options m_options;
    WOfflineSpeechEngine* m_engine;
    WAudioCapture* m_capture = nullptr;
    std::optional<engine::EventSink> m_sink;
    QString m_locale = QStringLiteral("en-US");
    bool m_ready = false;
    quint64 m_session = 0;
    bool m_listening = false;
    bool m_ending = false;
    double m_pauseForSeconds = 5;
    QString m_committed; // the finished utterances of the run
    QString m_words; // what the run has recognised so far
};
