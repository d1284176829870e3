#pragma once

#include "data/models/audio_transcript.h"
#include "kit/theme/w_color.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>
#include <utility>
#include <vector>

// The rules of the transcript rows, apart from drawing.
namespace TranscriptRows {
// The speaker with every "Speaker" removed, trimmed.
QString chipText(const QString& speaker);
// The chip's one character: the chip text's first, "1" when it is empty.
QChar chipLetter(const QString& speaker);
// Pair index of a chip character: |code - 49| mod 3.
int speakerColorIndex(QChar letter);
// (chip fill, chip letter) of a chip character.
std::pair<WColor, WColor> speakerColors(QChar letter);
bool showsSpeaker(const AudioTranscript& segment, bool showSpeaker);
// Whether each segment (in `transcripts` order) is highlighted, by playback or highlight position,
// each row compared with the row after it in the shown order.
QList<bool> activeRows(const QList<AudioTranscript>& transcripts, bool reverse, std::optional<qint64> ts,
    bool isPlaying, std::optional<qint64> highlineStart);
// Index of the segment holding `highlineStart`, or none.
std::optional<int> getHighlineIndex(const QList<AudioTranscript>& transcripts, std::optional<qint64> highlineStart);
} // namespace TranscriptRows

// The segments, oldest first, with the measured height of each row.
class RealtimeTranscriptModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces the list: rows equal to the old ones stay, changed ones are updated, the tail is
    // inserted or removed. True when any row changed.
    bool setTranscripts(const QList<AudioTranscript>& transcripts);
    void setActive(QList<bool> active);
    const QList<AudioTranscript>& transcripts() const { return m_transcripts; }
    const AudioTranscript& at(int row) const { return m_transcripts[row]; }
    bool isActive(int row) const { return row < m_active.size() && m_active[row]; }
    // Changes whenever the row's segment does.
    quint64 revision(int row) const { return m_revisions[size_t(row)]; }

    // Measured heights, kept per width until the row changes.
    std::optional<int> cachedHeight(int row, int width) const;
    void cacheHeight(int row, int width, int height) const;
    // The heights the list's layout holds: each row's measured or estimated height when it was
    // last laid out, so that the layout and the rows' sizes never disagree in between.
    std::optional<int> laidOutHeight(int row, int width) const;
    void setLaidOutHeight(int row, int width, int height) const;

signals:
    // Rows whose highlight flipped, first to last. Their data did not change, so the list is not
    // laid out again for it.
    void activeChanged(int first, int last);

private:
    QList<AudioTranscript> m_transcripts;
    QList<bool> m_active;
    std::vector<quint64> m_revisions;
    quint64 m_nextRevision = 0;
    mutable std::vector<int> m_heights;
    mutable int m_heightsWidth = -1;
    mutable std::vector<int> m_laidOut;
    mutable int m_laidOutWidth = -1;
};
