#include "ui_kit/controls/decorated_text.h"

#include "ui_kit/widgets/w_default_text_style.h"
#include "ui_kit/widgets/w_paint_color.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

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

HighlightText::HighlightText(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize HighlightText::sizeHint() const
{
    const QFontMetricsF metrics(decoratedEffective(this, m_params.textStyle).toFont());
    const int width = int(std::ceil(metrics.horizontalAdvance(m_params.text))) + 1;
    return QSize(std::min(width, 480), heightForWidth(std::min(width, 480)));
}

int HighlightText::heightForWidth(int width) const
{
    return layOut(width, nullptr);
}

void HighlightText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    layOut(width(), &painter);
}

int HighlightText::layOut(int width, QPainter* painter) const
{
    const WTextStyle base = decoratedEffective(this, m_params.textStyle);
    const WTextStyle highlight = base.merge(m_params.highlightStyle);
    const QFont font = base.toFont();
    const QFontMetricsF metrics(font);
    const int maxLines = std::max(1, m_params.maxLines);
    const QList<std::pair<int, int>> runs = matches(m_params.text, m_params.term);
    auto formatsFrom = [&](int offset, int length) {
        QList<QTextLayout::FormatRange> formats;
        for (const auto& [start, size] : runs) {
            const int s = std::max(start, offset);
            const int e = std::min(start + size, offset + length);
            if (e > s)
                formats.append({ s - offset, e - s, decoratedFormat(highlight) });
        }
        return formats;
    };
    const QColor color = base.color ? wPaintColor(*base.color) : palette().color(QPalette::WindowText);
    QTextLayout layout(m_params.text, font);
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
    if (painter) {
        painter->setPen(color);
        for (int i = 0; i < layout.lineCount() && (lastStart < 0 || layout.lineAt(i).textStart() < lastStart); ++i)
            layout.lineAt(i).draw(painter, QPointF(0, 0));
    }
    if (lastStart >= 0) {
        // The last line takes the rest of the text, cut with an ellipsis when it does not fit.
        const QString rest = m_params.text.mid(lastStart);
        QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
        const bool cut = shown != rest;
        const int kept = cut ? int(shown.size()) - 1 : int(shown.size());
        QTextLayout last(shown, font);
        QList<QTextLayout::FormatRange> formats = formatsFrom(lastStart, kept);
        last.setFormats(formats);
        last.beginLayout();
        QTextLine line = last.createLine();
        line.setLineWidth(width * 2);
        line.setPosition(QPointF(0, y));
        last.endLayout();
        if (painter) {
            painter->setPen(color);
            line.draw(painter, QPointF(0, 0));
        }
        y += line.height();
    }
    return int(std::ceil(std::max(y, metrics.height())));
}
