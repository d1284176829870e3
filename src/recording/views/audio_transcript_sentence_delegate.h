#pragma once

#include "kit/theme/w_text_style.h"
#include "recording/views/realtime_transcript_model.h"
#include "recording/views/transcript_row_layout.h"

#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

// Paints one `AudioTranscriptSentence` row: timeline (speaker chip, play mark, time) over the
// text and its translation. Double-clicking opens a read-only editor for selecting the text.
// A row's texts are shaped once per content and width and kept while the row is on screen or
// near it; rows nobody measured yet take an estimated height.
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
    using Geometry = TranscriptRowGeometry;

    AudioTranscriptSentenceDelegate(RealtimeTranscriptModel* model, Options options, QObject* parent = nullptr);
    // The geometry of a segment at `width`, shaped for the occasion.
    Geometry layout(const AudioTranscript& segment, int width) const;
    const Options& options() const { return m_options; }
    // The view whose font and direction the texts take.
    void setView(QWidget* view) { m_view = view; }

    // The row shaped for `width`: kept from before unless its segment, width or fonts changed.
    const TranscriptRowLayout& rowLayout(int row, int width) const;
    // The row's exact height at `width`, measured now unless known; `keep` keeps what was shaped
    // for painting.
    int measure(int row, int width, bool keep) const;
    bool isMeasured(int row, int width) const { return m_model->cachedHeight(row, width).has_value(); }
    // The row's height in the list's layout.
    int rowHeight(int row, int width) const;
    // Gives the next layout the measured heights, and new estimates for the other rows when
    // `estimates`.
    void refreshHeights(int width, bool estimates) const;
    // The width the list lays its rows out at, once it has.
    int layoutWidth() const { return m_layoutWidth; }
    // Lets go of the shaped rows outside [first, last].
    void keepLayouts(int first, int last) const;
    int cachedLayoutCount() const { return int(m_layouts.size()); }
    // Called when a row was painted in a slot of another height (laid out at an estimate): the
    // view lays the rows out again before the next frame.
    std::function<void()> onEstimatePainted;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct Cached {
        int width = 0;
        quint64 revision = 0;
        std::unique_ptr<TranscriptRowLayout> layout;
    };
    TranscriptRowStyles styles() const;
    TranscriptRowShape shape() const;
    const TranscriptRowLayout& shapedWith(int row, int width, const TranscriptRowStyles& styles) const;
    bool fits(const Cached& cached, int row, int width, const TranscriptRowStyles& styles) const;
    const TranscriptRowEstimate& estimate() const;
    // Measured, else estimated.
    int freshHeight(int row, int width) const;
    // Keeps a row's measured height and what it tells of the others.
    void measured(int row, int width, const TranscriptRowLayout& shaped) const;

    RealtimeTranscriptModel* m_model;
    Options m_options;
    QPointer<QWidget> m_view;
    mutable std::unordered_map<int, Cached> m_layouts;
    mutable int m_layoutWidth = -1;
    mutable std::optional<TranscriptRowEstimate> m_estimate;
    mutable QFont m_estimateFont;
};
