#include "ui_kit/widgets/w_text.h"

#include "ui_kit/widgets/w_default_text_style.h"
#include "ui_kit/widgets/w_paint_color.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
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

struct Laid {
    std::unique_ptr<QTextLayout> layout;
    int shown = 0;
    bool truncated = false;
};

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

void WText::setText(const QString& text)
{
    if (text == m_text && !m_laidOut.isNull())
        return;
    m_text = text;
    m_laidOut = text;
    m_laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    textChanged();
}

WTextStyle WText::effectiveStyle() const
{
    const WTextStyle ambient = WDefaultTextStyle::of(this).value_or(WTextStyle {});
    return m_options.style ? ambient.merge(*m_options.style) : ambient;
}

QFont WText::effectiveFont() const
{
    return effectiveStyle().toFont().resolve(font());
}

QColor WText::effectiveColor() const
{
    const WTextStyle style = effectiveStyle();
    return style.color ? wPaintColor(*style.color) : palette().color(QPalette::WindowText);
}

double WText::lineHeight() const
{
    const auto fromStyle = effectiveStyle().lineHeightPixels();
    return fromStyle ? *fromStyle : QFontMetricsF(effectiveFont()).height();
}

namespace {

Laid layOut(const QString& text, const QFont& font, double width, const WTextOptions& options)
{
    Laid laid;
    laid.layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option(toAlignment(options.textAlign));
    option.setWrapMode(options.softWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    laid.layout->setTextOption(option);
    const int maxLines = options.maxLines ? std::max(1, *options.maxLines) : std::numeric_limits<int>::max();
    laid.layout->beginLayout();
    for (;;) {
        QTextLine line = laid.layout->createLine();
        if (!line.isValid())
            break;
        if (laid.shown == maxLines) {
            laid.truncated = true;
            break;
        }
        line.setLineWidth(std::max(0.0, width));
        ++laid.shown;
    }
    laid.layout->endLayout();
    laid.shown = std::max(laid.shown, 1); // an empty text still takes one line
    return laid;
}

} // namespace

WText::Lines WText::linesAt(double width) const
{
    const Laid laid = layOut(m_laidOut, effectiveFont(), width, m_options);
    return { laid.shown, laid.truncated };
}

int WText::heightForWidth(int width) const
{
    return int(std::ceil(linesAt(width).count * lineHeight()));
}

QSize WText::sizeHint() const
{
    WTextOptions unwrapped = m_options;
    unwrapped.softWrap = false;
    unwrapped.maxLines.reset();
    const Laid laid = layOut(m_laidOut, effectiveFont(), std::numeric_limits<int>::max() / 4.0, unwrapped);
    double natural = 0;
    for (int i = 0; i < laid.layout->lineCount(); ++i)
        natural = std::max(natural, laid.layout->lineAt(i).naturalTextWidth());
    const int width = int(std::ceil(natural));
    return { width, heightForWidth(width) };
}

QSize WText::minimumSizeHint() const
{
    const bool canNarrow = m_options.softWrap || m_options.overflow != WTextOverflow::clip;
    return { canNarrow ? 0 : sizeHint().width(), int(std::ceil(lineHeight())) };
}

namespace {

// Line `i` of `laid` cut to `width` with an ellipsis, or a null text when it is drawn as laid out.
QString cutLine(const Laid& laid, int i, int shown, const QString& text, const QFontMetricsF& metrics, double width,
    WTextOverflow overflow)
{
    if (overflow == WTextOverflow::clip)
        return {};
    const QTextLine line = laid.layout->lineAt(i);
    const bool last = i + 1 == shown;
    if (!(last && laid.truncated) && line.naturalTextWidth() <= width)
        return {};
    // The rest of the text from this line on, cut with an ellipsis.
    const int length = last && laid.truncated ? -1 : line.textLength();
    QString rest = text.mid(line.textStart(), length);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    const Qt::TextElideMode mode = overflow == WTextOverflow::ellipsisMiddle ? Qt::ElideMiddle : Qt::ElideRight;
    return metrics.elidedText(rest, mode, width);
}

} // namespace

QStringList WText::drawnLines() const
{
    const QFont font = effectiveFont();
    const Laid laid = layOut(m_laidOut, font, width(), m_options);
    const QFontMetricsF metrics(font);
    const int shown = std::min(laid.shown, laid.layout->lineCount());
    QStringList lines;
    for (int i = 0; i < shown; ++i) {
        const QString cut = cutLine(laid, i, shown, m_laidOut, metrics, width(), m_options.overflow);
        if (!cut.isNull()) {
            lines.append(cut);
            continue;
        }
        const QTextLine line = laid.layout->lineAt(i);
        lines.append(m_laidOut.mid(line.textStart(), line.textLength()).trimmed());
    }
    return lines;
}

void WText::paintEvent(QPaintEvent*)
{
    const QFont font = effectiveFont();
    const double width = this->width();
    const Laid laid = layOut(m_laidOut, font, width, m_options);
    const double lineHeight = this->lineHeight();
    const Qt::Alignment align = toAlignment(m_options.textAlign);

    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(effectiveColor());
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const int shown = std::min(laid.shown, laid.layout->lineCount());
    for (int i = 0; i < shown; ++i) {
        QTextLine line = laid.layout->lineAt(i);
        const double top = i * lineHeight;
        const QString cut = cutLine(laid, i, shown, m_laidOut, metrics, width, m_options.overflow);
        if (!cut.isNull()) {
            painter.drawText(
                QRectF(0, top, width, lineHeight), (int(align) & ~int(Qt::AlignJustify)) | Qt::AlignVCenter, cut);
            continue;
        }
        // The glyphs sit in the middle of their line box.
        line.setPosition(QPointF(0, top + (lineHeight - line.height()) / 2));
        line.draw(&painter, QPointF());
    }
}

void WText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        textChanged();
    QWidget::changeEvent(event);
}

bool WText::event(QEvent* event)
{
    // Moved under another view: another default style may be in force.
    if (event->type() == QEvent::ParentChange)
        textChanged();
    return QWidget::event(event);
}

void WText::textChanged()
{
    updateGeometry();
    update();
}
