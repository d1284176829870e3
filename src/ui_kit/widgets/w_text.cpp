#include "ui_kit/widgets/w_text.h"

#include "ui_kit/widgets/w_default_text_style.h"
#include "ui_kit/widgets/w_layout_width.h"
#include "ui_kit/widgets/w_paint_color.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

Qt::Alignment toAlignment(WTextAlign align)
{
    switch (align) {
    case WTextAlign::start:
        return Qt::AlignLeading;
    case WTextAlign::end:
        return Qt::AlignTrailing;
    case WTextAlign::left:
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

} // namespace

// The style in force, resolved once per content: walking the ancestors for the default style is
// not free, and every measure and paint needs it.
struct WText::Resolved {
    WTextStyle style;
    QFont font;
    QColor color;
    double lineHeight = 0;
};

// The text laid out at one width: its lines, and for each line cut with an ellipsis the cut text
// laid out on its own.
struct WText::Shaped : WLayoutWidth {
    QTextLayout layout;
    int shown = 1;
    bool truncated = false;
    std::vector<std::unique_ptr<QTextLayout>> cuts; // per shown line; null where it is drawn as laid out
};

namespace {

// How many widths keep their layout: a layout pass asks a few (the hint, the minimum, the final).
constexpr size_t kShapedWidths = 4;
// A width no line reaches.
constexpr double kUnbounded = std::numeric_limits<int>::max() / 4.0;

} // namespace

WText::WText(QString text, WTextOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setText(text);
}

WText::~WText() = default;

void WText::setText(const QString& text)
{
    if (text == m_text && !m_laidOut.isNull())
        return;
    m_text = text;
    m_laidOut = text;
    m_laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_shaped.clear();
    m_naturalWidth.reset();
    textChanged();
}

const WText::Resolved& WText::resolved() const
{
    if (!m_resolved) {
        auto resolved = std::make_unique<Resolved>();
        const WTextStyle ambient = WDefaultTextStyle::of(this).value_or(WTextStyle {});
        resolved->style = m_options.style ? ambient.merge(*m_options.style) : ambient;
        resolved->font = resolved->style.toFont().resolve(font());
        resolved->color
            = resolved->style.color ? wPaintColor(*resolved->style.color) : palette().color(QPalette::WindowText);
        const auto fromStyle = resolved->style.lineHeightPixels();
        resolved->lineHeight = fromStyle ? *fromStyle : QFontMetricsF(resolved->font).height();
        m_resolved = std::move(resolved);
    }
    return *m_resolved;
}

WTextStyle WText::effectiveStyle() const
{
    return resolved().style;
}

QFont WText::effectiveFont() const
{
    return resolved().font;
}

QColor WText::effectiveColor() const
{
    return resolved().color;
}

double WText::lineHeight() const
{
    return resolved().lineHeight;
}

namespace {

void layOut(QTextLayout& layout, double width, const WTextOptions& options, int& shown, bool& truncated)
{
    QTextOption option(toAlignment(options.textAlign));
    option.setWrapMode(options.softWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    const int maxLines = options.maxLines ? std::max(1, *options.maxLines) : std::numeric_limits<int>::max();
    shown = 0;
    truncated = false;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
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
QString cutLine(const QTextLayout& layout, bool truncated, int i, int shown, const QString& text,
    const QFontMetricsF& metrics, double width, WTextOverflow overflow)
{
    if (overflow == WTextOverflow::clip)
        return {};
    const QTextLine line = layout.lineAt(i);
    const bool last = i + 1 == shown;
    if (!(last && truncated) && line.naturalTextWidth() <= width)
        return {};
    // The rest of the text from this line on, cut with an ellipsis.
    const int length = last && truncated ? -1 : line.textLength();
    QString rest = text.mid(line.textStart(), length);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    const Qt::TextElideMode mode = overflow == WTextOverflow::ellipsisMiddle ? Qt::ElideMiddle : Qt::ElideRight;
    return metrics.elidedText(rest, mode, width);
}

} // namespace

const WText::Shaped& WText::shapedAt(double width) const
{
    for (auto it = m_shaped.begin(); it != m_shaped.end(); ++it) {
        if (!(*it)->servesWidth(width))
            continue;
        if (std::next(it) != m_shaped.end())
            std::rotate(it, std::next(it), m_shaped.end());
        return *m_shaped.back();
    }
    const Resolved& style = resolved();
    auto shaped = std::make_unique<Shaped>();
    shaped->width = width;
    shaped->layout.setText(m_laidOut);
    shaped->layout.setFont(style.font);
    shaped->layout.setCacheEnabled(true);
    layOut(shaped->layout, width, m_options, shaped->shown, shaped->truncated);
    ++m_layoutsMade;
    // Each line sits in the middle of its line box; a cut line is laid out once, unwrapped.
    const QFontMetricsF metrics(style.font);
    const int shown = std::min(shaped->shown, shaped->layout.lineCount());
    shaped->cuts.resize(size_t(shown));
    // Left-aligned left-to-right lines sit at the same place whatever the width.
    const WTextAlign align = m_options.textAlign;
    bool reusable = !shaped->truncated && !m_laidOut.isRightToLeft()
        && (align == WTextAlign::start || align == WTextAlign::left);
    bool hardBreaks = true;
    for (int i = 0; i < shown; ++i) {
        QTextLine line = shaped->layout.lineAt(i);
        shaped->widest = std::max(shaped->widest, line.naturalTextWidth());
        if (i > 0 && m_laidOut.at(line.textStart() - 1) != QChar::LineSeparator)
            hardBreaks = false;
        const double top = i * style.lineHeight;
        line.setPosition(QPointF(0, top + (style.lineHeight - line.height()) / 2));
        const QString cut
            = cutLine(shaped->layout, shaped->truncated, i, shown, m_laidOut, metrics, width, m_options.overflow);
        if (cut.isNull())
            continue;
        reusable = false;
        auto cutLayout = std::make_unique<QTextLayout>(cut, style.font);
        cutLayout->setCacheEnabled(true);
        cutLayout->beginLayout();
        QTextLine only = cutLayout->createLine();
        only.setLineWidth(0x01000000);
        only.setPosition(QPointF(0, 0));
        cutLayout->endLayout();
        shaped->cuts[size_t(i)] = std::move(cutLayout);
    }
    shaped->narrower = reusable;
    shaped->wider = reusable && (hardBreaks || !m_options.softWrap);
    if (m_shaped.size() == kShapedWidths)
        m_shaped.erase(m_shaped.begin());
    m_shaped.push_back(std::move(shaped));
    return *m_shaped.back();
}

WText::Lines WText::linesAt(double width) const
{
    const Shaped& shaped = shapedAt(width);
    return { shaped.shown, shaped.truncated };
}

int WText::heightForWidth(int width) const
{
    return int(std::ceil(linesAt(width).count * lineHeight()));
}

QSize WText::sizeHint() const
{
    const bool leftAligned = m_options.textAlign == WTextAlign::start || m_options.textAlign == WTextAlign::left;
    if (!m_naturalWidth && leftAligned) {
        // The widest line with no wrapping and no line limit. Laid out at that width, and all
        // shown, the lines serve every width they fit in.
        const Shaped& unbounded = shapedAt(kUnbounded);
        if (unbounded.wider)
            m_naturalWidth = int(std::ceil(unbounded.widest));
    }
    if (!m_naturalWidth) {
        WTextOptions unwrapped = m_options;
        unwrapped.softWrap = false;
        unwrapped.maxLines.reset();
        QTextLayout layout(m_laidOut, effectiveFont());
        int shown = 0;
        bool truncated = false;
        layOut(layout, kUnbounded, unwrapped, shown, truncated);
        ++m_layoutsMade;
        double natural = 0;
        for (int i = 0; i < layout.lineCount(); ++i)
            natural = std::max(natural, layout.lineAt(i).naturalTextWidth());
        m_naturalWidth = int(std::ceil(natural));
    }
    return { *m_naturalWidth, heightForWidth(*m_naturalWidth) };
}

QSize WText::minimumSizeHint() const
{
    const bool canNarrow = m_options.softWrap || m_options.overflow != WTextOverflow::clip;
    return { canNarrow ? 0 : sizeHint().width(), int(std::ceil(lineHeight())) };
}

QStringList WText::drawnLines() const
{
    const Shaped& shaped = shapedAt(width());
    const int shown = std::min(shaped.shown, shaped.layout.lineCount());
    QStringList lines;
    for (int i = 0; i < shown; ++i) {
        if (const QTextLayout* cut = shaped.cuts[size_t(i)].get()) {
            lines.append(cut->text());
            continue;
        }
        const QTextLine line = shaped.layout.lineAt(i);
        lines.append(m_laidOut.mid(line.textStart(), line.textLength()).trimmed());
    }
    return lines;
}

void WText::paintEvent(QPaintEvent*)
{
    const Resolved& style = resolved();
    const Shaped& shaped = shapedAt(width());
    const double lineHeight = style.lineHeight;
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), toAlignment(m_options.textAlign));

    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(style.color);
    painter.setFont(style.font);
    const int shown = std::min(shaped.shown, shaped.layout.lineCount());
    for (int i = 0; i < shown; ++i) {
        const QTextLayout* cut = shaped.cuts[size_t(i)].get();
        if (!cut) {
            shaped.layout.lineAt(i).draw(&painter, QPointF());
            continue;
        }
        // Placed as a one-line text drawn in its line box: centred across it, aligned along it.
        const QTextLine line = cut->lineAt(0);
        const double advance = line.horizontalAdvance();
        double x = 0;
        if (align & Qt::AlignRight)
            x = width() - advance;
        else if (align & Qt::AlignHCenter)
            x = (width() - advance) / 2;
        const double y = i * lineHeight + (lineHeight - (line.ascent() + line.descent())) / 2;
        line.draw(&painter, QPointF(x, y));
    }
}

void WText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}

bool WText::event(QEvent* event)
{
    // Moved under another view, or shown there: another default style may be in force.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        restyle();
    return QWidget::event(event);
}

void WText::restyle()
{
    if (!m_resolved) {
        textChanged();
        return;
    }
    const std::unique_ptr<Resolved> before = std::move(m_resolved);
    const Resolved& now = resolved();
    if (now.font == before->font && now.lineHeight == before->lineHeight) {
        if (now.color != before->color)
            update();
        return;
    }
    m_shaped.clear();
    m_naturalWidth.reset();
    textChanged();
}

void WText::textChanged()
{
    updateGeometry();
    update();
}
