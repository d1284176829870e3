#pragma once

#include "data/models/note_model.h"
#include "data/models/podcast_item.h"

#include <QList>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

class NoteMixin;
class PageLayout;
class Player;
class QTextDocument;

// A podcast's transcript: one selectable document of speaker names above their lines, its top
// and bottom edges fading while there is more to scroll.
class PodcastTranscriptView : public QTextEdit {
    Q_OBJECT
public:
    static constexpr double kNameGap = 8;
    static constexpr double kLineGap = 20;
    static constexpr double kBottomSpace = 110;

    explicit PodcastTranscriptView(QWidget* parent = nullptr);

    // Lays the lines out again (only when they differ from the ones shown).
    void setLines(const QList<PodcastItem>& lines);
    const QList<PodcastItem>& lines() const { return m_lines; }
    // How often the document was built.
    int builds() const { return m_builds; }
    // Fills `document` with the lines: per line a name block and a text block.
    static void fill(QTextDocument* document, const QList<PodcastItem>& lines);

    // Whether each edge fades now.
    bool fadesTop() const;
    bool fadesBottom() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Fade;
    QList<PodcastItem> m_lines;
    int m_builds = 0;
    Fade* m_fade = nullptr;
};

// A podcast note: its audio player once the audio exists, the transcript and the two export
// buttons. It follows the note store, working on the freshest copy of its note.
class PodcastPage : public QWidget {
    Q_OBJECT
public:
    explicit PodcastPage(NoteModel note, QWidget* parent = nullptr);

    // The store's copy of the note when it has an id and the store holds it, else the one given.
    NoteModel displayedNote() const;
    const NoteModel& currentItem() const { return m_currentItem; }

    PageLayout* pageLayout() const { return m_layout; }
    // None while the podcast has no audio.
    Player* player() const { return m_player; }
    PodcastTranscriptView* transcript() const { return m_transcript; }
    QWidget* exportAudioButton() const { return m_exportAudio; }
    QWidget* exportVideoButton() const { return m_exportVideo; }
    NoteMixin* noteMixin() const { return m_noteMixin; }

    // Brings the page up to the store's note.
    void refresh();

private:
    QWidget* buildExport();

    NoteModel m_currentItem;
    NoteMixin* m_noteMixin = nullptr;
    PageLayout* m_layout = nullptr;
    QWidget* m_tailing = nullptr;
    QString m_tailingKey;
    QWidget* m_playerHost = nullptr;
    Player* m_player = nullptr;
    QString m_audioSource; // raw audio_url the player was made for
    PodcastTranscriptView* m_transcript = nullptr;
    QWidget* m_exportAudio = nullptr;
    QWidget* m_exportVideo = nullptr;
    // The note text the payload was last read from, and that payload.
    std::optional<QString> m_shownContent;
    std::optional<PodcastModel> m_shownPodcast;
    // What the lines were built from, to skip unchanged payloads cheaply.
    QStringList m_shownScript;
    std::optional<QString> m_shownVoices[2];
};
