#pragma once

#include "data/models/audio_transcript.h"
#include "kit/models/w_stat.h"
#include "kit/theme/w_color.h"
#include "kit/theme/w_text_style.h"

#include <QAbstractListModel>
#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QListView;
class QStackedLayout;
class WScrollBar2;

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
    // inserted or removed.
    void setTranscripts(const QList<AudioTranscript>& transcripts);
    void setActive(QList<bool> active);
    const QList<AudioTranscript>& transcripts() const { return m_transcripts; }
    const AudioTranscript& at(int row) const { return m_transcripts[row]; }
    bool isActive(int row) const { return row < m_active.size() && m_active[row]; }

    // Measured heights, kept per width until the row changes.
    std::optional<int> cachedHeight(int row, int width) const;
    void cacheHeight(int row, int width, int height) const;

private:
    QList<AudioTranscript> m_transcripts;
    QList<bool> m_active;
    mutable std::vector<int> m_heights;
    mutable int m_heightsWidth = -1;
};

// Paints one `AudioTranscriptSentence` row: timeline (speaker chip, play mark, time) over the
// text and its translation. Double-clicking opens a read-only editor for selecting the text.
class AudioTranscriptSentenceDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Options {
        bool showPlayIcon = true;
        bool showSpeaker = true;
        double gap = 0;
        // Merged over the theme's styles; the timeline and speaker defaults are at 40 %.
        std::optional<WTextStyle> contentTextStyle {};
        std::optional<WTextStyle> translationTextStyle {};
        std::optional<WTextStyle> timelineTextStyle {};
        std::optional<WTextStyle> speakerTextStyle {};
    };
    struct Geometry {
        QRectF chip; // empty without a speaker
        QRectF timeline;
        QRectF content;
        QRectF divider; // empty without a translation
        QRectF translation;
        int height = 0;
    };

    AudioTranscriptSentenceDelegate(RealtimeTranscriptModel* model, Options options, QObject* parent = nullptr);
    Geometry layout(const AudioTranscript& segment, int width) const;
    const Options& options() const { return m_options; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    RealtimeTranscriptModel* m_model;
    Options m_options;
};

// What a source's server transcription says for the empty state (the caller reads it from the
// source).
struct RealtimeTranscriptJob {
    WStat stat = WStat::unset;
    std::optional<QString> errorMessage;
};

// A list of transcript segments, newest at the bottom edge when reversed, or the reason there is
// none.
class RealtimeTranscript : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QMarginsF padding {};
        double gap = 0;
        double maxHeight = 1e6;
        double minHeight = 0;
        bool reverse = true;
        bool showPlayIcon = true;
        bool showSpeaker = true;
        bool isPlaying = false;
        std::optional<qint64> ts {};
        std::optional<qint64> highlineStart {};
        bool jumToHighline = false;
        std::function<void(const AudioTranscript&)> onTap {};
        std::function<void(const AudioTranscript&, int)> onTapSpeaker {};
        std::function<void()> onRefreshTranscribe {};
        std::optional<RealtimeTranscriptJob> source {};
        QWidget* empty = nullptr;
        std::optional<double> containerHeight {};
        // Shown before the first row of the shown order (above it, or below it when reversed);
        // the view takes it.
        QWidget* prefix = nullptr;
        // False when an outer view scrolls: the list grows to its rows and never scrolls itself.
        bool scrollable = true;
        std::optional<WTextStyle> contentTextStyle {};
        std::optional<WTextStyle> translationTextStyle {};
        std::optional<WTextStyle> timelineTextStyle {};
        std::optional<WTextStyle> speakerTextStyle {};
    };
    static constexpr int kScrollBarAbove = 20;

    explicit RealtimeTranscript(QList<AudioTranscript> transcripts, Options options, QWidget* parent = nullptr);

    // A new list (the recording's transcript stream): only the changed tail is touched.
    void setTranscripts(const QList<AudioTranscript>& transcripts);
    // New playback or highlight positions.
    void setPositions(std::optional<qint64> ts, bool isPlaying, std::optional<qint64> highlineStart);

    RealtimeTranscriptModel* model() const { return m_model; }
    QListView* listView() const { return m_list; }
    bool hasScrollBar() const;
    // The empty state's texts and views (none while rows are shown).
    QWidget* emptyView() const { return m_emptyHolder; }
    bool showsList() const;
    QStringList emptyTexts() const;
    QWidget* refreshButton() const { return m_refresh; }
    int jumpedTo() const { return m_jumpedTo; }
    QWidget* prefix() const { return m_options.prefix; }
    const AudioTranscriptSentenceDelegate* delegate() const { return m_delegate; }

    QSize sizeHint() const override;

private:
    void rebuildEmpty();
    void updateScrollBar();
    // A list that does not scroll takes the height of its rows.
    void fitToRows();
    void refreshActive();
    void initialJump();
    void handleClick(const QModelIndex& index, const QPoint& at);

    QList<AudioTranscript> m_pending;
    Options m_options;
    RealtimeTranscriptModel* m_model = nullptr;
    AudioTranscriptSentenceDelegate* m_delegate = nullptr;
    QListView* m_list = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_listHolder = nullptr;
    WScrollBar2* m_bar = nullptr;
    QWidget* m_emptyHolder = nullptr;
    QWidget* m_refresh = nullptr;
    int m_jumpedTo = -1;
};
