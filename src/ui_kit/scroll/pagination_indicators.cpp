/*
 * Shows page dots in a strip without visible scroll bars, recolours them when the current page
 * changes and glides the strip until the current dot is in the middle. The dots are kept only as
 * children of the strip's row widget, where paginationDotsOf() finds them by object name. A new
 * count or size makes rebuild() replace the whole row, while a new index fades the existing dots.
 * Both paths end in a deferred scrollToCurrent(), which starts the animation that moves the hidden
 * horizontal bar.
 */
#include "ui_kit/scroll/pagination_indicators.h"

#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/ui/w_ui_clock.h"
#include "ui_kit/scroll/scroll_rules.h"
#include "ui_kit/scroll/w_scroll_controller.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>

namespace {

// One dot; a change of colour runs over 100 ms, ease-in-out.
class PaginationDot : public QWidget {
public:
    static constexpr int kFadeMs = 100;

    PaginationDot(double size, double spacing, WColor color, std::function<void()> onTap)
        : m_size(size)
        , m_spacing(spacing)
        , m_from(color.toQColor())
        , m_to(m_from)
        , m_fade(new WUiAnimation(kFadeMs, this))
    {
        setObjectName(QStringLiteral("paginationDot"));
        // The spacing is part of the dot's own width, half on each side, so the tap area has no
        // gaps. Size 8 and spacing 8 give a cell 16 wide with the circle from 4 to 12.
        setFixedSize(int(std::lround(size + spacing)), int(std::lround(size)));
        // A new dot starts as a finished fade, so it has its colour at once.
        m_fade->setValue(1);
        connect(m_fade, &WUiAnimation::ticked, this, qOverload<>(&QWidget::update));
        WTapTracker::attachOnRelease(this, std::move(onTap), QStringLiteral("PaginationIndicators"), Qt::AllButtons);
    }

    // Worked out from the animation's value at each call, so painting and dotColor() agree even in
    // mid-fade. At half time the easing gives 0.5, and a channel going from 0.2 to 0.8 reads 0.5.
    QColor color() const
    {
        const double t = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(m_fade->value());
        auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
        return QColor::fromRgbF(mix(m_from.redF(), m_to.redF()), mix(m_from.greenF(), m_to.greenF()),
            mix(m_from.blueF(), m_to.blueF()), mix(m_from.alphaF(), m_to.alphaF()));
    }

    void fadeTo(const QColor& target)
    {
        // Compared with the target and not with the colour shown, so repeating a call does not
        // restart a fade under way.
        if (target == m_to)
            return;
        // Must be read before m_to and the animation value change; otherwise an interrupted fade
        // would jump instead of going on from the colour shown.
        m_from = color();
        m_to = target;
        m_fade->setValue(0);
        m_fade->forward();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color());
        painter.drawEllipse(QRectF(m_spacing / 2, 0, m_size, m_size));
    }

private:
    double m_size;
    double m_spacing;
    QColor m_from;
    QColor m_to;
    WUiAnimation* m_fade;
};

// The cast relies on the object name, so no other direct child of the row may carry it. Dots come
// in the order they were added, which makes the list position the page index.
QList<PaginationDot*> paginationDotsOf(QScrollArea* strip)
{
    QList<PaginationDot*> dots;
    if (QWidget* row = strip->widget()) {
        for (QWidget* child : row->findChildren<QWidget*>(QStringLiteral("paginationDot"), Qt::FindDirectChildrenOnly))
            dots.append(static_cast<PaginationDot*>(child));
    }
    return dots;
}

} // namespace

PaginationIndicators::PaginationIndicators(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    m_strip = new QScrollArea(this);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->viewport()->setAutoFillBackground(false);
    setFixedHeight(int(std::lround(dotSize())));
    m_scroll = new WUiAnimation(kScrollMs, this);
    connect(m_scroll, &WUiAnimation::ticked, this, [this](double t) {
        // Fast at first, then slowing: at t = 0.5 the result is 0.875, so a move from 0 to 80 is
        // already at 70.
        const double eased = 1 - std::pow(1 - t, 3); // ease-out cubic
        m_strip->horizontalScrollBar()->setValue(int(std::lround(m_from + (m_to - m_from) * eased)));
    });
    // This first row is built for the width before layout; resizeEvent() builds it again for the
    // real one.
    rebuild();
}

double PaginationIndicators::dotSize() const { return m_params.size.value_or(WScreenUtil::instance().h(8)); }
double PaginationIndicators::spacing() const { return m_params.spacing.value_or(WScreenUtil::instance().w(8)); }

bool PaginationIndicators::fits(double width) const
{
    // Five dots of 8 + 8 need 80, so a width of 80 fits and 79 does not. No dots count as not
    // fitting.
    return m_params.count >= 1 && m_params.count * (dotSize() + spacing()) <= width;
}

void PaginationIndicators::setCurrentIndex(int index)
{
    if (index == m_params.currentIndex)
        return;
    // The index is not checked against the count: outside the row, no dot gets the active colour.
    m_params.currentIndex = index;
    const QList<PaginationDot*> dots = paginationDotsOf(m_strip);
    if (dots.size() != m_params.count) {
        rebuild();
        return;
    }
    // The same dots change colour in place; the current one then goes to the middle.
    for (int i = 0; i < dots.size(); ++i)
        dots[i]->fadeTo((i == index ? m_params.activeColor : m_params.color).toQColor());
    // Deferred, because the target depends on the viewport width and the bar's maximum, which
    // layout may still change.
    WUiClock::instance().singleShot(0, this, [this] { scrollToCurrent(); });
}

QColor PaginationIndicators::dotColor(int index) const
{
    const QList<PaginationDot*> dots = paginationDotsOf(m_strip);
    return index >= 0 && index < dots.size() ? dots[index]->color() : QColor();
}

void PaginationIndicators::setCount(int count)
{
    if (count == m_params.count)
        return;
    m_params.count = count;
    rebuild();
}

QSize PaginationIndicators::sizeHint() const
{
    return QSize(int(std::lround(m_params.count * (dotSize() + spacing()))), int(std::lround(dotSize())));
}

void PaginationIndicators::rebuild()
{
    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const bool centred = fits(width());
    if (centred)
        layout->addStretch(1);
    for (int i = 0; i < m_params.count; ++i) {
        const WColor color = i == m_params.currentIndex ? m_params.activeColor : m_params.color;
        // The callback is looked up at tap time, and a tap on the current dot is reported too.
        layout->addWidget(new PaginationDot(dotSize(), spacing(), color, [this, i] {
            if (m_params.onTap)
                m_params.onTap(i);
        }));
    }
    if (centred)
        layout->addStretch(1);
    // A centred row stretches with the viewport, so its two stretches can share the spare width.
    // Otherwise the row keeps its size hint and the overflow becomes scroll range.
    m_strip->setWidgetResizable(centred);
    // takeWidget() gives up ownership, so the old row is deleted here with its dots and their
    // fades. On the first run it is null and delete does nothing.
    delete m_strip->takeWidget();
    m_strip->setWidget(row);
    // QScrollArea::setWidget turns the row's background fill on; the dots sit on what is behind them.
    row->setAutoFillBackground(false);
    m_strip->setGeometry(rect());
    // After the frame, the current dot goes to the middle.
    WUiClock::instance().singleShot(0, this, [this] { scrollToCurrent(); });
}

double PaginationIndicators::targetOffset() const
{
    return wPaginationTarget(0, m_params.currentIndex, spacing(), dotSize(), m_strip->viewport()->width(),
        m_strip->horizontalScrollBar()->maximum());
}

void PaginationIndicators::scrollToCurrent()
{
    if (m_params.count <= 0)
        return;
    QScrollBar* bar = m_strip->horizontalScrollBar();
    const double target = targetOffset();
    // Also ends here when everything fits, since the offset and the target are then both 0.
    if (std::abs(bar->value() - target) < 0.5)
        return;
    // Starting from where the bar stands now lets a new move take over from an unfinished one.
    // Both ends are set before the restart because the tick handler reads them.
    m_from = bar->value();
    m_to = target;
    m_scroll->stop();
    m_scroll->setValue(0);
    m_scroll->forward();
}

void PaginationIndicators::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_strip->setGeometry(rect());
    // The width decides between a centred and a scrolling row, so the row is made anew.
    rebuild();
}
