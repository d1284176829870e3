#pragma once

#include "data/models/audio_transcript.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"
#include "kit/net/w_cancel_token.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <qcorotask.h>

#include <optional>

class RecordProvider;
struct WRecorderState;

// A recording's source from Start to the stored source: creates and selects the source, starts the
// recorder with the source's settings, stores the live transcript while it runs and, at the stop,
// keeps or deletes the recording and lets the recorder go. It lives under the recording it follows
// and stops listening at the recording's stop.
class RecordedSourceSession : public QObject {
    Q_OBJECT
public:
    // Creates the source under the notebook, selects it and starts the recording; none when the
    // recorder did not start.
    static QCoro::Task<std::optional<SourceModel>> start(
        NotebookModel notebook, SourceModel source, WCancelTokenPtr cancelToken, bool useDeviceTranscribe);
    // The session listening to `record`, or nullptr.
    static RecordedSourceSession* of(const RecordProvider* record);
    // Ends the sessions under `record` without finishing their recordings.
    static void dropAll(RecordProvider* record);

    bool isListening() const { return static_cast<bool>(m_transcripts); }

private:
    explicit RecordedSourceSession(RecordProvider* record);
    void listen();
    void unlisten();
    // Stores the live transcript of the selected source, at most once per window.
    void onTranscripts(const QList<AudioTranscript>& segments);
    // The live transcript missed audio: the source goes to the server transcription job instead.
    void onLiveTranscriptIncomplete();
    // A state event of the recording; "stop" finishes or deletes the recording.
    void onRecorderInfo(const WRecorderState& event);

    RecordProvider* m_record;
    QMetaObject::Connection m_transcripts;
    QMetaObject::Connection m_states;
    QMetaObject::Connection m_incomplete;
};
