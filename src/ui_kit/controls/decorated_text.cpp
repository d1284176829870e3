#include "ui_kit/controls/decorated_text.h"

#include "ui_kit/widgets/w_default_text_style.h"
#include "ui_kit/widgets/w_layout_width.h"
#include "ui_kit/widgets/w_paint_color.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

WTextStyle decoratedEffective(const QWidget* widget, const WTextStyle& style)
{
    const std::optional<WTextStyle> inherited = WDefaultTextStyle::of(widget);
    return inherited ? inherited->merge(style) : style;
}

QTextCharFormat decoratedFormat(const WTextStyle& style)
{
    QTextCharFormat format;
    format.setFont(style.toFont());
    if (style.color)
        format.setForeground(wPaintColor(*style.color));
    return format;
}

} // namespace

GradientText::GradientText(
    const QString& text, const WTextStyle& style, const WLinearGradient& gradient, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
    , m_gradient(gradient)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize GradientText::sizeHint() const
{
    const QFontMetricsF metrics(decoratedEffective(this, m_style).toFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height())));
}

void GradientText::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    const QFont font = decoratedEffective(this, m_style).toFont();
    const QFontMetricsF metrics(font);
    const QRectF box(0, 0, metrics.horizontalAdvance(m_text), metrics.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(QPen(QBrush(m_gradient.toQGradient(box)), 1));
    painter.drawText(QPointF(0, metrics.ascent()), m_text);
}

QList<std::pair<int, int>> HighlightText::matches(const QString& text, const QString& term)
{
    QList<std::pair<int, int>> out;
    if (term.isEmpty())
        return out;
    qsizetype from = 0;
    while (from <= text.size()) {
        const qsizetype at = text.indexOf(term, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        out.append({ int(at), int(term.size()) });
        from = at + term.size();
    }
    return out;
}

// The styles in force, resolved once: finding the default style walks the ancestors.
struct HighlightText::Resolved {
    WTextStyle base;
    QFont font;
    QColor color;
    QTextCharFormat highlight;
};

// The text laid out at one width: the lines before the last shown one, and the last one (the
// rest of the text, cut with an ellipsis when it does not fit) laid out on its own.
// Text that all fits on one line serves any wider width.
struct HighlightText::Shaped : WLayoutWidth {
    QTextLayout layout;
    int drawn = 0; // lines of `layout` drawn
    std::unique_ptr<QTextLayout> last;
    int height = 0;
};

namespace {

// How many widths keep their layout: a layout pass asks a few (the hint, the minimum, the final).
constexpr size_t kHighlightWidths = 4;

} // namespace

HighlightText::HighlightText(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

HighlightText::~HighlightText() = default;

const HighlightText::Resolved& HighlightText::resolved() const
{
    if (!m_resolved) {
        auto resolved = std::make_unique<Resolved>();
        resolved->base = decoratedEffective(this, m_params.textStyle);
        resolved->font = resolved->base.toFont();
        resolved->color
            = resolved->base.color ? wPaintColor(*resolved->base.color) : palette().color(QPalette::WindowText);
        resolved->highlight = decoratedFormat(resolved->base.merge(m_params.highlightStyle));
        m_resolved = std::move(resolved);
    }
    return *m_resolved;
}

QSize HighlightText::sizeHint() const
{
    constexpr int kWidest = 480;
    if (!m_naturalWidth) {
        // Laid out at the widest hint first: plain text that fits there on one line gives its
        // width from that layout, which then also serves every width the text fits in.
        const Shaped& widest = shapedAt(kWidest);
        const bool plain = matches(m_params.text, m_params.term).isEmpty() && !m_params.text.isEmpty()
            && !m_params.text.endsWith(QChar::Space) && !m_params.text.isRightToLeft();
        if (plain && widest.wider)
            m_naturalWidth = int(std::ceil(widest.widest)) + 1;
        else if (plain)
            m_naturalWidth = kWidest; // wrapped at the widest hint: wider than it
        else {
            const QFontMetricsF metrics(resolved().font);
            m_naturalWidth = int(std::ceil(metrics.horizontalAdvance(m_params.text))) + 1;
            ++m_layoutsMade;
        }
    }
    const int width = std::min(*m_naturalWidth, kWidest);
    return QSize(width, heightForWidth(width));
}

int HighlightText::heightForWidth(int width) const
{
    return shapedAt(width).height;
}

void HighlightText::paintEvent(QPaintEvent*)
{
    const Shaped& shaped = shapedAt(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(resolved().color);
    for (int i = 0; i < shaped.drawn; ++i)
        shaped.layout.lineAt(i).draw(&painter, QPointF(0, 0));
    if (shaped.last)
        shaped.last->lineAt(0).draw(&painter, QPointF(0, 0));
}

void HighlightText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}

bool HighlightText::event(QEvent* event)
{
    // Moved under another view, or shown there: another default style may be in force.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        restyle();
    return QWidget::event(event);
}

void HighlightText::restyle()
{
    if (!m_resolved)
        return;
    const std::unique_ptr<Resolved> before = std::move(m_resolved);
    const Resolved& now = resolved();
    if (now.font == before->font && now.highlight == before->highlight) {
        if (now.color != before->color)
            update();
        return;
    }
    m_shaped.clear();
    m_naturalWidth.reset();
    updateGeometry();
    update();
}

const HighlightText::Shaped& HighlightText::shapedAt(int width) const
{
    for (auto it = m_shaped.begin(); it != m_shaped.end(); ++it) {
        if (!(*it)->servesWidth(width))
            continue;
        if (std::next(it) != m_shaped.end())
            std::rotate(it, std::next(it), m_shaped.end());
        return *m_shaped.back();
    }
    const Resolved& style = resolved();
    const QFontMetricsF metrics(style.font);
    const int maxLines = std::max(1, m_params.maxLines);
    const QList<std::pair<int, int>> runs = matches(m_params.text, m_params.term);
    auto formatsFrom = [&](int offset, int length) {
        QList<QTextLayout::FormatRange> formats;
        for (const auto& [start, size] : runs) {
            const int s = std::max(start, offset);
            const int e = std::min(start + size, offset + length);
            if (e > s)
                formats.append({ s - offset, e - s, style.highlight });
        }
        return formats;
    };
    auto shaped = std::make_unique<Shaped>();
    shaped->width = width;
    QTextLayout& layout = shaped->layout;
    layout.setText(m_params.text);
    layout.setFont(style.font);
    layout.setCacheEnabled(true);
    layout.setFormats(formatsFrom(0, int(m_params.text.size())));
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
    for (int i = 0; i < layout.lineCount() && (lastStart < 0 || layout.lineAt(i).textStart() < lastStart); ++i) {
        shaped->drawn = i + 1;
        shaped->widest = std::max(shaped->widest, layout.lineAt(i).naturalTextWidth());
    }
    // Right-to-left text sits against the right edge, so its lines move with the width.
    const bool leftToRight = !m_params.text.isRightToLeft();
    shaped->narrower = leftToRight && lastStart < 0;
    shaped->wider = shaped->narrower && shaped->drawn == 1 && layout.lineAt(0).textLength() == m_params.text.size();
    if (lastStart >= 0) {
        // The last line takes the rest of the text, cut with an ellipsis when it does not fit.
        const QString rest = m_params.text.mid(lastStart);
        const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
        const bool cut = shown != rest;
        const int kept = cut ? int(shown.size()) - 1 : int(shown.size());
        shaped->last = std::make_unique<QTextLayout>(shown, style.font);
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
    shaped->height = int(std::ceil(std::max(y, metrics.height())));
    if (m_shaped.size() == kHighlightWidths)
        m_shaped.erase(m_shaped.begin());
    m_shaped.push_back(std::move(shaped));
    return *m_shaped.back();
}
