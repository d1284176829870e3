#pragma once

#include "data/models/audio_transcript.h"
#include "recording/session/live_translation.h"
#include "recording/session/w_recorder_state.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LiveTranscriber;
class QFile;
class WCancelToken;
class WPcmSink;
class WRecorder;
class WRecorderSubscription;

// The one recording of the application: drives the native recorder, routes its PCM to the backup
// file and to live transcription, and keeps the recorder's state, duration, level ring and the
// live transcript for the views.
class RecordProvider : public QObject {
    Q_OBJECT
public:
    struct StartOptions {
        QString id; // notebook id, "_", source id
        QString path; // the audio file the recorder writes
        bool backup = false;
        std::optional<QString> backupPath;
        bool showSpeakerLabel = false;
        bool startTranscribe = false;
        QString from = QStringLiteral("en-US");
        bool translatable = false;
        QString to = QStringLiteral("en-US");
        bool useDeviceTranscribe = false;
    };

    struct TranscribeFlags {
        bool useDeviceTranscribe = false;
        bool showSpeakerLabel = false;
        bool startTranscribe = false;
    };

    // PCM held while live transcription has no connection: 60 s of 16-bit mono at 48000 Hz.
    static constexpr qint64 kPcmQueueCapBytes = 60LL * 48000 * 2;

    explicit RecordProvider(QObject* parent = nullptr);
    ~RecordProvider() override;

    // The holder above the navigator, or nullptr.
    static RecordProvider* find();

    // Where live-transcription connections come from; null restores the recognisers' dispatcher.
    static void setTranscriber(std::shared_ptr<LiveTranscriber> transcriber);
    static std::shared_ptr<LiveTranscriber> transcriber();

    const QString& state() const { return m_state; }
    double duration() const { return m_duration; }
    const std::optional<QString>& id() const { return m_id; }
    WRecorder* recorder() const { return m_recorder.get(); }
    const QList<WRecorderAmplitude>& amplitudes() const { return m_amplitudes; }
    const QList<AudioTranscript>& transcripts() const { return m_transcripts; }
    bool translatable() const { return m_translation->translatable(); }
    const QString& from() const { return m_translation->from(); }
    const QString& to() const { return m_translation->to(); }
    const TranscribeFlags& transcribeFlags() const { return m_transcribeFlags; }
    // Whether live transcription cannot be reached: its last start failed and no connection is
    // open. Cleared when a connection opens and by the next recording.
    bool isLiveTranscribeUnavailable() const { return m_liveTranscribeUnavailable; }
    bool hasBackupSink() const { return m_backupSink != nullptr; }
    bool hasTranscribeSink() const { return m_transcribeSink != nullptr; }
    qsizetype pcmQueueCount() const { return qsizetype(m_pcmQueue.size()); }
    qint64 pcmQueueBytes() const { return m_pcmQueueBytes; }
    // The queued chunks, oldest first (shared with the recorder's chunks, never copied).
    QList<QByteArray> pcmQueue() const { return QList<QByteArray>(m_pcmQueue.begin(), m_pcmQueue.end()); }

    bool isStop() const { return m_state == QLatin1String("stop"); }
    bool isRecording() const { return !isStop(); }
    bool isRecord() const { return m_state == QLatin1String("record"); }
    bool isPaused() const { return m_state == QLatin1String("pause"); }

    void emitTranscripts() { emit transcriptsChanged(m_transcripts); }
    // Whether a translation request is in flight.
    bool isTranslating() const { return m_translation->isTranslating(); }

    // Yields the recorder's start result: false when the microphone is refused. A refusal of the
    // recorder ("noInputs", "path is required") fails with its WException; no recorder is kept.
    QCoro::Task<bool> start(StartOptions options);
    // Without a recording each yields true and does nothing.
    QCoro::Task<bool> pause();
    QCoro::Task<bool> resume(bool isInterrupted = false);
    QCoro::Task<bool> stop();
    // Forgets the recording's bookkeeping without notifying.
    void clear();
    // clear, then ends live transcription and the event subscriptions, and notifies.
    void destroy();
    // The recorder's own duration; 0 without a recording.
    QCoro::Task<double> getDurationInSecond();
    // The microphone permission; when refused with a window shown, offers the system settings
    // and yields false.
    QCoro::Task<bool> checkPermissionAndPromoteSettingIfNeed();

    // New translation settings during a recording: when translation is on, the request in flight
    // is dropped and every segment but the last is translated (again) into `to`.
    void updateTranslate(bool translatable, QString to);

    // The longest recording in seconds.
    static qint64 maxDurationInSec();

signals:
    void changed();
    // Only when the state changes.
    void recorderStateChanged(const QString& state);
    void transcriptsChanged(const QList<AudioTranscript>& transcripts);
    void interrupted(const QVariantMap& data);
    // Each state event of the recording, with the provider's ring already extended.
    void recorderInfo(const WRecorderState& info);
    // At the first stop of a live recording whose live transcript misses audio, before the state
    // changes: the recording's source goes to the server transcription job instead.
    void liveTranscriptIncomplete();

private:
    void onState(const WRecorderState& event);
    void onLivePcm(const QByteArray& chunk);
    void onBackupPcm(const QByteArray& chunk);
    void writeBackup(const QByteArray& chunk);
    void enqueuePcm(const QByteArray& chunk);
    void onFinish(const nlohmann::ordered_json& data);
    void onError(const nlohmann::ordered_json& data);
    void onInterrupt(const nlohmann::ordered_json& data);
    void closeBackup();
    void detachSubscriptions();
    void setLiveTranscribeUnavailable(bool unavailable);
    void restartTranscribeAfterEnd();
    QCoro::Task<void> startTranscribe(qint64 offsetInMs = 0, int retry = 0);
    QCoro::Task<void> stopTranscribe();
    QCoro::Task<void> stopAfterMaxDuration();
    QCoro::Task<void> reportFinish(nlohmann::ordered_json data);
    // One recogniser result of a connection that started `offsetInMs` into the recording.
    void mergeTranscript(const AudioTranscript& segment, qint64 offsetInMs);
    // After the recogniser closed: drops a last segment it left pending.
    void _fixTranscript();

    QString m_state = QStringLiteral("stop");
    double m_duration = 0;
    std::optional<QString> m_id;
    std::shared_ptr<WRecorder> m_recorder;
    QList<WRecorderAmplitude> m_amplitudes;
    QList<AudioTranscript> m_transcripts;
    TranscribeFlags m_transcribeFlags;
    // Owned as a child.
    LiveTranslation* m_translation;
    std::unique_ptr<QFile> m_backupSink;
    std::shared_ptr<WPcmSink> m_transcribeSink;
    std::function<QCoro::Task<void>()> m_stopTranscribeFn;
    std::deque<QByteArray> m_pcmQueue;
    qint64 m_pcmQueueBytes = 0;
    // Audio went from the full queue unheard by live transcription.
    bool m_pcmQueueDropped = false;
    bool m_liveTranscribeUnavailable = false;
    std::vector<std::unique_ptr<WRecorderSubscription>> m_subscriptions;
    bool m_isStartingTranscribe = false;
    bool m_isStoppingTranscribe = false;
    // Bumped by every stop of live transcription: ends of older connections were caused here.
    quint64 m_transcribeGeneration = 0;
};
