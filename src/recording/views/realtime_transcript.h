#pragma once

#include "data/models/audio_transcript.h"
#include "kit/models/w_stat.h"
#include "kit/theme/w_text_style.h"
#include "recording/views/audio_transcript_sentence_delegate.h"
#include "recording/views/realtime_transcript_model.h"

#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QListView;
class QScrollBar;
class QStackedLayout;
class WScrollBar2;

// What a source's server transcription says for the empty state (the caller reads it from the
// source).
struct RealtimeTranscriptJob {
    WStat stat = WStat::unset;
    std::optional<QString> errorMessage;
};

// A list of transcript segments, newest at the bottom edge when reversed, or the reason there is
// none. Its cost follows the screen, not the list: rows are painted, not built as widgets, and
// only the rows that come on screen are shaped; the others take estimated heights meanwhile.
class RealtimeTranscript : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QMarginsF padding {};
        double gap = 0;
        // Unbounded by default: a list that grows to its rows may grow past a million pixels.
        double maxHeight = QWIDGETSIZE_MAX;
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
    // Rows measured at once when the list first shows at a width.
    static constexpr int kFirstRows = 24;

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Measures the rows on screen before the next paint, once per event-loop pass. Rows off
    // screen keep estimated heights until they come on screen.
    void scheduleMeasure();
    void measureVisible();
    // The first and last rows (model order) on screen, or none.
    std::optional<std::pair<int, int>> visibleRows() const;
    // Lays the rows out again at their latest heights, keeping the anchor row (by default the
    // first on screen) where it is on screen; `reestimate` guesses the unmeasured rows again.
    void relayoutRows(std::optional<int> anchorRow = std::nullopt, bool reestimate = false);
    // A list that grows to its rows follows the view that scrolls it.
    void watchOuterScroll();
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
    bool m_measurePosted = false;
    int m_firstRowsWidth = -1;
    // A reversed list shows its newest row at the bottom edge until the user scrolls away.
    bool m_followBottom = false;
    QPointer<QScrollBar> m_outerBar;
};
