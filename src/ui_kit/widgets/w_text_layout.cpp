/*
 * Shapes text for measuring and painting, in one class for plain styled text and in another for
 * text with the matches of a term highlighted. In both, heights, drawn lines and painting go
 * through shapedAt(), so what is painted has the same line breaks as what was measured. It returns
 * a kept layout that serves the width or shapes a new one and keeps it, while a change of text,
 * font or highlight drops them all. The natural width is cached beside them and dropped at the
 * same moments.
 */
#include "ui_kit/widgets/w_text_layout.h"

#include "ui_kit/widgets/w_default_text_style.h"
#include "ui_kit/widgets/w_layout_width.h"
#include "ui_kit/widgets/w_paint_color.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// How many widths keep their layout: a layout pass asks a few (the hint, the minimum, the final).
constexpr size_t kTextShapedWidths = 4;
// A width no line reaches.
constexpr double kTextUnbounded = std::numeric_limits<int>::max() / 4.0;

// The kept layout that serves `width`, made the most recently used; null when none does.
template <class Shaped> const Shaped* textShapedFind(std::vector<std::unique_ptr<Shaped>>& kept, double width)
{
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (!(*it)->servesWidth(width))
            continue;
        // The list runs from least to most recently used: finding B in [A, B, C, D] leaves [A, C,
        // D, B].
        if (std::next(it) != kept.end())
            std::rotate(it, std::next(it), kept.end());
        return kept.back().get();
    }
    return nullptr;
}

// Drops the least recently used entry, at the front, once the list is full. The returned reference
// points at the heap object, so it survives moves within the vector, but not its own eviction by
// later calls or a clear.
template <class Shaped> const Shaped& textShapedKeep(std::vector<std::unique_ptr<Shaped>>& kept, std::unique_ptr<Shaped> shaped)
{
    if (kept.size() == kTextShapedWidths)
        kept.erase(kept.begin());
    kept.push_back(std::move(shaped));
    return *kept.back();
}

Qt::Alignment textAlignment(WTextAlign align)
{
    switch (align) {
    case WTextAlign::start:
        return Qt::AlignLeading;
    case WTextAlign::end:
        return Qt::AlignTrailing;
    case WTextAlign::left:
        // AlignAbsolute keeps left at the left in right-to-left text, where a bare AlignLeft means
        // the leading edge and would be mirrored.
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case WTextAlign::right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case WTextAlign::center:
        return Qt::AlignHCenter;
    case WTextAlign::justify:
        return Qt::AlignJustify;
    }
    return Qt::AlignLeading;
}

void textLayOut(QTextLayout& layout, double width, const WTextOptions& options, int& shown, bool& truncated)
{
    QTextOption option(textAlignment(options.textAlign));
    option.setWrapMode(options.softWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    // A limit of zero or less counts as one line.
    const int maxLines = options.maxLines ? std::max(1, *options.maxLines) : std::numeric_limits<int>::max();
    shown = 0;
    truncated = false;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Truncation shows only by asking for one line more than allowed. With a limit of 2 and
        // text for 3 lines, the third createLine() is valid, so `shown` stays 2 while the layout
        // holds 3 lines; loops over the lines to draw must therefore stop at `shown`.
        if (shown == maxLines) {
            truncated = true;
            break;
        }
        line.setLineWidth(std::max(0.0, width));
        ++shown;
    }
    layout.endLayout();
    shown = std::max(shown, 1); // an empty text still takes one line
}

// Line `i` of `layout` cut to `width` with an ellipsis, or a null text when it is drawn as laid out.
QString textCutLine(const QTextLayout& layout, bool truncated, int i, int shown, const QString& text,
    const QFontMetricsF& metrics, double width, WTextOverflow overflow)
{
    if (overflow == WTextOverflow::clip)
        return {};
    const QTextLine line = layout.lineAt(i);
    const bool last = i + 1 == shown;
    // Two cases need a cut: the last shown line when text remains after it, and any line wider
    // than the width, as happens without wrapping.
    if (!(last && truncated) && line.naturalTextWidth() <= width)
        return {};
    // The rest of the text from this line on, cut with an ellipsis.
    const int length = last && truncated ? -1 : line.textLength();
    // A length of -1 takes everything to the end of the text, so the last line fills up with what
    // follows it before the ellipsis. Line separators become spaces to keep the result on one
    // line.
    QString rest = text.mid(line.textStart(), length);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    const Qt::TextElideMode mode = overflow == WTextOverflow::ellipsisMiddle ? Qt::ElideMiddle : Qt::ElideRight;
    return metrics.elidedText(rest, mode, width);
}

QTextCharFormat highlightFormat(const WTextStyle& style)
{
    QTextCharFormat format;
    format.setFont(style.toFont());
    if (style.color)
        format.setForeground(wPaintColor(*style.color));
    return format;
}

} // namespace

// The text laid out at one width: its lines, and for each line cut with an ellipsis the cut text
// laid out on its own.
struct WTextLayout::Shaped : WLayoutWidth {
    QTextLayout layout;
    int shown = 1;
    bool truncated = false;
    std::vector<std::unique_ptr<QTextLayout>> cuts; // per shown line; null where it is drawn as laid out
};

// `context` must not be null: its font fills whatever the style's font leaves unset, and its
// palette gives the colour when the style has none.
WTextLayout::Style WTextLayout::resolve(const QWidget* context, const std::optional<WTextStyle>& style)
{
    Style resolved;
    const WTextStyle ambient = WDefaultTextStyle::of(context).value_or(WTextStyle {});
    resolved.style = style ? ambient.merge(*style) : ambient;
    resolved.font = resolved.style.toFont().resolve(context->font());
    resolved.color = resolved.style.color ? wPaintColor(*resolved.style.color) : context->palette().color(QPalette::WindowText);
    const auto fromStyle = resolved.style.lineHeightPixels();
    resolved.lineHeight = fromStyle ? *fromStyle : QFontMetricsF(resolved.font).height();
    return resolved;
}

WTextLayout::WTextLayout(WTextOptions options)
    : m_options(std::move(options))
{ }

// The destructor and moves are defined here because they may have to delete a Shaped, which is a
// complete type only from this point on.
WTextLayout::~WTextLayout() = default;
WTextLayout::WTextLayout(WTextLayout&&) noexcept = default;
WTextLayout& WTextLayout::operator=(WTextLayout&&) noexcept = default;

bool WTextLayout::setText(const QString& text)
{
    // A null QString equals an empty one, so comparing the texts alone would dismiss a first call
    // with "" as no change; the null check on m_laidOut lets it through.
    if (text == m_text && !m_laidOut.isNull())
        return false;
    m_text = text;
    m_laidOut = text;
    // QTextLayout breaks a line at the line separator, not at a line feed. One character replaces
    // one, so positions in m_laidOut are also positions in m_text.
    m_laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    forget();
    return true;
}

bool WTextLayout::setFont(const QFont& font, double lineHeight)
{
    // Callers may set the font before every read, so an equal one must return before forget(), or
    // each measure would shape the text anew.
    if (font == m_font && lineHeight == m_lineHeight)
        return false;
    m_font = font;
    m_lineHeight = lineHeight;
    forget();
    return true;
}

void WTextLayout::forget()
{
    m_shaped.clear();
    m_naturalWidth.reset();
}

const WTextLayout::Shaped& WTextLayout::shapedAt(double width) const
{
    if (const Shaped* kept = textShapedFind(m_shaped, width))
        return *kept;
    auto shaped = std::make_unique<Shaped>();
    shaped->width = width;
    shaped->layout.setText(m_laidOut);
    shaped->layout.setFont(m_font);
    // Keeps the shaped glyphs after endLayout(), so later measuring and drawing need not shape
    // them again.
    shaped->layout.setCacheEnabled(true);
    textLayOut(shaped->layout, width, m_options, shaped->shown, shaped->truncated);
    ++m_layoutsMade;
    // Each line sits in the middle of its line box; a cut line is laid out once, unwrapped.
    const QFontMetricsF metrics(m_font);
    // `shown` is at least 1 even if the layout made no line, so the smaller number keeps lineAt()
    // in range.
    const int shown = std::min(shaped->shown, shaped->layout.lineCount());
    shaped->cuts.resize(size_t(shown));
    // Left-aligned left-to-right lines sit at the same place whatever the width.
    const WTextAlign align = m_options.textAlign;
    // Centred, right-aligned and justified lines move with the width, and truncated text may show
    // more at a wider one, so such a layout holds for its own width only.
    bool reusable = !shaped->truncated && !m_laidOut.isRightToLeft()
        && (align == WTextAlign::start || align == WTextAlign::left);
    bool hardBreaks = true;
    for (int i = 0; i < shown; ++i) {
        QTextLine line = shaped->layout.lineAt(i);
        shaped->widest = std::max(shaped->widest, line.naturalTextWidth());
        // A line that does not start just after a separator was wrapped by the width. In
        // "one\ntwo" the second line starts at 4 and position 3 is a separator; in a wrapped "one
        // two" position 3 is a space, and a wider layout could join the lines again.
        if (i > 0 && m_laidOut.at(line.textStart() - 1) != QChar::LineSeparator)
            hardBreaks = false;
        const double top = i * m_lineHeight;
        line.setPosition(QPointF(0, top + (m_lineHeight - line.height()) / 2));
        const QString cut
            = textCutLine(shaped->layout, shaped->truncated, i, shown, m_laidOut, metrics, width, m_options.overflow);
        if (cut.isNull())
            continue;
        // Where the ellipsis falls depends on the exact width.
        reusable = false;
        auto cutLayout = std::make_unique<QTextLayout>(cut, m_font);
        cutLayout->setCacheEnabled(true);
        cutLayout->beginLayout();
        QTextLine only = cutLayout->createLine();
        only.setLineWidth(0x01000000);
        only.setPosition(QPointF(0, 0));
        cutLayout->endLayout();
        shaped->cuts[size_t(i)] = std::move(cutLayout);
    }
    // Breaks survive a narrower width as long as the widest line still fits: a word that did not
    // fit on a line at 200 does not fit at 180 either. Going wider keeps them only if no break
    // came from wrapping.
    shaped->narrower = reusable;
    shaped->wider = reusable && (hardBreaks || !m_options.softWrap);
    return textShapedKeep(m_shaped, std::move(shaped));
}

WTextLayout::Lines WTextLayout::linesAt(double width) const
{
    const Shaped& shaped = shapedAt(width);
    return { shaped.shown, shaped.truncated };
}

int WTextLayout::heightForWidth(int width) const
{
    // Rounded up after multiplying, so that no fraction is lost per line: 3 lines of 18.4 make
    // 55.2 and give 56.
    return int(std::ceil(linesAt(width).count * m_lineHeight));
}

int WTextLayout::naturalWidth() const
{
    const bool leftAligned = m_options.textAlign == WTextAlign::start || m_options.textAlign == WTextAlign::left;
    // Tries the unbounded layout first because it is kept and can serve later widths too, which
    // saves a second shaping. It gives no answer for text cut by maxLines or running right to
    // left; those take the separate measure below.
    if (!m_naturalWidth && leftAligned) {
        // Laid out at that width, and all shown, the lines serve every width they fit in.
        const Shaped& unbounded = shapedAt(kTextUnbounded);
        if (unbounded.wider)
            m_naturalWidth = int(std::ceil(unbounded.widest));
    }
    if (!m_naturalWidth) {
        // Measures each hard line in full, without the line limit, so lines that maxLines hides
        // count towards the natural width as well. This layout is thrown away after measuring.
        WTextOptions unwrapped = m_options;
        unwrapped.softWrap = false;
        unwrapped.maxLines.reset();
        QTextLayout layout(m_laidOut, m_font);
        int shown = 0;
        bool truncated = false;
        textLayOut(layout, kTextUnbounded, unwrapped, shown, truncated);
        ++m_layoutsMade;
        double natural = 0;
        for (int i = 0; i < layout.lineCount(); ++i)
            natural = std::max(natural, layout.lineAt(i).naturalTextWidth());
        m_naturalWidth = int(std::ceil(natural));
    }
    return *m_naturalWidth;
}

QStringList WTextLayout::drawnLines(double width) const
{
    const Shaped& shaped = shapedAt(width);
    const int shown = std::min(shaped.shown, shaped.layout.lineCount());
    QStringList lines;
    for (int i = 0; i < shown; ++i) {
        if (const QTextLayout* cut = shaped.cuts[size_t(i)].get()) {
            lines.append(cut->text());
            continue;
        }
        const QTextLine line = shaped.layout.lineAt(i);
        // Trimming takes off the separator or the space at which the line was broken.
        lines.append(m_laidOut.mid(line.textStart(), line.textLength()).trimmed());
    }
    return lines;
}

void WTextLayout::paint(QPainter& painter, double width, const QColor& color, Qt::LayoutDirection direction) const
{
    const Shaped& shaped = shapedAt(width);
    // Needed for cut lines only: uncut ones were aligned by their own layout, while a cut line is
    // laid out without alignment and gets its x here.
    const Qt::Alignment align = QStyle::visualAlignment(direction, textAlignment(m_options.textAlign));
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color);
    painter.setFont(m_font);
    const int shown = std::min(shaped.shown, shaped.layout.lineCount());
    for (int i = 0; i < shown; ++i) {
        const QTextLayout* cut = shaped.cuts[size_t(i)].get();
        if (!cut) {
            // Drawn at the origin because shapedAt() has already set the line's position.
            shaped.layout.lineAt(i).draw(&painter, QPointF());
            continue;
        }
        // Placed as a one-line text drawn in its line box: centred across it, aligned along it.
        const QTextLine line = cut->lineAt(0);
        const double advance = line.horizontalAdvance();
        // For a width of 100 and an advance of 80, x is 20 at the right, 10 in the centre and 0
        // otherwise.
        double x = 0;
        if (align & Qt::AlignRight)
            x = width - advance;
        else if (align & Qt::AlignHCenter)
            x = (width - advance) / 2;
        const double y = i * m_lineHeight + (m_lineHeight - (line.ascent() + line.descent())) / 2;
        line.draw(&painter, QPointF(x, y));
    }
}

// The text laid out at one width: the lines before the last shown one, and the last one (the
// rest of the text, cut with an ellipsis when it does not fit) laid out on its own.
// Text that all fits on one line serves any wider width.
struct WHighlightLayout::Shaped : WLayoutWidth {
    QTextLayout layout;
    int drawn = 0; // lines of `layout` drawn
    // Null when the text ends before reaching the last allowed line.
    std::unique_ptr<QTextLayout> last;
    int height = 0;
};

WHighlightLayout::Style WHighlightLayout::resolve(
    const QWidget* context, const WTextStyle& textStyle, const WTextStyle& highlightStyle)
{
    Style resolved;
    const std::optional<WTextStyle> inherited = WDefaultTextStyle::of(context);
    resolved.base = inherited ? inherited->merge(textStyle) : textStyle;
    resolved.font = resolved.base.toFont();
    resolved.color = resolved.base.color ? wPaintColor(*resolved.base.color) : context->palette().color(QPalette::WindowText);
    // Merged over the base style, so a highlight that sets only a colour keeps the font of the
    // text around it.
    resolved.highlight = highlightFormat(resolved.base.merge(highlightStyle));
    return resolved;
}

WHighlightLayout::WHighlightLayout(QString term, QString text, int maxLines)
    : m_term(std::move(term))
    , m_text(std::move(text))
    , m_maxLines(maxLines)
{ }

WHighlightLayout::~WHighlightLayout() = default;
WHighlightLayout::WHighlightLayout(WHighlightLayout&&) noexcept = default;
WHighlightLayout& WHighlightLayout::operator=(WHighlightLayout&&) noexcept = default;

bool WHighlightLayout::setStyle(const QFont& font, const QTextCharFormat& highlight)
{
    // The highlight counts as well as the font, since its own font can change line widths and
    // breaks. The text colour does not: it comes in with each paint.
    if (font == m_font && highlight == m_highlight)
        return false;
    m_font = font;
    m_highlight = highlight;
    m_shaped.clear();
    m_naturalWidth.reset();
    return true;
}

QList<std::pair<int, int>> WHighlightLayout::matches(const QString& text, const QString& term)
{
    QList<std::pair<int, int>> out;
    // An empty term is found at every position without moving `from` on, so the loop below would
    // not end.
    if (term.isEmpty())
        return out;
    qsizetype from = 0;
    while (from <= text.size()) {
        const qsizetype at = text.indexOf(term, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        out.append({ int(at), int(term.size()) });
        // Continues after the match, so matches do not overlap: "aa" in "aaaa" gives (0, 2) and
        // (2, 2), and in "aaa" only (0, 2).
        from = at + term.size();
    }
    return out;
}

int WHighlightLayout::heightForWidth(int width) const
{
    return shapedAt(width).height;
}

// The first result stays until setStyle() changes something, whatever `widest` later calls pass.
int WHighlightLayout::naturalWidth(int widest) const
{
    if (!m_naturalWidth) {
        // Laid out at the widest width asked first: plain text that fits there on one line gives
        // its width from that layout, which then also serves every width the text fits in.
        const Shaped& shaped = shapedAt(widest);
        // A line's natural width leaves out trailing spaces, so text ending in one is measured by
        // its advance instead, as is text that is empty, has matches or runs right to left.
        const bool plain = matches(m_text, m_term).isEmpty() && !m_text.isEmpty() && !m_text.endsWith(QChar::Space)
            && !m_text.isRightToLeft();
        // A widest line of 84.3 gives 85 + 1 = 86.
        if (plain && shaped.wider)
            m_naturalWidth = int(std::ceil(shaped.widest)) + 1;
        else if (plain)
            m_naturalWidth = widest; // wrapped at the widest width: wider than it
        else {
            const QFontMetricsF metrics(m_font);
            m_naturalWidth = int(std::ceil(metrics.horizontalAdvance(m_text))) + 1;
            ++m_layoutsMade;
        }
    }
    return *m_naturalWidth;
}

QStringList WHighlightLayout::drawnLines(int width) const
{
    const Shaped& shaped = shapedAt(width);
    QStringList lines;
    for (int i = 0; i < shaped.drawn; ++i) {
        const QTextLine line = shaped.layout.lineAt(i);
        lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    if (shaped.last)
        lines.append(shaped.last->text());
    return lines;
}

void WHighlightLayout::paint(QPainter& painter, int width, const QColor& color) const
{
    const Shaped& shaped = shapedAt(width);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color);
    for (int i = 0; i < shaped.drawn; ++i)
        shaped.layout.lineAt(i).draw(&painter, QPointF(0, 0));
    if (shaped.last)
        shaped.last->lineAt(0).draw(&painter, QPointF(0, 0));
}

const WHighlightLayout::Shaped& WHighlightLayout::shapedAt(int width) const
{
    if (const Shaped* kept = textShapedFind(m_shaped, width))
        return *kept;
    const QFontMetricsF metrics(m_font);
    const int maxLines = std::max(1, m_maxLines);
    const QList<std::pair<int, int>> runs = matches(m_text, m_term);
    // Clips the matches to a stretch of the text and counts them from its start: a match at 8 of
    // length 4, seen from offset 10, becomes start 0 and length 2.
    auto formatsFrom = [&](int offset, int length) {
        QList<QTextLayout::FormatRange> formats;
        for (const auto& [start, size] : runs) {
            const int s = std::max(start, offset);
            const int e = std::min(start + size, offset + length);
            if (e > s)
                formats.append({ s - offset, e - s, m_highlight });
        }
        return formats;
    };
    auto shaped = std::make_unique<Shaped>();
    shaped->width = width;
    QTextLayout& layout = shaped->layout;
    layout.setText(m_text);
    layout.setFont(m_font);
    layout.setCacheEnabled(true);
    layout.setFormats(formatsFrom(0, int(m_text.size())));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    int lines = 0;
    int lastStart = -1;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Only the start of the last allowed line matters, because the rest of the text is laid
        // out apart from there. With one line allowed this happens at once, with lastStart 0.
        if (lines == maxLines - 1) {
            lastStart = line.textStart();
            ++lines;
            break;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    ++m_layoutsMade;
    // The layout also contains the line at lastStart, which `last` replaces, so counting stops
    // before it. With a limit of 3 reached, `drawn` is 2.
    for (int i = 0; i < layout.lineCount() && (lastStart < 0 || layout.lineAt(i).textStart() < lastStart); ++i) {
        shaped->drawn = i + 1;
        shaped->widest = std::max(shaped->widest, layout.lineAt(i).naturalTextWidth());
    }
    // Right-to-left text sits against the right edge, so its lines move with the width.
    const bool leftToRight = !m_text.isRightToLeft();
    // Once the last line is laid out apart, its cut depends on the width, so the layout does not
    // serve narrower ones.
    shaped->narrower = leftToRight && lastStart < 0;
    shaped->wider = shaped->narrower && shaped->drawn == 1 && layout.lineAt(0).textLength() == m_text.size();
    if (lastStart >= 0) {
        // The last line takes the rest of the text, cut with an ellipsis when it does not fit.
        const QString rest = m_text.mid(lastStart);
        const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
        const bool cut = shown != rest;
        // The ellipsis counts as one character and stays out of the highlight: for "sear…" 5
        // characters are shown and 4 can be highlighted.
        const int kept = cut ? int(shown.size()) - 1 : int(shown.size());
        shaped->last = std::make_unique<QTextLayout>(shown, m_font);
        shaped->last->setCacheEnabled(true);
        shaped->last->setFormats(formatsFrom(lastStart, kept));
        shaped->last->beginLayout();
        QTextLine line = shaped->last->createLine();
        line.setLineWidth(width * 2);
        line.setPosition(QPointF(0, y));
        shaped->last->endLayout();
        y += line.height();
        shaped->widest = std::max(shaped->widest, line.naturalTextWidth());
        // One line shown whole: any wider width shows it whole too.
        shaped->wider = leftToRight && lastStart == 0 && !cut;
    }
    // At least one line of the plain font high, and rounded up: two lines of 17.6 make 35.2 and
    // give 36.
    shaped->height = int(std::ceil(std::max(y, metrics.height())));
    return textShapedKeep(m_shaped, std::move(shaped));
}
