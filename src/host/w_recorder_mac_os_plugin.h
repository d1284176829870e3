#pragma once

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "host/w_audio_input_spec.h"

#include <QCborMap>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class WAudioCapture;
class WFileRecorder;
class WRecorderClock;
class WRecorderTicker;
struct WRecorderMeter;

// The native recorder behind "w_recorder_ios_method" / "w_recorder_ios_event": records the input
// into an AAC file, keeps the recording clock, reports state, level and completion, and streams
// the input as 16-bit 48 kHz mono PCM. Replies are JSON texts {"type","data","message"}; events
// are maps {"type","data"}, always sent on the main thread.
class WRecorderMacOSPlugin final : public QObject, public engine::StreamHandler {
    Q_OBJECT
public:
    static constexpr const char* kMethodChannel = "w_recorder_ios_method";
    static constexpr const char* kEventChannel = "w_recorder_ios_event";
    static constexpr float kDefaultAmplitude = -160.0f;
    static constexpr double kStreamSampleRate = 48000;
    static constexpr int kStreamChannelCount = 1;
    static constexpr int kBus = 0;
    static constexpr double kDefaultStateInterval = 0.21;

    struct Options {
        WRecorderClock* clock = nullptr; // null: the system clock
        WAudioInputSpec input;
        QString encoder = QStringLiteral("ffmpeg");
        int exitWaitMs = 5000; // how long application exit waits for the file to be finished
        static Options fromEnvironment();
    };

    // Creates the one recorder of the process and serves both channels for its whole life.
    static WRecorderMacOSPlugin* registerWith(engine::BinaryMessenger& messenger);

    // Serves both channels until destroyed.
    WRecorderMacOSPlugin(engine::BinaryMessenger& messenger, Options options, QObject* parent = nullptr);
    ~WRecorderMacOSPlugin() override;

    void handleMethodCall(const engine::MethodCall& call, const engine::MethodResult& reply);
    void sendResult(
        const QString& type, const QCborValue& data, const QString& message, const engine::MethodResult& reply) const;
    void sendEvent(const QString& type, const QCborValue& data) const;

    std::optional<engine::StreamError> onListen(const QCborValue& arguments, const engine::EventSink& sink) override;
    std::optional<engine::StreamError> onCancel(const QCborValue& arguments) override;

    // Writes one reply text; "{}" when the value cannot be written as JSON.
    static QString replyText(const QString& type, const QCborValue& data, const QString& message);

    double getDuration() const;
    QCborMap getAmplitude();
    static QCborMap getStorageInfo();
    QCborArray getInputDevices() const;
    // The tap's level: -160 unless the audio engine runs.
    float meterDb() const;
    // Application exit: finishes the file without a state event, waiting for the encoder.
    void stopRecordingBeforeTerminate();

signals:
    // The input ran out (a WAV file or a generator of fixed length).
    void inputEnded();

private:
    void startRecording(const QCborMap& args, const engine::MethodResult& reply);
    void pauseRecording(const engine::MethodResult& reply);
    void resumeRecording(const engine::MethodResult& reply);
    void stopRecording(const engine::MethodResult& reply);

    bool startAudioRecorder(const QString& path, QString* error);
    void startAudioEngine();
    void resumeAudioEngine();
    bool stopAudioEngine();
    bool stopRecorder();
    bool pauseRecorder();
    void startStateTimer();
    void sendStateEvent();
    void deleteFile(const QString& path);
    void releaseRecorder(WFileRecorder* recorder);
    void finishForExit();

    void onChunk(quint64 session, const QByteArray& pcm, float db);
    void onCaptureStopped(quint64 session);
    void onCaptureFailed(quint64 session, const QString& message);
    void onRecorderFinished(WFileRecorder* recorder, bool successfully);

    engine::BinaryMessenger& m_messenger;
    WRecorderClock& m_clock;
    Options m_options;
    std::shared_ptr<WRecorderMeter> m_meter;
    WAudioCapture* m_capture = nullptr;

    std::optional<engine::EventSink> m_eventSink;
    QPointer<WFileRecorder> m_audioRecorder;
    // Recorders still taking audio, by capture session: the current one and those finishing.
    QHash<quint64, QPointer<WFileRecorder>> m_recordings;
    quint64 m_session = 0;
    bool m_audioEngine = false; // an engine exists
    bool m_engineRunning = false; // and is not paused
    bool m_engineEmitsPcm = false; // "emitPcmBuffer" when the engine was built
    float m_maxAmplitude = kDefaultAmplitude;
    bool m_lastStartAudioEngine = true;
    std::optional<double> m_lastPreferredSampleRate;
    bool m_lastEmitPcmBuffer = true;
    QCborValue m_lastStorageInfo { QCborValue::Null };
    std::optional<qint64> m_startTime; // nanoseconds on the recorder clock
    double m_pausedTime = 0;
    bool m_mixWithOthers = false;
    double m_emitStateInterval = kDefaultStateInterval;
    std::unique_ptr<WRecorderTicker> m_timer;
    std::optional<QString> m_selectedInputUid;
};
