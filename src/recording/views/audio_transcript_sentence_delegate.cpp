/*
 * Draws transcript rows in an item view and tells the view how high they are, without shaping each
 * row's text up front. sizeHint answers from a laid-out height kept in the model, which starts as
 * a measured height if one is known and as an estimate otherwise. paint shapes the row, which
 * records its true height and trains the estimator, and reports a mismatch through
 * onEstimatePainted. refreshHeights then brings the laid-out heights up to date. Shaped rows stay
 * in m_layouts until they are replaced or keepLayouts drops them.
 */
#include "recording/views/audio_transcript_sentence_delegate.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"

#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>

namespace {

const WScreenUtil& sentenceScreen()
{
    return WScreenUtil::instance();
}

// A given style is merged over the theme's, so a caller may set only a size or a colour.
std::pair<QFont, QColor> transcriptResolveStyle(WTextStyle base, const std::optional<WTextStyle>& given)
{
    if (given)
        base = base.merge(*given);
    // A style without a colour after the merge falls back to the theme's text colour.
    return { base.toFont(), base.color.value_or(myColorTheme().text).toQColor() };
}

TranscriptRowStyles transcriptRowStyles(const AudioTranscriptSentenceDelegate::Options& options)
{
    const WTextTheme& text = myTextTheme();
    const WColor body = myColorTheme().text;
    WTextStyle content = text.mainbodyMedium;
    content.color = body;
    WTextStyle translation = text.mainbodySmall;
    translation.color = body.withOpacity(0.7);
    WTextStyle timeline = text.footnote;
    timeline.color = body.withOpacity(0.4);
    // Copies the timeline's default before the options apply, so a timelineTextStyle from the
    // caller does not reach the speaker.
    WTextStyle speaker = timeline;
    const auto [contentFont, contentColor] = transcriptResolveStyle(content, options.contentTextStyle);
    const auto [translationFont, translationColor] = transcriptResolveStyle(translation, options.translationTextStyle);
    const auto [timelineFont, timelineColor] = transcriptResolveStyle(timeline, options.timelineTextStyle);
    const auto [speakerFont, speakerColor] = transcriptResolveStyle(speaker, options.speakerTextStyle);
    // The values are matched by position, so their order must follow the fields of
    // TranscriptRowStyles.
    return { contentFont, contentColor, translationFont, translationColor, timelineFont, timelineColor, speakerFont,
        speakerColor };
}

} // namespace

// --- AudioTranscriptSentenceDelegate

AudioTranscriptSentenceDelegate::AudioTranscriptSentenceDelegate(
    RealtimeTranscriptModel* model, Options options, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_options(options)
{ }

// Although const, this can discard the estimator, so a reference from estimate() must not be held
// across a call.
TranscriptRowStyles AudioTranscriptSentenceDelegate::styles() const
{
    TranscriptRowStyles styles = transcriptRowStyles(m_options);
    // What the painter does to a font it is given: unset properties come from the view's.
    if (m_view) {
        const QFont base = m_view->font();
        styles.content = styles.content.resolve(base);
        styles.translation = styles.translation.resolve(base);
        styles.timeline = styles.timeline.resolve(base);
        styles.speaker = styles.speaker.resolve(base);
    }
    // What the estimator learned belongs to one content font. It is dropped here and built again
    // on the next estimate() call.
    if (m_estimate && styles.content != m_estimateFont)
        m_estimate.reset();
    return styles;
}

TranscriptRowShape AudioTranscriptSentenceDelegate::shape() const
{
    // Without a view the direction defaults to left to right.
    return { .showSpeaker = m_options.showSpeaker,
        .gap = m_options.gap,
        .direction = m_view ? m_view->layoutDirection() : Qt::LeftToRight };
}

AudioTranscriptSentenceDelegate::Geometry AudioTranscriptSentenceDelegate::layout(
    const AudioTranscript& segment, int width) const
{
    // Builds a fresh layout on each call, bypassing m_layouts and recording no height.
    return TranscriptRowLayout::build(segment, width, styles(), shape())->geometry;
}

bool AudioTranscriptSentenceDelegate::fits(
    const Cached& cached, int row, int width, const TranscriptRowStyles& styles) const
{
    // A row is reused while its width, model revision, content font and translation font are
    // unchanged. Colours need no check, since paint takes them from the current styles.
    return cached.width == width && cached.revision == m_model->revision(row)
        && cached.layout->contentFont == styles.content && cached.layout->translationFont == styles.translation;
}

const TranscriptRowLayout& AudioTranscriptSentenceDelegate::rowLayout(int row, int width) const
{
    return shapedWith(row, width, styles());
}

// The returned reference points into a unique_ptr held by m_layouts, so storing other rows does
// not move it. It ends when this row is shaped again or keepLayouts erases it.
const TranscriptRowLayout& AudioTranscriptSentenceDelegate::shapedWith(
    int row, int width, const TranscriptRowStyles& styles) const
{
    const auto found = m_layouts.find(row);
    if (found != m_layouts.end() && fits(found->second, row, width, styles))
        return *found->second.layout;
    std::unique_ptr<TranscriptRowLayout> shaped = TranscriptRowLayout::build(m_model->at(row), width, styles, shape());
    // Has to run before the layout is moved into its slot.
    measured(row, width, *shaped);
    Cached& slot = m_layouts[row];
    slot = { width, m_model->revision(row), std::move(shaped) };
    return *slot.layout;
}

// A height already in the model is returned at once, and then no layout is stored even with `keep`
// set. Otherwise `keep` decides whether the shaped row goes into m_layouts or is discarded once
// its height is recorded.
int AudioTranscriptSentenceDelegate::measure(int row, int width, bool keep) const
{
    if (const std::optional<int> known = m_model->cachedHeight(row, width))
        return *known;
    if (keep)
        return rowLayout(row, width).geometry.height;
    const std::unique_ptr<TranscriptRowLayout> shaped
        = TranscriptRowLayout::build(m_model->at(row), width, styles(), shape(), true);
    measured(row, width, *shaped);
    return shaped->geometry.height;
}

void AudioTranscriptSentenceDelegate::measured(int row, int width, const TranscriptRowLayout& shaped) const
{
    m_model->cacheHeight(row, width, shaped.geometry.height);
    // Called for its side effect: it makes sure m_estimate holds a value before the next line uses
    // it.
    estimate();
    m_estimate->learn(m_model->at(row), shaped, width);
}

const TranscriptRowEstimate& AudioTranscriptSentenceDelegate::estimate() const
{
    if (!m_estimate) {
        const TranscriptRowStyles styles = this->styles();
        m_estimate.emplace(styles, shape());
        // Remembered so that styles() can tell when the content font has changed.
        m_estimateFont = styles.content;
    }
    return *m_estimate;
}

// A measured height wins over an estimate, and an estimate is not stored as a measured one.
int AudioTranscriptSentenceDelegate::freshHeight(int row, int width) const
{
    if (const std::optional<int> known = m_model->cachedHeight(row, width))
        return *known;
    return estimate().height(m_model->at(row), width);
}

// The first answer for a width is stored and then repeated, so rows do not shift while the view is
// using them. If a row is estimated at 80 and paint measures 96, this still returns 80 until
// refreshHeights stores 96.
int AudioTranscriptSentenceDelegate::rowHeight(int row, int width) const
{
    if (const std::optional<int> laidOut = m_model->laidOutHeight(row, width))
        return *laidOut;
    const int height = freshHeight(row, width);
    m_model->setLaidOutHeight(row, width, height);
    return height;
}

void AudioTranscriptSentenceDelegate::refreshHeights(int width, bool estimates) const
{
    for (int row = 0, count = m_model->rowCount(); row < count; ++row) {
        const std::optional<int> laidOut = m_model->laidOutHeight(row, width);
        // With `estimates` off, a row that has a laid-out height but no measurement keeps it. Rows
        // without a laid-out height still get one.
        if (!estimates && laidOut && !isMeasured(row, width))
            continue;
        const int height = freshHeight(row, width);
        // An empty laidOut differs from any height, so a row without one is stored here too.
        if (laidOut != height)
            m_model->setLaidOutHeight(row, width, height);
    }
}

void AudioTranscriptSentenceDelegate::keepLayouts(int first, int last) const
{
    for (auto it = m_layouts.begin(); it != m_layouts.end();)
        it = it->first < first || it->first > last ? m_layouts.erase(it) : std::next(it);
}

QSize AudioTranscriptSentenceDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Asked without a width (the list's scroll step), a row answers for the width it is laid out at.
    if (option.rect.width() > 0)
        m_layoutWidth = option.rect.width();
    // 300 serves until a first real width has been seen.
    const int width = option.rect.width() > 0 ? option.rect.width() : m_layoutWidth > 0 ? m_layoutWidth : 300;
    return QSize(width, rowHeight(index.row(), width));
}

void AudioTranscriptSentenceDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    // Resolved once, so the layout lookup and the pens below work from the same styles.
    const TranscriptRowStyles styles = this->styles();
    const TranscriptRowLayout& shaped = shapedWith(row, option.rect.width(), styles);
    const Geometry& g = shaped.geometry;
    const WScreenUtil& s = sentenceScreen();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The geometry is relative to the row, so the origin moves to the row's corner. The clip below
    // relies on this as well.
    painter->translate(option.rect.topLeft());
    // Laid out at an estimated height: drawn within it now, laid out again before the next frame.
    if (g.height != option.rect.height()) {
        // With a true height of 96 in a row of 80, the lower 16 would otherwise run into the next
        // row. Intersecting keeps the clip the view has already set.
        painter->setClipRect(QRect(QPoint(), option.rect.size()), Qt::IntersectClip);
        if (onEstimatePainted)
            onEstimatePainted();
    }
    // Left edge of the time text, moved right when the play icon is drawn.
    double x = g.timeline.left();
    if (!g.chip.isEmpty()) {
        const auto [fill, ink] = TranscriptRows::speakerColors(shaped.chipLetter);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill.toQColor());
        painter->drawRoundedRect(g.chip, s.r(6), s.r(6));
        painter->setPen(ink.toQColor());
        shaped.letter.draw(painter, g.chip, Qt::AlignCenter);
        painter->setPen(styles.speakerColor);
        // The width is just a generous bound. The text is left-aligned, so it starts at the gap
        // after the chip whatever its length.
        shaped.speaker.draw(painter, QRectF(g.chip.right() + s.w(8), g.timeline.top(), 1e4, g.timeline.height()),
            Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (m_options.showPlayIcon) {
        const double size = s.w(12);
        const double cy = g.timeline.center().y();
        QPainterPath triangle;
        // With a scaled size of 12 the corners lie 2.4 and 10.8 right of x, and 4.8 above and
        // below the centre line.
        triangle.moveTo(x + size * 0.2, cy - size * 0.4);
        triangle.lineTo(x + size * 0.9, cy);
        triangle.lineTo(x + size * 0.2, cy + size * 0.4);
        triangle.closeSubpath();
        painter->fillPath(triangle, myColorTheme().text.withOpacity(0.4).toQColor());
        x += size + s.w(2);
    }
    painter->setPen(styles.timelineColor);
    // The width shrinks by what the icon took, so the right edge stays at the timeline's.
    shaped.time.draw(painter, QRectF(x, g.timeline.top(), g.timeline.right() - x, g.timeline.height()),
        Qt::AlignLeft | Qt::AlignVCenter);

    const bool active = m_model->isActive(row);
    // The highlight goes down before the text, which would otherwise be covered.
    if (active)
        painter->fillRect(g.content, theming(WColor(0xFFF4EEE0), WColor(0x66FFB500)).toQColor());
    painter->setPen(styles.contentColor);
    shaped.content.draw(painter, g.content, 0);
    // The translation is drawn just when the geometry has a divider, so a layout with a
    // translation must provide one.
    if (!g.divider.isEmpty()) {
        painter->setPen(QPen(myColorTheme().divider.toQColor(), 0.5));
        painter->drawLine(
            QPointF(g.divider.left(), g.divider.center().y()), QPointF(g.divider.right(), g.divider.center().y()));
        if (active)
            painter->fillRect(g.translation, theming(WColor(0x330081F1), WColor(0xFF0081F1)).toQColor());
        painter->setPen(styles.translationColor);
        shaped.translation.draw(painter, g.translation, 0);
    }
    painter->restore();
}

QWidget* AudioTranscriptSentenceDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // A read-only copy of the row's text: the user selects and copies from it.
    auto* editor = new QPlainTextEdit(parent);
    editor->setReadOnly(true);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setFont(transcriptRowStyles(m_options).content);
    editor->setPlainText(index.data(Qt::EditRole).toString());
    // Everything starts out selected, so a copy takes the whole text unless the user narrows the
    // selection.
    editor->selectAll();
    return editor;
}

void AudioTranscriptSentenceDelegate::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The editor covers the whole row, not just the content area.
    editor->setGeometry(option.rect);
}
