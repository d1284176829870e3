/*
 * Joins a shared text layout to a widget: measuring and painting both go through layout(), which
 * hands the resolved font and line height to m_layout first. The resolved style is kept until an
 * event that may change it calls restyle(), which decides between a new measure and a mere
 * repaint.
 */
#include "ui_kit/widgets/w_text.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

WText::WText(QString text, WTextOptions options, QWidget* parent)
    : QWidget(parent)
    , m_layout(std::move(options))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only when the policy carries this flag; without it wrapped
    // text would get the height of its size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setText(text);
}

WText::~WText() = default;

void WText::setText(const QString& text)
{
    if (!m_layout.setText(text))
        return;
    updateGeometry();
    update();
}

// The style in force, resolved once per content: walking the ancestors for the default style is
// not free, and every measure and paint needs it.
const WTextLayout::Style& WText::resolved() const
{
    if (!m_resolved)
        m_resolved = std::make_unique<WTextLayout::Style>(WTextLayout::resolve(this, m_layout.options().style));
    return *m_resolved;
}

const WTextLayout& WText::layout() const
{
    const WTextLayout::Style& style = resolved();
    // Cheap to repeat: an unchanged font and line height leave the kept layouts alone.
    m_layout.setFont(style.font, style.lineHeight);
    return m_layout;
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

WText::Lines WText::linesAt(double width) const
{
    return layout().linesAt(width);
}

int WText::heightForWidth(int width) const
{
    return layout().heightForWidth(width);
}

QSize WText::sizeHint() const
{
    const int natural = layout().naturalWidth();
    return { natural, heightForWidth(natural) };
}

QSize WText::minimumSizeHint() const
{
    const WTextOptions& options = m_layout.options();
    // Text that wraps or takes an ellipsis can shrink to any width; unwrapped, clipped text asks
    // for its full natural width.
    const bool canNarrow = options.softWrap || options.overflow != WTextOverflow::clip;
    return { canNarrow ? 0 : sizeHint().width(), int(std::ceil(lineHeight())) };
}

QStringList WText::drawnLines() const
{
    return layout().drawnLines(width());
}

void WText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    layout().paint(painter, width(), resolved().color, layoutDirection());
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
        updateGeometry();
        update();
        return;
    }
    // Moving the old style out empties m_resolved, so resolved() walks the ancestors again and the
    // two can be compared. Colour is no part of a layout, so a change of colour alone repaints
    // without measuring again.
    const std::unique_ptr<WTextLayout::Style> before = std::move(m_resolved);
    const WTextLayout::Style& now = resolved();
    if (now.font == before->font && now.lineHeight == before->lineHeight) {
        if (now.color != before->color)
            update();
        return;
    }
    m_layout.setFont(now.font, now.lineHeight);
    updateGeometry();
    update();
}
