#pragma once

#include "data/models/audio_transcript.h"
#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <QMarginsF>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>

class IAudioPlayer;
class PlayerWrapper;
class QLabel;
class QScrollArea;
class RealtimeTranscript;
struct RealtimeTranscriptJob;
class TSwitch;

// The speakers of an audio source in a wrapping row under a header; each name but the last is
// followed by ",", and a tap hands back (name, index, list).
class SourceSpeakers : public QWidget {
    Q_OBJECT
public:
    using OnTap = std::function<void(const QString& name, int index, const QStringList& names)>;
    SourceSpeakers(QWidget* header, QStringList names, OnTap onTap, QWidget* parent = nullptr);
    // The texts as shown, in order.
    QStringList shownNames() const;
    QList<QLabel*> nameLabels() const { return m_labels; }

private:
    QList<QLabel*> m_labels;
};

// The full view of an audio source: the player bar above one scrolling page with the notebook's
// snippet and hashtags, the speakers, the "Transcript" heading and the segments. A segment plays
// from its start; its speaker label renames that one segment's speaker; the switch hides or shows
// the labels; an empty transcript still transcribing offers a refresh that runs one job pass.
class AudioContent : public QWidget {
    Q_OBJECT
public:
    using OnTapSpeakers = SourceSpeakers::OnTap;

    AudioContent(SourceModel source, NotebookModel notebook, QMarginsF padding = {}, OnTapSpeakers onTapSpeakers = {},
        QWidget* parent = nullptr);
    ~AudioContent() override;

    // What the transcript's empty state says of the source's server transcription.
    static RealtimeTranscriptJob jobOf(const SourceModel& source);

    IAudioPlayer* player() const { return m_player.get(); }
    qint64 positionMs() const { return m_positionMs; }
    bool isPlaying() const { return m_playing; }
    PlayerWrapper* playerWrapper() const { return m_playerWrapper; }
    RealtimeTranscript* transcript() const { return m_transcript; }
    // None while the transcript is empty.
    QWidget* header() const { return m_header; }
    SourceSpeakers* speakersView() const { return m_speakers; }
    TSwitch* speakerSwitch() const { return m_switch; }
    QScrollArea* page() const { return m_page; }

    void handleTapTranscriptItem(const AudioTranscript& segment);
    QCoro::Task<void> handleTapSpeaker(AudioTranscript segment, int index);
    void handleToggleHideSpeaker();
    QCoro::Task<void> handleRefreshTranscribe();

private:
    QWidget* buildHeader();
    void refreshPositions();

    SourceModel m_source;
    NotebookModel m_notebook;
    QMarginsF m_padding;
    OnTapSpeakers m_onTapSpeakers;
    std::unique_ptr<IAudioPlayer> m_player;
    qint64 m_positionMs = 0;
    bool m_playing = false;
    PlayerWrapper* m_playerWrapper = nullptr;
    QScrollArea* m_page = nullptr;
    QWidget* m_header = nullptr;
    SourceSpeakers* m_speakers = nullptr;
    TSwitch* m_switch = nullptr;
    RealtimeTranscript* m_transcript = nullptr;
};
