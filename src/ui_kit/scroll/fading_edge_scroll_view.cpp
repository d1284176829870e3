/*
 * Fades the far end of a scroll area into a background colour while more content follows, by
 * painting a gradient over it. The controller's change signal runs recompute(), which turns offset
 * and extents into a scroll state, and a changed state leads to apply(), which passes stops and
 * colour to the overlay or to a masonry grid and shows or hides the seam. Geometry takes its own
 * path: resizes and viewport events call placeSeam(). The outer wrapper fades a scroll area
 * directly or first builds one around its child, and then the controller has to be attached before
 * the fading view is made.
 */
#include "ui_kit/scroll/fading_edge_scroll_view.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/w_exception.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/scroll/w_scroll_controller.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

WFadeEdgeOverlay::WFadeEdgeOverlay(QWidget* parent)
    : QWidget(parent)
{
    // Clicks and wheel turns must reach the scroll view beneath, since the overlay lies over its
    // whole viewport.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void WFadeEdgeOverlay::setFade(Qt::Orientation direction, bool reverse, WFadeStops stops, QColor color)
{
    // apply() calls this even when the result is the same, for example on the step from the start
    // to the middle, so equal values cost no repaint.
    if (m_direction == direction && m_reverse == reverse && m_stops == stops && m_color == color)
        return;
    m_direction = direction;
    m_reverse = reverse;
    m_stops = stops;
    m_color = color;
    setVisible(stops.endFade);
    update();
}

void WFadeEdgeOverlay::paintEvent(QPaintEvent*)
{
    if (!m_stops.endFade)
        return;
    const QRectF box = rect();
    // The ramp runs top to bottom or left to right; `reverse` swaps its ends, so the full colour
    // then sits at the top or left edge.
    QPointF from = box.topLeft();
    QPointF to = m_direction == Qt::Vertical ? box.bottomLeft() : box.topRight();
    if (m_reverse)
        std::swap(from, to);
    // The same colour at alpha 0, so only the opacity changes along the ramp.
    QColor clear = m_color;
    clear.setAlpha(0);
    QLinearGradient ramp(from, to);
    ramp.setColorAt(0, clear);
    ramp.setColorAt(m_stops.fadeStart, clear);
    ramp.setColorAt(1, m_color);
    QPainter painter(this);
    // Only the ramp's part is painted, so the rest of the view stays untouched.
    QRectF band = box;
    // With fadeStart 0.85 and a box 400 high, the band is the lowest 60 pixels, or the topmost 60
    // when reversed. A horizontal fade fills the whole box, where the part before fadeStart has
    // alpha 0.
    if (m_direction == Qt::Vertical)
        band = m_reverse ? QRectF(box.left(), box.top(), box.width(), box.height() * (1 - m_stops.fadeStart))
                         : QRectF(box.left(), box.top() + box.height() * m_stops.fadeStart, box.width(),
                             box.height() * (1 - m_stops.fadeStart));
    painter.fillRect(band, ramp);
}

FadingEdgeScrollView* FadingEdgeScrollView::fromScrollView(QAbstractScrollArea* child, double gradientFractionOnEnd,
    std::optional<WColor> color, bool reverse, QWidget* parent)
{
    // Checked before anything is built, so a throw leaves no half-made view behind.
    WScrollController* controller = WScrollController::of(child);
    if (!controller)
        throw WException(QStringLiteral("error"), QStringLiteral("Child must have controller set"));
    return new FadingEdgeScrollView(child, controller, gradientFractionOnEnd, color, reverse, parent);
}

FadingEdgeScrollView* FadingEdgeScrollView::fromSingleChildScrollView(
    QAbstractScrollArea* child, double gradientFractionOnEnd, std::optional<WColor> color, QWidget* parent)
{
    WScrollController* controller = WScrollController::of(child);
    if (!controller)
        throw WException(QStringLiteral("error"), QStringLiteral("Child must have controller set"));
    return new FadingEdgeScrollView(child, controller, gradientFractionOnEnd, color, false, parent);
}

FadingEdgeScrollView::FadingEdgeScrollView(QAbstractScrollArea* child, WScrollController* controller,
    double gradientFractionOnEnd, std::optional<WColor> color, bool reverse, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_controller(controller)
    , m_gradientFractionOnEnd(gradientFractionOnEnd)
    , m_color(color)
    , m_reverse(reverse)
{
    // The layout takes the child over as a child widget of this view. The overlay and the seam
    // stay out of the layout, because they must overlap the child; placeSeam() positions them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // The controller's bar tells the direction the child scrolls in.
    if (QScrollBar* bar = controller->position())
        m_direction = bar->orientation();
    m_overlay = new WFadeEdgeOverlay(this);
    m_overlay->hide();
    // The viewport can change size while this widget does not, for instance when a scroll bar
    // appears, so resizeEvent() alone would miss it.
    child->viewport()->installEventFilter(this);
    m_seam = new QWidget(this);
    m_seam->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A plain QWidget child paints its palette's Window colour only with this on; apply() sets
    // that colour.
    m_seam->setAutoFillBackground(true);
    m_seam->hide();
    connect(controller, &WScrollController::changed, this, &FadingEdgeScrollView::recompute);
    // recompute() returns early without a position, or while the state is still the initial
    // notScrollable, so apply() is called explicitly to set colours and geometry in those cases
    // too.
    recompute();
    apply();
}

FadingEdgeScrollView::~FadingEdgeScrollView()
{
    // The controller may have been destroyed first; the QPointer then reads null.
    if (m_controller)
        m_controller->disconnect(this);
}

// Null once the child has been destroyed, so callers have to allow for that.
QAbstractScrollArea* FadingEdgeScrollView::child() const { return qobject_cast<QAbstractScrollArea*>(m_child.data()); }

WColor FadingEdgeScrollView::seamColor() const { return m_color.value_or(myColorTheme().background); }

bool FadingEdgeScrollView::seamVisible() const { return fadeStops().endFade; }

void FadingEdgeScrollView::recompute()
{
    // Kept while no position knows its extents.
    if (!m_controller || !m_controller->hasClients())
        return;
    // With extents 0 to 500, offset 0 is the start, 250 the middle and 500 the end; the fade shows
    // for the first two and goes at the third.
    const WFadeScrollState next
        = wFadeScrollStateOf(m_controller->offset(), m_controller->minExtent(), m_controller->maxExtent());
    if (next == m_state)
        return;
    m_state = next;
    apply();
}

// Also runs when the palette or style changes: the state is then the same, but the theme's colour
// may not be.
void FadingEdgeScrollView::apply()
{
    const WFadeStops stops = fadeStops();
    if (auto* grid = qobject_cast<WMasonryGridView*>(child()); grid && m_direction == Qt::Vertical) {
        // The grid draws the fade among its entries: nothing lies over its viewport.
        grid->setEdgeFade(stops, seamColor().toQColor(), m_reverse);
        m_overlay->setFade(m_direction, m_reverse, WFadeStops {}, seamColor().toQColor());
    } else {
        m_overlay->setFade(m_direction, m_reverse, stops, seamColor().toQColor());
    }
    QPalette palette = m_seam->palette();
    palette.setColor(QPalette::Window, seamColor().toQColor());
    m_seam->setPalette(palette);
    m_seam->setVisible(stops.endFade);
    placeSeam();
    // The order matters: raised last, the seam ends up above the overlay, and both above the
    // child.
    if (stops.endFade) {
        m_overlay->raise();
        m_seam->raise();
    }
}

void FadingEdgeScrollView::placeSeam()
{
    // The ramp covers the view but not its scroll bar.
    QAbstractScrollArea* area = child();
    // The viewport's corner is mapped into this widget's coordinates. Without a child the overlay
    // takes the full area.
    m_overlay->setGeometry(area ? QRect(area->viewport()->mapTo(this, QPoint(0, 0)), area->viewport()->size()) : rect());
    // 1.5 h high, 1 h below the bottom edge: only its top sliver shows over the last line of pixels.
    // Beside a grid that fades itself it covers the scroll bar only: the grid's fade ends in the
    // same colour, and nothing may lie over the grid's viewport.
    const double height = WScreenUtil::instance().h(1.5);
    // Where h(1.5) gives 3 and h(1) gives 2, a view 400 high puts the seam's top at 400 + 2 - 3 =
    // 399, so one row of pixels lies inside.
    const double below = WScreenUtil::instance().h(1);
    int left = 0;
    if (area && qobject_cast<WMasonryGridView*>(area) && m_direction == Qt::Vertical)
        left = area->viewport()->mapTo(this, QPoint(area->viewport()->width(), 0)).x();
    m_seam->setGeometry(left, int(std::lround(this->height() + below - height)), width() - left, int(std::ceil(height)));
}

void FadingEdgeScrollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Called directly, because recompute() reaches placeSeam() only when the scroll state changes.
    placeSeam();
    recompute();
}

bool FadingEdgeScrollView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        placeSeam();
    // The base filter answers false, so the viewport still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

bool FadingEdgeScrollView::event(QEvent* event)
{
    // apply() changes the seam's palette and not this widget's, so it does not bring the event
    // back here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        apply();
    return QWidget::event(event);
}

WFadingScrollView::WFadingScrollView(Params params, QWidget* parent)
    : QWidget(parent)
    , m_controller(params.controller)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Null for a missing child as well as for one that is no scroll area; both take the wrapping
    // branch.
    auto* area = qobject_cast<QAbstractScrollArea*>(params.child);
    if (!params.alwaysWrap && area) {
        // A scroll view is faded as it is: it must carry its own controller.
        m_fading = FadingEdgeScrollView::fromScrollView(area, params.gradientFractionOnEnd, params.color, false, this);
        // The area's own controller replaces one given in `params`, so controller() answers the
        // one really in use.
        m_controller = WScrollController::of(area);
    } else {
        if (!m_controller) {
            // Parented to this widget, so an owned controller lives as long as the wrapper.
            m_controller = new WScrollController(this);
            m_ownsController = true;
        }
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (params.neverScrollable)
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* holder = new QWidget;
        auto* inner = new QVBoxLayout(holder);
        const QMarginsF padding = params.padding.value_or(QMarginsF());
        inner->setContentsMargins(padding.toMargins());
        if (params.child)
            inner->addWidget(params.child);
        // Takes up spare height, so a short child stays at the top.
        inner->addStretch(1);
        scroll->setWidget(holder);
        // QScrollArea turns the widget's fill on: the page's own background must show through.
        holder->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        // Must come before the factory call below, which looks the controller up from the scroll
        // area and throws when there is none.
        m_controller->attach(scroll);
        // Hiding the bar would not stop the wheel; a disabled bar ignores it. Setting its value
        // from code still scrolls.
        if (params.neverScrollable)
            scroll->verticalScrollBar()->setEnabled(false);
        m_fading = FadingEdgeScrollView::fromSingleChildScrollView(scroll, params.gradientFractionOnEnd, params.color, this);
    }
    layout->addWidget(m_fading);
}
