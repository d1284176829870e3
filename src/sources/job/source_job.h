#pragma once

#include "data/cache/cache_utils.h"
#include "data/models/source_model.h"
#include "sources/job/source_job_item.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

struct AwsTranscribeOutputModel;
class WTimer;

// Turns the audio of a source into a transcript on the product's server: compresses and uploads
// the local audio, posts a transcription job ("/zub_transcribe"), polls it on a rising schedule
// and stores the result through the source store, then announces "FinishTranscribe". Sources are
// read and written only through the mounted `SourceProvider`, always its newest copy after a wait.
class SourceJob {
public:
    static SourceJob& instance();

    // One pass through the throttle ("source_job_" + key, "queue_delay"); returns at once.
    QCoro::Task<void> process(SourceJobItem item);
    // One pass now, awaited; with `autoRefresh` then 600 ms later the auto-refresh timer.
    QCoro::Task<void> processImmediately(SourceJobItem item, bool autoRefresh = false);
    // Starts the key's auto-refresh timer, replacing one it already has; returns at once.
    QCoro::Task<void> processAndAutoRefresh(SourceJobItem item);
    // Cancels a server job still loading, and its timer. Failures are swallowed.
    QCoro::Task<void> deleteItem(SourceJobItem item);
    // Fetches the stored transcript of a synced audio2 or youtube2 source that has none here.
    QCoro::Task<void> fetchAudioTranscript(SourceModel source);
    // Fetches the stored text of a text2, pdf2 or web source that has none here.
    QCoro::Task<void> fetchTextContent(SourceModel source);

    // One pass: true when the job needs no further pass, false when it should be tried again.
    QCoro::Task<bool> runPass(SourceJobItem item);

    bool hasTimer(const QString& sourceKey) const { return m_timers.contains(sourceKey); }
    // Whether the source's last upload failed (the server out of reach, say): its audio waits
    // for a pass that gets it through.
    bool uploadWaiting(const QString& sourceKey) const { return m_uploadWaiting.contains(sourceKey); }
    int timerCount() const { return int(m_timers.size()); }
    void cancelTimer(const QString& sourceKey);
    // How many scheduled runs the key's timer has made so far (0 without a timer).
    int timerRuns(const QString& sourceKey) const;

    // Tests: drops timers, caches and guards.
    void resetForTests();

private:
    struct RefreshTimer;

    SourceJob();
    ~SourceJob();

    // A pass nobody awaits: its failure is logged here and read as "try again".
    QCoro::Task<bool> guardedPass(SourceJobItem item, QString tag);
    void throttledPass(const SourceJobItem& item, std::function<void(bool)> onEnd);
    QCoro::Task<bool> requestPhase(SourceModel source, SourceJobItem item);
    QCoro::Task<bool> pollPhase(SourceModel source, SourceJobItem item);
    QCoro::Task<bool> storeFinished(SourceJobItem item, QString stat, std::optional<QString> errorMessage,
        std::optional<AwsTranscribeOutputModel> result);

    QCoro::Task<bool> compressAudio(SourceModel source);
    QCoro::Task<bool> runCompression(SourceModel source);
    QCoro::Task<QString> uploadAudio(SourceModel source);
    QCoro::Task<QString> runUpload(SourceModel source);
    QCoro::Task<void> checkAudio(QString audioPath, QString compressedPath, SourceModel source);
    QCoro::Task<std::optional<AwsTranscribeOutputModel>> getTranscribeData(Transcribe transcribe);

    QHash<QString, std::shared_ptr<RefreshTimer>> m_timers; // _sourceIdToTimer
    CacheUtils<QString> m_uploadAudioCache;
    CacheUtils<bool> m_compressAudioCache;
    QSet<QString> m_uploadWaiting;
    QSet<QString> m_fetchGuards;
    QSet<QString> m_textFetchGuards;
    quint64 m_timerSequence = 0;
};
