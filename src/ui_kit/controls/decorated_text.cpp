/*
 * Draws text in two ways: a single line filled with a gradient, and text of limited lines with a
 * searched term highlighted. The first resolves its style anew for each measurement and painting.
 * The second keeps the resolved style in m_resolved and leaves both jobs to m_layout; events that
 * may bring another default style go through restyle(), which compares old and new to redo as
 * little as possible.
 */
#include "ui_kit/controls/decorated_text.h"

#include "ui_kit/widgets/w_default_text_style.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

WTextStyle decoratedEffective(const QWidget* widget, const WTextStyle& style)
{
    const std::optional<WTextStyle> inherited = WDefaultTextStyle::of(widget);
    return inherited ? inherited->merge(style) : style;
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
    // Rounded up, so a text 41.2 wide asks for 42 and its last glyph is not cut.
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
    // Text is painted with the pen, so the gradient goes in as the pen's brush.
    painter.setPen(QPen(QBrush(m_gradient.toQGradient(box)), 1));
    // The y given to drawText is the baseline; the ascent puts the top of the line at 0.
    painter.drawText(QPointF(0, metrics.ascent()), m_text);
}

HighlightText::HighlightText(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_layout(m_params.term, m_params.text, m_params.maxLines)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

HighlightText::~HighlightText() = default;

// The styles in force, resolved once: finding the default style walks the ancestors.
const WHighlightLayout::Style& HighlightText::resolved() const
{
    if (!m_resolved)
        m_resolved = std::make_unique<WHighlightLayout::Style>(
            WHighlightLayout::resolve(this, m_params.textStyle, m_params.highlightStyle));
    return *m_resolved;
}

const WHighlightLayout& HighlightText::layout() const
{
    const WHighlightLayout::Style& style = resolved();
    m_layout.setStyle(style.font, style.highlight);
    return m_layout;
}

QSize HighlightText::sizeHint() const
{
    constexpr int kWidest = 480;
    // A natural width of 200 is kept; one of 600 becomes 480, and the height is then that of the
    // text at 480.
    const int width = std::min(layout().naturalWidth(kWidest), kWidest);
    return QSize(width, heightForWidth(width));
}

int HighlightText::heightForWidth(int width) const
{
    return layout().heightForWidth(width);
}

void HighlightText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    layout().paint(painter, width(), resolved().color);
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
    // Nothing has been resolved yet, so the first use will find the current style by itself.
    if (!m_resolved)
        return;
    // Moving the old style out leaves m_resolved empty, which makes resolved() look it up again.
    const std::unique_ptr<WHighlightLayout::Style> before = std::move(m_resolved);
    const WHighlightLayout::Style& now = resolved();
    // Colour does not change the shape of the text, so a new colour needs a repaint and no new
    // geometry.
    if (now.font == before->font && now.highlight == before->highlight) {
        if (now.color != before->color)
            update();
        return;
    }
    m_layout.setStyle(now.font, now.highlight);
    updateGeometry();
    update();
}
