#pragma once

#include "data/models/audio_transcript.h"
#include "recording/session/live_translation.h"

#include <QList>
#include <QObject>
#include <QString>

// A recording's live transcript: the recogniser's results merged into segments, their live
// translation, and the end of the list once a recogniser closes. Every change of the list is
// announced with `changed`.
class LiveTranscript : public QObject {
    Q_OBJECT
public:
    explicit LiveTranscript(QObject* parent = nullptr);

    const QList<AudioTranscript>& transcripts() const { return m_transcripts; }
    // The translation of the segments, from the recording's language into its target.
    LiveTranslation& translation() { return *m_translation; }
    const LiveTranslation& translation() const { return *m_translation; }

    // Empties the list without announcing it.
    void clear() { m_transcripts = {}; }
    // Announces the list as it is.
    void announce() { emit changed(m_transcripts); }
    // One recogniser result of a connection that started `offsetInMs` into the recording.
    void merge(const AudioTranscript& segment, qint64 offsetInMs);
    // After the recogniser closed: drops a last segment it left pending.
    void fix();
    // New translation settings during a recording: when translation is on, the request in flight
    // is dropped and every segment but the last is translated (again) into `to`.
    void updateTranslate(bool translatable, QString to);

signals:
    void changed(const QList<AudioTranscript>& transcripts);

private:
    QList<AudioTranscript> m_transcripts;
    // Owned as a child.
    LiveTranslation* m_translation;
};
