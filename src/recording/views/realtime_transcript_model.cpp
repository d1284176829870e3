/*
 * Holds the transcript rows behind the list, with the rules for speaker chips and highlighted rows
 * as plain functions beside them. The model keeps the segments and, by row number, a revision, a
 * measured height and a laid-out height for each. `setTranscripts` compares old and new rows by
 * position, renews the revision of those that differ and adds or drops rows at the end. Both kinds
 * of height are valid for one width at a time, with -1 for unknown. The lists have to change
 * together, because they share the row number as their index.
 */
#include "recording/views/realtime_transcript_model.h"

#include <cmath>

namespace {

bool transcriptHasTranslation(const AudioTranscript& segment)
{
    return segment.translation && !segment.translation->isEmpty();
}

} // namespace

// --- TranscriptRows

QString TranscriptRows::chipText(const QString& speaker)
{
    // Works on a copy, as `remove` edits in place. "Speaker 2" becomes "2", and a bare "Speaker"
    // becomes empty.
    QString text = speaker;
    return text.remove(QStringLiteral("Speaker")).trimmed();
}

// "Speaker 2" gives '2' and "Speaker 12" gives '1'; a label with nothing left falls back to '1'.
QChar TranscriptRows::chipLetter(const QString& speaker)
{
    const QString text = chipText(speaker);
    return text.isEmpty() ? QLatin1Char('1') : text.front();
}

int TranscriptRows::speakerColorIndex(QChar letter)
{
    // 49 is the code of '1', so '1', '2' and '3' give 0, 1 and 2, and '4' starts over at 0. The
    // absolute value keeps characters below '1' from giving a negative index.
    return std::abs(int(letter.unicode()) - 49) % 3;
}

std::pair<WColor, WColor> TranscriptRows::speakerColors(QChar letter)
{
    // The number of pairs has to match the modulo in `speakerColorIndex`, whose result is used
    // unchecked.
    static const std::pair<WColor, WColor> pairs[3] = { { WColor(0x33EBA907), WColor(0xFFEBA907) },
        { WColor(0x330081F1), WColor(0xFF0081F1) }, { WColor(0x339C6DFF), WColor(0xFF9B6CFF) } };
    return pairs[speakerColorIndex(letter)];
}

bool TranscriptRows::showsSpeaker(const AudioTranscript& segment, bool showSpeaker)
{
    return showSpeaker && segment.speaker && !segment.speaker->isEmpty();
}

// A row is on while a position lies from its start up to, but not including, the start of the next
// shown row. With starts 0 and 5 in a list that is not reversed, 4999 lights the first row and
// 5000 the second.
QList<bool> TranscriptRows::activeRows(const QList<AudioTranscript>& transcripts, bool reverse,
    std::optional<qint64> ts, bool isPlaying, std::optional<qint64> highlineStart)
{
    const qsizetype n = transcripts.size();
    QList<bool> active(n, false);
    // Position 0 counts only during playback, so a recording at rest does not light its first row.
    const bool byTs = ts && (*ts != 0 || isPlaying);
    const bool byHighline = highlineStart && (*highlineStart != 0 || isPlaying);
    if (!byTs && !byHighline)
        return active;
    for (qsizetype shown = 0; shown < n; ++shown) {
        const qsizetype row = reverse ? n - 1 - shown : shown;
        const AudioTranscript* next = nullptr;
        if (shown + 1 < n)
            next = &transcripts[reverse ? row - 1 : row + 1];
        const AudioTranscript& segment = transcripts[row];
        // Without both bounds there is no interval to test, so the row stays off.
        if (!segment.start || (next && !next->start))
            continue;
        const qint64 begin = *segment.start * 1000;
        bool on = false;
        if (byTs) {
            const qint64 end = next ? *next->start * 1000 : (*segment.start + 30000) * 1000;
            on = begin <= *ts && *ts < end;
        }
        // The playback position and the highlight are tested separately, so two different rows can
        // be on at once.
        if (!on && byHighline) {
            const qint64 end = next ? *next->start * 1000 : 30000000;
            on = begin <= *highlineStart && *highlineStart < end;
        }
        active[row] = on;
    }
    return active;
}

// Looks in model order and takes a missing start as 0. With starts 0, 5 and 9, a highlight at 7000
// gives row 1; no match gives none, and the view then does not jump.
std::optional<int> TranscriptRows::getHighlineIndex(
    const QList<AudioTranscript>& transcripts, std::optional<qint64> highlineStart)
{
    if (!highlineStart)
        return std::nullopt;
    for (qsizetype i = 0; i < transcripts.size(); ++i) {
        const qint64 begin = transcripts[i].start.value_or(0) * 1000;
        const qint64 end = i + 1 < transcripts.size() ? transcripts[i + 1].start.value_or(0) * 1000 : begin + 1;
        if (begin <= *highlineStart && *highlineStart < end)
            return int(i);
    }
    return std::nullopt;
}

// --- RealtimeTranscriptModel

int RealtimeTranscriptModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_transcripts.size());
}

QVariant RealtimeTranscriptModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_transcripts.size())
        return {};
    const AudioTranscript& segment = m_transcripts[index.row()];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // Text and translation form one string with a blank line between them; a missing or empty
        // translation adds nothing.
        QString text = segment.content.value_or(QString());
        if (transcriptHasTranslation(segment))
            text += QStringLiteral("\n\n") + *segment.translation;
        return text;
    }
    return {};
}

Qt::ItemFlags RealtimeTranscriptModel::flags(const QModelIndex& index) const
{
    // Views open an editor only for editable items, so double-clicking a row depends on this flag.
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

// Compares position by position: from A, B, C to A, X, C, D, row 1 is changed and row 3 inserted.
// A row put in front therefore makes the following ones differ too. Returns whether anything
// differed.
bool RealtimeTranscriptModel::setTranscripts(const QList<AudioTranscript>& transcripts)
{
    const qsizetype oldCount = m_transcripts.size();
    const qsizetype newCount = transcripts.size();
    const qsizetype common = std::min(oldCount, newCount);
    // The height lists may be shorter than the rows; they need full length before the loop writes
    // to them by row.
    m_heights.resize(size_t(oldCount), -1);
    m_laidOut.resize(size_t(oldCount), -1);
    qsizetype firstChanged = -1;
    qsizetype lastChanged = -1;
    for (qsizetype i = 0; i < common; ++i) {
        if (m_transcripts.at(i) == transcripts.at(i))
            continue;
        m_transcripts[i] = transcripts.at(i);
        // Revisions come from a running counter, so a shape kept for the former content cannot
        // match the new one.
        m_revisions[size_t(i)] = ++m_nextRevision;
        // Only the measured height is dropped; the laid-out one still describes the list until its
        // next layout.
        m_heights[size_t(i)] = -1;
        if (firstChanged < 0)
            firstChanged = i;
        lastChanged = i;
    }
    // One signal spans the first to the last changed row, unchanged ones between them included.
    if (firstChanged >= 0)
        emit dataChanged(index(int(firstChanged)), index(int(lastChanged)));
    if (newCount > oldCount) {
        beginInsertRows({}, int(oldCount), int(newCount - 1));
        m_transcripts.append(transcripts.mid(oldCount));
        for (qsizetype i = oldCount; i < newCount; ++i)
            m_revisions.push_back(++m_nextRevision);
        // The lists reach their new length before `endInsertRows`, which lets views ask about the
        // new rows at once.
        m_heights.resize(size_t(newCount), -1);
        m_laidOut.resize(size_t(newCount), -1);
        endInsertRows();
    } else if (newCount < oldCount) {
        beginRemoveRows({}, int(newCount), int(oldCount - 1));
        m_transcripts.resize(newCount);
        m_revisions.resize(size_t(newCount));
        m_heights.resize(size_t(newCount));
        m_laidOut.resize(size_t(newCount));
        endRemoveRows();
    }
    return firstChanged >= 0 || newCount != oldCount;
}

void RealtimeTranscriptModel::setActive(QList<bool> active)
{
    // Only rows whose highlight flipped are repainted; new rows come in through their insertion.
    qsizetype first = -1;
    qsizetype last = -1;
    const qsizetype rows = std::min<qsizetype>(active.size(), m_transcripts.size());
    for (qsizetype i = 0; i < rows; ++i) {
        // Rows beyond the former highlight list count as having been off.
        const bool was = i < m_active.size() && m_active[i];
        if (was == active[i])
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    // Stored before the signal, so listeners that ask back see the new state. A highlight going
    // from row 3 to row 4 reports 3 to 4.
    m_active = std::move(active);
    if (first >= 0)
        emit activeChanged(int(first), int(last));
}

std::optional<int> RealtimeTranscriptModel::cachedHeight(int row, int width) const
{
    if (width != m_heightsWidth || row < 0 || size_t(row) >= m_heights.size() || m_heights[size_t(row)] < 0)
        return std::nullopt;
    return m_heights[size_t(row)];
}

// Heights of one width are kept at a time: the first height for a new width clears those of the
// old one. A row outside the list is ignored.
void RealtimeTranscriptModel::cacheHeight(int row, int width, int height) const
{
    if (width != m_heightsWidth) {
        m_heightsWidth = width;
        std::fill(m_heights.begin(), m_heights.end(), -1);
    }
    if (m_heights.size() < size_t(m_transcripts.size()))
        m_heights.resize(size_t(m_transcripts.size()), -1);
    if (row >= 0 && size_t(row) < m_heights.size())
        m_heights[size_t(row)] = height;
}

std::optional<int> RealtimeTranscriptModel::laidOutHeight(int row, int width) const
{
    if (width != m_laidOutWidth || row < 0 || size_t(row) >= m_laidOut.size() || m_laidOut[size_t(row)] < 0)
        return std::nullopt;
    return m_laidOut[size_t(row)];
}

// Same scheme as `cacheHeight`, with its own width, because a measured height can be newer than
// the one the list was laid out with.
void RealtimeTranscriptModel::setLaidOutHeight(int row, int width, int height) const
{
    if (width != m_laidOutWidth) {
        m_laidOutWidth = width;
        std::fill(m_laidOut.begin(), m_laidOut.end(), -1);
    }
    if (m_laidOut.size() < size_t(m_transcripts.size()))
        m_laidOut.resize(size_t(m_transcripts.size()), -1);
    if (row >= 0 && size_t(row) < m_laidOut.size())
        m_laidOut[size_t(row)] = height;
}
