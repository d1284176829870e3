#pragma once

#include "recording/session/live_transcript.h"
#include "recording/session/live_transcription.h"
#include "recording/session/pcm_backup_file.h"
#include "recording/session/w_recorder_state.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class WRecorder;
class WRecorderSubscription;

// The one recording of the application: drives the native recorder, routes its PCM to the backup
// file and to its live transcription, and keeps the recorder's state, duration and level ring for
// the views; the live transcript is a part of its own.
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

    explicit RecordProvider(QObject* parent = nullptr);
    ~RecordProvider() override;

    // The holder above the navigator, or nullptr.
    static RecordProvider* find();

    const QString& state() const { return m_state; }
    double duration() const { return m_duration; }
    const std::optional<QString>& id() const { return m_id; }
    WRecorder* recorder() const { return m_recorder.get(); }
    const QList<WRecorderAmplitude>& amplitudes() const { return m_amplitudes; }
    const TranscribeFlags& transcribeFlags() const { return m_transcribeFlags; }
    // The live-transcription connection with its PCM queue. It cannot be reached when its last
    // start failed and no connection is open; that clears when a connection opens and by the next
    // recording.
    const LiveTranscription& liveTranscription() const { return *m_transcription; }
    // The live transcript with its translation; emptied by each start and by clear.
    LiveTranscript& liveTranscript() { return *m_transcript; }
    const LiveTranscript& liveTranscript() const { return *m_transcript; }
    bool hasBackupSink() const { return m_backup.isOpen(); }
    bool hasTranscribeSink() const { return m_transcription->hasSink(); }

    bool isStop() const { return m_state == QLatin1String("stop"); }
    bool isRecording() const { return !isStop(); }
    bool isRecord() const { return m_state == QLatin1String("record"); }
    bool isPaused() const { return m_state == QLatin1String("pause"); }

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

    // The longest recording in seconds.
    static qint64 maxDurationInSec();

signals:
    void changed();
    // Only when the state changes.
    void recorderStateChanged(const QString& state);
    void interrupted(const QVariantMap& data);
    // Each state event of the recording, with the provider's ring already extended.
    void recorderInfo(const WRecorderState& info);
    // At the first stop of a live recording whose live transcript misses audio, before the state
    // changes: the recording's source goes to the server transcription job instead.
    void liveTranscriptIncomplete();

private:
    void onState(const WRecorderState& event);
    void detachSubscriptions();
    QCoro::Task<void> reportFinish(nlohmann::ordered_json data);

    QString m_state = QStringLiteral("stop");
    double m_duration = 0;
    std::optional<QString> m_id;
    std::shared_ptr<WRecorder> m_recorder;
    QList<WRecorderAmplitude> m_amplitudes;
    TranscribeFlags m_transcribeFlags;
    // Owned as a child.
    LiveTranscript* m_transcript;
    // Owned as a child.
    LiveTranscription* m_transcription;
    PcmBackupFile m_backup;
    std::vector<std::unique_ptr<WRecorderSubscription>> m_subscriptions;
};
