#pragma once

#include "data/models/audio_transcript.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <deque>
#include <functional>
#include <memory>

class LiveTranscriber;
class WPcmSink;

// The live-transcription connection of a recording: opens one connection at a time, feeds it the
// recording's PCM and holds that PCM in a queue while no connection is open. Results, ends and
// failed starts go back to the recording with signals; it decides whether to start again.
class LiveTranscription : public QObject {
    Q_OBJECT
public:
    // What a connection is opened with; fixed for one recording.
    struct Settings {
        QString languageCode;
        bool showSpeakerLabel = false;
        bool useDeviceTranscribe = false;
    };

    // PCM held while live transcription has no connection: 60 s of 16-bit mono at 48000 Hz.
    static constexpr qint64 kPcmQueueCapBytes = 60LL * 48000 * 2;

    explicit LiveTranscription(QObject* parent = nullptr);
    ~LiveTranscription() override;

    // Where connections come from; null restores the recognisers' dispatcher.
    static void setTranscriber(std::shared_ptr<LiveTranscriber> transcriber);
    static std::shared_ptr<LiveTranscriber> transcriber();

    bool hasSink() const { return m_sink != nullptr; }
    // Whether its last start failed and no connection is open since.
    bool isUnavailable() const { return m_unavailable; }
    // Whether audio went from the full queue unheard.
    bool droppedAudio() const { return m_dropped; }
    qsizetype queueCount() const { return qsizetype(m_queue.size()); }
    qint64 queueBytes() const { return m_queueBytes; }
    // The queued chunks, oldest first (shared with the recorder's chunks, never copied).
    QList<QByteArray> queue() const { return QList<QByteArray>(m_queue.begin(), m_queue.end()); }

    // A new recording: empty queue, nothing dropped, not unavailable.
    void reset(Settings settings);
    void clearQueue();
    // One chunk of the recording: to the open connection after what was queued, else queued.
    void add(const QByteArray& chunk);
    // Opens a connection for audio from `offsetInMs` into the recording, after closing the open one.
    // A start while another is starting does nothing.
    QCoro::Task<void> start(qint64 offsetInMs, int retry = 0);
    // Closes the open connection; what it reports afterwards is ignored.
    QCoro::Task<void> stop();

signals:
    // One recogniser result of a connection that started `offsetInMs` into the recording.
    void transcript(const AudioTranscript& segment, qint64 offsetInMs);
    // The open connection ended by itself (done or failed).
    void ended();
    // A start failed and the network is up; the recording starts again with `retry` when it still
    // records. Not sent after the last retry.
    void retryWanted(qint64 offsetInMs, int retry);
    void unavailableChanged();

private:
    void setUnavailable(bool unavailable);

    Settings m_settings;
    std::shared_ptr<WPcmSink> m_sink;
    std::function<QCoro::Task<void>()> m_stopFn;
    std::deque<QByteArray> m_queue;
    qint64 m_queueBytes = 0;
    bool m_dropped = false;
    bool m_unavailable = false;
    bool m_isStarting = false;
    bool m_isStopping = false;
    // Bumped by every stop: ends of older connections were caused here.
    quint64 m_generation = 0;
};
