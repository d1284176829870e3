/*
 * Lays out one transcript row and estimates the height of rows that have not been laid out.
 * TranscriptRowLayout::build() shapes the texts into TranscriptShapedText objects, whose sizes
 * decide the boxes and which can later be drawn without shaping again. TranscriptRowEstimate works
 * out text heights from character counts instead, first from font metrics and, after learn() has
 * seen enough wrapped lines, from the measured characters per line. Both use
 * transcriptRowGeometry(), so the spacing in an estimate and in a real layout cannot drift apart.
 */
#include "recording/views/transcript_row_layout.h"

#include "kit/theme/w_screen_util.h"
#include "kit/w_number_utils.h"
#include "recording/views/realtime_transcript_model.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// drawText's line width when it does not wrap.
constexpr double kUnwrappedWidth = 0x01000000;

// The row's boxes from the sizes of its texts; `speakerAdvance` places the timeline after the
// speaker's name.
TranscriptRowGeometry transcriptRowGeometry(bool speaker, double timelineHeight, double speakerAdvance, int width,
    double contentHeight, std::optional<double> translationHeight, double gap)
{
    // With a scale of 1, a speaker and a timeline height of 16, the first line spans 4 to 28 and
    // the content starts at 32. A content height of 40 ends at 72, the divider spans 74 to 90, and
    // a translation of 20 ends at 110. The row is then 114 high plus the gap.
    const WScreenUtil& s = WScreenUtil::instance();
    TranscriptRowGeometry g;
    const double top = s.h(4);
    // The chip is 24 units high, so a lower timeline is stretched to it; a higher one sets the
    // line height and the chip is centred in it.
    const double lineHeight = speaker ? std::max(s.w(24), timelineHeight) : timelineHeight;
    double x = 0;
    if (speaker) {
        g.chip = QRectF(0, top + (lineHeight - s.w(24)) / 2, s.w(24), s.w(24));
        x = g.chip.right() + s.w(8) + speakerAdvance + s.w(8);
    }
    g.timeline = QRectF(x, top, std::max(0.0, width - x), lineHeight);
    // Must be the same indent as in transcriptTextWidth(), because the texts were wrapped to that
    // width.
    const double indent = speaker ? s.w(32) : 0;
    const double textWidth = std::max(1.0, width - indent);
    double y = g.timeline.bottom() + s.h(4);
    g.content = QRectF(indent, y, textWidth, contentHeight);
    y = g.content.bottom();
    // Without a translation height, the divider and its spacing are left out as well.
    if (translationHeight) {
        g.divider = QRectF(indent, y + s.h(2), textWidth, s.h(16));
        g.translation = QRectF(indent, g.divider.bottom(), textWidth, *translationHeight);
        y = g.translation.bottom();
    }
    // Rounded up so that the whole-pixel row height never cuts off a fraction of the last line.
    g.height = int(std::ceil(y + s.h(4) + gap));
    return g;
}

// The width the content and translation wrap at. It is at least 1, even when the row is narrower
// than the indent.
double transcriptTextWidth(const AudioTranscript& segment, bool showSpeaker, int width)
{
    const double indent = TranscriptRows::showsSpeaker(segment, showSpeaker) ? WScreenUtil::instance().w(32) : 0;
    return std::max(1.0, width - indent);
}

// An empty translation counts as none, so it gets no divider.
bool transcriptRowHasTranslation(const AudioTranscript& segment)
{
    return segment.translation && !segment.translation->isEmpty();
}

} // namespace

// --- TranscriptShapedText

TranscriptShapedText::TranscriptShapedText() = default;
// The moves and the destructor are defaulted here, where QTextLayout is a complete type, as
// deleting it through a unique_ptr requires.
TranscriptShapedText::TranscriptShapedText(TranscriptShapedText&&) noexcept = default;
TranscriptShapedText& TranscriptShapedText::operator=(TranscriptShapedText&&) noexcept = default;
TranscriptShapedText::~TranscriptShapedText() = default;

TranscriptShapedText::TranscriptShapedText(
    QString text, const QFont& font, std::optional<double> wrapWidth, Qt::LayoutDirection direction)
    : m_direction(direction)
{
    // The characters drawText replaces before it lays a text out.
    for (QChar& c : text) {
        // The replacements are one character for one. QTextLayout handles its text as a single
        // paragraph, and the line separator makes it break where the newline was.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
        else if (c == QLatin1Char('\n'))
            c = QChar::LineSeparator;
    }
    // A text of several length variants shows its first.
    const qsizetype variants = text.indexOf(QChar(0x9c));
    if (variants >= 0)
        text.truncate(variants);
    const QFontMetricsF metrics(font);
    // An empty text gets no layout: it has the height of one line, a line count of 0, and draw()
    // does nothing.
    if (text.isEmpty()) {
        m_size = QSizeF(0, metrics.height());
        return;
    }
    m_layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    // Lines are shaped flush left and draw() moves them. Right alignment here would be measured
    // against the line width, which is huge for unwrapped text.
    option.setAlignment(Qt::AlignLeft);
    m_layout->setTextOption(option);
    // Keeps the shaping data after endLayout(), so later draws need not compute it again.
    m_layout->setCacheEnabled(true);
    const double lineWidth = wrapWidth ? std::max(0.0, *wrapWidth) : kUnwrappedWidth;
    const double leading = metrics.leading();
    // Starting at minus the leading puts the first line at 0 and adds leading only between lines.
    // With a leading of 2 and lines of 15.5, the second line starts at ceil(17.5) = 18 and the
    // height is 33.5.
    double height = -leading;
    double width = 0;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(lineWidth);
        height = std::ceil(height + leading); // lines start on whole pixels
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
    }
    m_layout->endLayout();
    m_size = QSizeF(width, height);
}

int TranscriptShapedText::lineCount() const
{
    return m_layout ? m_layout->lineCount() : 0;
}

// Places the block vertically as a whole, but aligns each line horizontally by its own width, so
// the short lines of a centred text are centred too.
void TranscriptShapedText::draw(QPainter* painter, const QRectF& box, int flags) const
{
    if (!m_layout)
        return;
    // Left and right swap in a right-to-left text unless they are absolute.
    int horizontal = flags & Qt::AlignHorizontal_Mask;
    if (!(horizontal & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)))
        horizontal |= Qt::AlignLeft;
    // The exclusive or turns left into right and right into left, provided just one of the two is
    // set.
    if (m_direction == Qt::RightToLeft && !(horizontal & Qt::AlignAbsolute)
        && (horizontal & (Qt::AlignLeft | Qt::AlignRight)))
        horizontal ^= Qt::AlignLeft | Qt::AlignRight;
    double yOffset = 0;
    double xOffset = 0;
    // Without a bottom or centre flag the text stays at the top. A text higher than the box gets a
    // negative offset here and is clipped below.
    if (flags & Qt::AlignBottom)
        yOffset = box.height() - m_size.height();
    else if (flags & Qt::AlignVCenter)
        yOffset = (box.height() - m_size.height()) / 2;
    if (horizontal & Qt::AlignRight)
        xOffset = box.width() - m_size.width();
    else if (horizontal & Qt::AlignHCenter)
        xOffset = (box.width() - m_size.width()) / 2;
    // The clip is set only when the text block sticks out of the box, which spares the painter a
    // save and restore otherwise. Intersecting keeps the caller's own clip in force.
    const bool clip = !box.contains(QRectF(box.topLeft() + QPointF(xOffset, yOffset), m_size));
    if (clip) {
        painter->save();
        painter->setClipRect(box, Qt::IntersectClip);
    }
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        double lineOffset = 0;
        if (horizontal & Qt::AlignRight)
            lineOffset = box.width() - line.horizontalAdvance();
        else if (horizontal & Qt::AlignHCenter)
            lineOffset = (box.width() - line.horizontalAdvance()) / 2;
        // QTextLine::draw() adds the position the line was given when shaped, so only the offset
        // of the block is passed.
        line.draw(painter, QPointF(box.x() + lineOffset, box.y() + yOffset));
    }
    if (clip)
        painter->restore();
}

// --- TranscriptRowLayout

std::unique_ptr<TranscriptRowLayout> TranscriptRowLayout::build(const AudioTranscript& segment, int width,
    const TranscriptRowStyles& styles, const TranscriptRowShape& shape, bool heightOnly)
{
    auto row = std::make_unique<TranscriptRowLayout>();
    row->contentFont = styles.content;
    row->translationFont = styles.translation;
    // The speaker's name is dereferenced below on the strength of this flag, so showsSpeaker()
    // must not return true for a segment without one.
    const bool speaker = TranscriptRows::showsSpeaker(segment, shape.showSpeaker);
    const double textWidth = transcriptTextWidth(segment, shape.showSpeaker, width);
    row->content
        = TranscriptShapedText(segment.content.value_or(QString()), styles.content, textWidth, shape.direction);
    // Empty content still takes up one line.
    const double contentHeight = std::max(row->content.size().height(), QFontMetricsF(styles.content).height());
    std::optional<double> translationHeight;
    if (transcriptRowHasTranslation(segment)) {
        row->translation = TranscriptShapedText(*segment.translation, styles.translation, textWidth, shape.direction);
        translationHeight = row->translation.size().height();
    }
    double speakerAdvance = 0;
    // With heightOnly the time, letter and name are not shaped, because the first line's height
    // comes from font metrics. The boxes then ignore the width of the name, so only the vertical
    // values match a full layout.
    if (!heightOnly) {
        row->time = TranscriptShapedText(
            WNumExtension::displayDate(segment.start.value_or(0)), styles.timeline, std::nullopt, shape.direction);
        if (speaker) {
            row->chipLetter = TranscriptRows::chipLetter(*segment.speaker);
            row->letter
                = TranscriptShapedText(QString(row->chipLetter), styles.timeline, std::nullopt, shape.direction);
            row->speaker = TranscriptShapedText(*segment.speaker, styles.speaker, std::nullopt, shape.direction);
            speakerAdvance = QFontMetricsF(styles.speaker).horizontalAdvance(*segment.speaker);
        }
    }
    row->geometry = transcriptRowGeometry(speaker, QFontMetricsF(styles.timeline).height(), speakerAdvance, width,
        contentHeight, translationHeight, shape.gap);
    return row;
}

// --- TranscriptRowEstimate

TranscriptRowEstimate::TranscriptRowEstimate(const TranscriptRowStyles& styles, const TranscriptRowShape& shape)
    : m_shape(shape)
{
    // Line height and leading are kept apart because n lines have only n - 1 leadings between
    // them.
    const auto text = [](const QFont& font) {
        const QFontMetricsF metrics(font);
        return Text { metrics.ascent() + metrics.descent(), metrics.leading(), metrics.height(),
            metrics.averageCharWidth() };
    };
    m_content = text(styles.content);
    m_translation = text(styles.translation);
    m_timeline = QFontMetricsF(styles.timeline).height();
}

// Before anything is learnt, a width of 300 and an average advance of 7 give 42 characters, or
// 37.5 after the waste factor. 100 characters then need 3 lines, and with a line of 16 and a
// leading of 2 the height is 3 * 16 + 2 * 2 = 52.
double TranscriptRowEstimate::textHeight(const Text& text, qsizetype chars, double width, bool learned)
{
    if (chars == 0)
        return text.minimum;
    // Until enough rows were measured: the font's average advance, and some room left empty at
    // the end of each line by breaking at words.
    constexpr double kWrapWaste = 1.12;
    constexpr double kEnoughLines = 8;
    // The lower limits prevent a division by zero and keep at least one character per line,
    // however narrow the row.
    const double perLine = learned && text.lines >= kEnoughLines
        ? text.chars / text.lines
        : std::max(1.0, std::floor(width / std::max(0.1, text.charWidth)) / kWrapWaste);
    const double lines = std::max(1.0, std::ceil(double(chars) / std::max(1.0, perLine)));
    return std::ceil(lines * text.line + (lines - 1) * text.leading);
}

void TranscriptRowEstimate::learnText(Text& text, qsizetype chars, int lines)
{
    // A one-line text says little of how much a line holds.
    if (lines < 2)
        return;
    text.chars += double(chars);
    // The last line is counted as half full: 100 characters on 3 lines count as 2.5 lines, or 40
    // characters per line.
    text.lines += lines - 0.5;
}

// Expects `measured` to be built from the same segment at the same width; otherwise the sums would
// mix unrelated line lengths.
void TranscriptRowEstimate::learn(const AudioTranscript& segment, const TranscriptRowLayout& measured, int width)
{
    // Characters per line depend on the width, so a new width starts both sums again from zero.
    if (width != m_learnedWidth) {
        m_learnedWidth = width;
        m_content.chars = m_content.lines = m_translation.chars = m_translation.lines = 0;
    }
    learnText(m_content, segment.content ? segment.content->size() : 0, measured.content.lineCount());
    if (transcriptRowHasTranslation(segment))
        learnText(m_translation, segment.translation->size(), measured.translation.lineCount());
}

// Changes no sums, so it can be called for rows in any order.
int TranscriptRowEstimate::height(const AudioTranscript& segment, int width) const
{
    // What was learnt at another width does not hold at this one.
    const bool learned = width == m_learnedWidth;
    const double textWidth = transcriptTextWidth(segment, m_shape.showSpeaker, width);
    const double contentHeight = std::max(
        textHeight(m_content, segment.content ? segment.content->size() : 0, textWidth, learned), m_content.minimum);
    std::optional<double> translationHeight;
    if (transcriptRowHasTranslation(segment))
        translationHeight = textHeight(m_translation, segment.translation->size(), textWidth, learned);
    // A speaker advance of 0 is enough here, since it moves only the timeline's left edge and not
    // the height.
    return transcriptRowGeometry(TranscriptRows::showsSpeaker(segment, m_shape.showSpeaker), m_timeline, 0, width,
        contentHeight, translationHeight, m_shape.gap)
        .height;
}
