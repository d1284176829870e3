/*
 * Places a sidebar, a draggable border and the content by hand, without a Qt layout. Visibility
 * changes, width changes, resizes and animation steps all end in `relayout`, which derives the
 * whole geometry from the host's width, the slide position and the widget's size. Width changes
 * travel in a loop: a drag or a clamp merely calls the host's callback, and the border moves once
 * the host hands the new width back. The divider asks the layout whether it may be dragged, and
 * the layout cancels the drag when that stops being so.
 */
#include "shell/layout/mac_resizable_sidebar_layout.h"

#include "kit/async/spawn.h"
#include "kit/theme/w_theme_context.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

int sidebarLayoutPx(double length)
{
    return int(std::lround(length));
}

// The content side: a plain box in the content colour.
class ContentBox : public QWidget {
public:
    // Keeps the pointer, not a copy: the colour must outlive the box, and after changing it the
    // owner has to call update().
    explicit ContentBox(const WColor* color)
        : m_color(color)
    { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_color->alpha() == 0)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), m_color->toQColor());
    }

private:
    const WColor* m_color;
};

} // namespace

MacSidebarDivider::MacSidebarDivider(MacResizableSidebarLayout* layout)
    : m_layout(layout)
{ }

WColor MacSidebarDivider::color() const
{
    const WThemeData& data = myTheme().themeData();
    return m_dragging ? wWithOpacity(data.primaryColor, 0.35) : data.dividerColor;
}

// Clears the tracking even when no move has followed the press yet; a repaint is needed just when
// the drag colour was showing.
void MacSidebarDivider::cancelDrag()
{
    m_tracking = false;
    if (!m_dragging)
        return;
    m_dragging = false;
    update();
}

void MacSidebarDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), color().toQColor());
}

void MacSidebarDivider::mousePressEvent(QMouseEvent* event)
{
    // An ignored press goes on to the parent widget.
    if (event->button() != Qt::LeftButton || !m_layout->isDividerInteractive()) {
        event->ignore();
        return;
    }
    // A press alone is not yet a drag: `m_dragging` and the drag colour wait for the first move.
    m_tracking = true;
    m_lastX = event->globalPosition().x();
}

void MacSidebarDivider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_tracking)
        return;
    if (!m_layout->isDividerInteractive()) {
        cancelDrag();
        return;
    }
    if (!m_dragging) {
        m_dragging = true;
        update();
    }
    // Global coordinates are needed because the divider itself moves during the drag, which would
    // distort positions relative to it.
    const double x = event->globalPosition().x();
    const double dx = x - m_lastX;
    // Advances even when the width is held at a limit, so the border follows at once when the
    // pointer turns back.
    m_lastX = x;
    if (dx != 0)
        m_layout->dragUpdate(dx);
}

void MacSidebarDivider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        cancelDrag();
}

void MacSidebarDivider::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    cancelDrag();
}

double MacResizableSidebarLayout::clampWidth(double width, double available)
{
    // With 800 points available the upper bound is 400, so 450 becomes 400; with 1200 it is 500;
    // with 300 it would be 150, and the result is 180.
    const double upper = std::min(kMaxWidth, available / 2);
    // Below 360 points the lower bound wins.
    return std::max(kMinWidth, std::min(width, upper));
}

double MacResizableSidebarLayout::easeInOut(double t)
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

MacResizableSidebarLayout::MacResizableSidebarLayout(Params params, QWidget* parent)
    : QWidget(parent)
    , m_visible(params.sidebarVisible)
    , m_width(params.sidebarWidth)
    , m_onWidthChanged(std::move(params.onSidebarWidthChanged))
    , m_contentBackground(params.contentBackground)
    , m_sidebar(params.sidebar)
    , m_content(params.content)
    , m_t(params.sidebarVisible ? 1 : 0)
{
    // Created before the side, so the side and its divider lie above the content box where they
    // overlap.
    m_contentBox = new ContentBox(&m_contentBackground);
    m_contentBox->setParent(this);
    if (m_content)
        m_content->setParent(m_contentBox);

    // Children outside a widget's rectangle are cut off: the side clips the sliding sidebar.
    m_side = new QWidget(this);
    if (m_sidebar)
        m_sidebar->setParent(m_side);
    m_divider = new MacSidebarDivider(this);
    m_divider->setParent(m_side);

    m_controller = new QVariantAnimation(this);
    connect(m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The animation runs linearly over `m_t`, and `visibility()` applies the easing
        // afterwards. A reversed slide therefore continues from the same place on the curve.
        m_t = value.toDouble();
        relayout();
    });
    relayout();
}

double MacResizableSidebarLayout::shownWidth() const
{
    return clampWidth(m_width, width());
}

double MacResizableSidebarLayout::visibility() const
{
    return easeInOut(m_t);
}

bool MacResizableSidebarLayout::isDividerInteractive() const
{
    // Both conditions count: `m_visible` turns false as soon as hiding starts, while `m_t` stays
    // below 1 until showing has finished.
    return m_visible && m_t >= 1;
}

void MacResizableSidebarLayout::setSidebarVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    const double target = visible ? 1 : 0;
    m_controller->stop();
    m_controller->setStartValue(m_t);
    m_controller->setEndValue(target);
    // From part way, only the rest of the way takes time.
    m_controller->setDuration(std::max(1, sidebarLayoutPx(kAnimationMs * std::abs(target - m_t))));
    // Applies the new `m_visible` before the first animation step, so hiding ends a drag and
    // resets the divider's cursor at once.
    relayout();
    m_controller->start();
}

void MacResizableSidebarLayout::setSidebarWidth(double width)
{
    if (width == m_width)
        return;
    // Stored unclamped, so a width too large for the present window comes back when the window
    // grows, unless the host has adopted the clamped one.
    m_width = width;
    relayout();
}

void MacResizableSidebarLayout::setSidebar(QWidget* sidebar)
{
    if (sidebar == m_sidebar)
        return;
    if (m_sidebar) {
        // Hidden right away because deleteLater waits for the event loop. The delay also keeps the
        // old sidebar alive if this call comes from one of its own handlers.
        m_sidebar->hide();
        m_sidebar->deleteLater();
    }
    m_sidebar = sidebar;
    if (m_sidebar) {
        m_sidebar->setParent(m_side);
        // Beneath the divider, as the first sidebar was.
        m_sidebar->lower();
        // setParent hides a widget, so it must be shown again explicitly.
        m_sidebar->show();
    }
    relayout();
}

void MacResizableSidebarLayout::setContentBackground(const WColor& color)
{
    m_contentBackground = color;
    m_contentBox->update();
}

void MacResizableSidebarLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// With 1000 points available and a sidebar of 260, the fully shown side takes 262 and the content
// 738. At visibility 0.5 the side is 131 wide and the content box 869, and the content stays 738
// wide, inset by 65.5 before rounding. When hidden, the inset is 131 on both sides.
void MacResizableSidebarLayout::relayout()
{
    const double available = width();
    const int h = height();
    const double shown = clampWidth(m_width, available);
    const double v = visibility();
    const double sideWidth = v * (shown + kDividerWidth);

    // The side alone narrows; the sidebar inside keeps its full width, so its contents are not
    // laid out anew during the slide.
    m_side->setGeometry(0, 0, sidebarLayoutPx(sideWidth), h);
    m_side->setAttribute(Qt::WA_TransparentForMouseEvents, v < 1);
    if (m_sidebar)
        m_sidebar->setGeometry(0, 0, sidebarLayoutPx(shown), h);
    m_divider->setGeometry(sidebarLayoutPx(shown), 0, sidebarLayoutPx(kDividerWidth), h);

    const int boxX = sidebarLayoutPx(sideWidth);
    m_contentBox->setGeometry(boxX, 0, std::max(0, sidebarLayoutPx(available) - boxX), h);
    if (m_content) {
        // Half of the hidden part on each side: the content keeps its width.
        const double pad = (shown + kDividerWidth) * (1 - v) / 2;
        m_content->setGeometry(sidebarLayoutPx(pad), 0, std::max(0, sidebarLayoutPx(available - (shown + kDividerWidth))), h);
    }

    const bool interactive = isDividerInteractive();
    m_divider->setCursor(interactive ? Qt::SplitHCursor : Qt::ArrowCursor);
    // Covers a drag under way when the sidebar starts to hide.
    if (!interactive)
        m_divider->cancelDrag();

    if (shown != m_width)
        scheduleClampReport();
}

// The flag merges all relayouts before the timer fires into one report. With `this` as the timer's
// context, nothing runs once the layout is destroyed.
void MacResizableSidebarLayout::scheduleClampReport()
{
    // After the frame, so the host adopts the width the user saw.
    if (m_reportQueued)
        return;
    m_reportQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_reportQueued = false;
        reportClamp();
    });
}

void MacResizableSidebarLayout::reportClamp()
{
    const double available = width();
    // Not laid out yet, or narrower than the window ever gets: keep the host's width.
    if (!isVisible() || available / 2 < kMinWidth)
        return;
    // Computed afresh, since the host or a resize may have changed the widths after the report was
    // queued.
    const double shown = clampWidth(m_width, available);
    if (shown == m_width)
        return;
    // A host width of 500 in an 800-point window reports 400 once. If the host keeps 500, further
    // relayouts at that size stay silent; another window width gives a new pair.
    const std::pair<double, double> report { m_width, shown };
    if (m_reported == report)
        return;
    m_reported = report;
    notifyWidth(shown);
}

// Leaves `m_width` alone. From 300, a move of 10 reports 310, and the next move counts from 310
// only if the host has called `setSidebarWidth` by then.
void MacResizableSidebarLayout::dragUpdate(double dx)
{
    const double next = clampWidth(m_width + dx, width());
    if (next != m_width)
        notifyWidth(next);
}

void MacResizableSidebarLayout::notifyWidth(double width)
{
    if (!m_onWidthChanged)
        return;
    // Drags and timers call this from Qt's event handling, where an exception must not escape.
    try {
        m_onWidthChanged(width);
    } catch (...) {
        reportUncaughtError(std::current_exception(), QStringLiteral("sidebar width"));
    }
}
