/*
 * Places, moves and paints one route's view inside a layer over the navigator. restingViewRect()
 * works out the final rectangle for the route's kind, and relayout() shifts it by the transition
 * progress and the drag offset; animation frames, drags, resizes and layout requests are applied
 * through it. A user's wish to close goes to dismiss(), which asks the leave guard before the
 * navigator pops the route. The route is held by a QPointer, so a layer still animating out can
 * tell that its route is gone. WScaleBackEffect stands apart and draws a shrunken copy of a
 * widget.
 */
#include "kit/ui/w_route_layer.h"

#include "kit/ui/w_leave_guard.h"
#include "kit/ui/w_focus_order.h"
#include "kit/ui/w_navigator.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSafeMargin = 24;
constexpr int kSheetAnimationMs = 250;
constexpr int kModalSheetTopGap = 48;
constexpr int kPopupMargin = 8;
constexpr int kPopupGap = 4;

} // namespace

WRouteLayer::WRouteLayer(WRoute* route, QWidget* parent)
    : QWidget(parent)
    , m_route(route)
{
    setFocusPolicy(Qt::StrongFocus);
    // The layer holds the focus for its route until a Tab reaches a control: it is no control.
    WFocusOrder::setHolder(this);
    // A draggable sheet's height comes from m_extent, not from its content, so the extent must be
    // set before the first layout. The opening fraction is capped by the maximum: 0.8 with a
    // maximum of 0.6 opens at 0.6.
    if (isDraggableSheet()) {
        const WRouteOptions& options = route->options();
        const double max = std::clamp(*options.sheetMaxFraction, 0.0, 1.0);
        m_extent = std::clamp(options.sheetInitialFraction.value_or(max), 0.0, max);
    }
    const WRouteKind kind = route->kind();
    if (kind == WRouteKind::page)
        setAttribute(Qt::WA_OpaquePaintEvent);
    if (QWidget* view = route->view()) {
        view->setParent(this);
        // The filter lets the layer see the view's layout requests and place it again when its
        // content changes size.
        view->installEventFilter(this);
        view->show();
    }
}

QRect WRouteLayer::restingViewRect() const
{
    if (!m_route || !m_route->view())
        return {};
    QWidget* view = m_route->view();
    const WRouteOptions& options = m_route->options();
    const QRect area = rect();
    // A height-for-width layout answers for its contents only; the view's own minimum still holds.
    auto heightFor = [view](int width) {
        const int laidOut = view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
        return std::max(laidOut, view->minimumHeight());
    };
    switch (options.kind) {
    case WRouteKind::root:
    case WRouteKind::page:
        return area;
    case WRouteKind::dialog: {
        const QRect bounds
            = options.useSafeArea ? area.adjusted(kSafeMargin, kSafeMargin, -kSafeMargin, -kSafeMargin) : area;
        // A view of fixed width is measured at that width, whatever its layout would like.
        const QSize hint = view->sizeHint().expandedTo(view->minimumSizeHint()).boundedTo(view->maximumSize());
        // The upper bound is kept at 1 or more because std::clamp needs low <= high, and a tiny
        // window can leave the bounds with no width at all.
        const int width = std::clamp(hint.width(), 1, std::max(1, bounds.width()));
        const int height = std::clamp(heightFor(width), 1, std::max(1, bounds.height()));
        // QRect::center() rounds down, hence the + 1. In an 800 pixel wide area the centre is 399,
        // so a 400 wide dialog starts at 399 - 200 + 1 = 200 and leaves 200 pixels on both sides.
        return QRect(bounds.center().x() - width / 2 + 1, bounds.center().y() - height / 2 + 1, width, height)
            .intersected(area);
    }
    case WRouteKind::sheet: {
        const int width = std::min(area.width(), options.maxSheetWidth);
        if (isDraggableSheet()) {
            // An extent of 0.5 in a 600 pixel high layer gives a height of 300 and a top at 300.
            // At extent 0 the view still keeps one pixel, so its rectangle stays valid.
            const int height = std::max(1, int(std::lround(m_extent * area.height())));
            return QRect(area.center().x() - width / 2 + 1, area.bottom() + 1 - height, width, height);
        }
        const int topGap = options.modalSheet ? kModalSheetTopGap : 0;
        // Taller content is cut to the area less the gap, which keeps a strip of the route below
        // in sight above a modal sheet.
        const int height = std::clamp(heightFor(width), 1, std::max(1, area.height() - topGap));
        return QRect(area.center().x() - width / 2 + 1, area.bottom() + 1 - height, width, height);
    }
    case WRouteKind::popup: {
        // A margin keeps the popup's border and shadow off the window's edges.
        const QRect bounds = area.width() > 4 * kPopupMargin && area.height() > 4 * kPopupMargin
            ? area.adjusted(kPopupMargin, kPopupMargin, -kPopupMargin, -kPopupMargin)
            : area;
        // A fixed width (setFixedWidth) is not part of the layout's hint: measure at the width the
        // view will really take.
        const QSize hint = view->sizeHint().expandedTo(view->minimumSize()).boundedTo(view->maximumSize());
        const int width = std::clamp(hint.width(), 1, std::max(1, bounds.width()));
        const int height
            = std::clamp(std::max(heightFor(width), view->minimumHeight()), 1, std::max(1, bounds.height()));
        // Without a valid anchor, a single pixel at the centre takes its place, and the placement
        // below works unchanged.
        const QRect anchor = options.anchor.isValid() ? options.anchor : QRect(area.center(), QSize(1, 1));
        // Below the anchor from its left edge; where that runs past an edge, flipped to end at the
        // anchor's right edge or to sit above it, then shifted inside the bounds.
        int x = anchor.left();
        // QRect's right() is the last pixel inside, so + 1 gives the edge. In a 400 wide window
        // the bounds end at 392; an anchor from 300 to 349 with a 150 wide popup would reach 450,
        // so the popup moves to 350 - 150 = 200.
        if (x + width > bounds.right() + 1)
            x = anchor.right() + 1 - width;
        x = std::clamp(x, bounds.left(), std::max(bounds.left(), bounds.right() + 1 - width));
        int y = anchor.bottom() + 1 + kPopupGap;
        if (y + height > bounds.bottom() + 1) {
            // The place above is taken only when the popup fits there whole. Otherwise it rests on
            // the bottom of the bounds and may cover the anchor.
            const int above = anchor.top() - kPopupGap - height;
            y = above >= bounds.top() ? above : bounds.bottom() + 1 - height;
        }
        y = std::clamp(y, bounds.top(), std::max(bounds.top(), bounds.bottom() + 1 - height));
        return QRect(x, y, width, height);
    }
    }
    return area;
}

void WRouteLayer::relayout()
{
    if (!m_route || !m_route->view())
        return;
    QRect target = restingViewRect();
    const WRouteOptions& options = m_route->options();
    if (options.kind == WRouteKind::sheet) {
        // The part still hidden is measured against the sheet's own height: at progress 0.25 a 400
        // pixel sheet sits 300 pixels low, and a drag adds to that.
        const double hidden = (1.0 - m_progress) * target.height();
        target.translate(0, int(std::lround(hidden + m_dragOffset)));
    } else if (options.transition == WRouteTransition::slideUp) {
        // Other views slide by the full layer height, so at progress 0 even a small one starts
        // below the bottom edge.
        target.translate(0, int(std::lround((1.0 - m_progress) * height())));
    }
    QWidget* view = m_route->view();
    const QSize before = view->size();
    view->setGeometry(target);
    // The mask depends on the size alone, so animation frames that only move the sheet leave it as
    // it is.
    if (options.modalSheet && (view->mask().isEmpty() || before != target.size())) {
        // Rounded top corners: the sheet's own background shows through them.
        constexpr double kRadius = 12;
        QPainterPath rounded;
        const QRectF box(QPointF(0, 0), QSizeF(target.size()));
        rounded.addRoundedRect(box, kRadius, kRadius);
        const QRegion top(rounded.toFillPolygon().toPolygon());
        // The added rectangle starts below the radius and squares off the lower corners, leaving
        // just the top two round.
        view->setMask(top.united(QRegion(box.adjusted(0, kRadius, 0, 0).toRect())));
    }
    update();
}

void WRouteLayer::animateTo(double target, int ms, std::function<void()> done)
{
    // Stopping an animation before its end emits no finished signal, so the replaced one's
    // callback does not run. It deletes itself, and the QPointer then becomes null.
    if (m_animation)
        m_animation->stop();
    auto* animation = new QVariantAnimation(this);
    m_animation = animation;
    // Starting from the current progress lets a route closed halfway through its entry turn back
    // from where it is, without a jump.
    animation->setStartValue(m_progress);
    animation->setEndValue(target);
    animation->setDuration(std::max(1, ms));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        relayout();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, target, done = std::move(done)]() {
        // The exact end value is laid out before the callback, which may hide and delete the
        // layer.
        m_progress = target;
        relayout();
        if (done)
            done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void WRouteLayer::enter(bool animated)
{
    const WRouteOptions& options = m_route->options();
    // A sheet moves even with no transition set, since relayout() slides sheets by progress in any
    // case.
    const bool moves = options.kind == WRouteKind::sheet || options.transition != WRouteTransition::none;
    if (!animated || !moves) {
        m_progress = 1.0;
        relayout();
        return;
    }
    m_progress = 0.0;
    // The view is put at its starting place before the first animation frame, so it does not flash
    // at its final position.
    relayout();
    // The sheet's own timing applies only when no transition is named; a sheet with slideUp or
    // fade uses transitionMs.
    const int ms = options.kind == WRouteKind::sheet && options.transition == WRouteTransition::none
        ? sheetAnimationMs()
        : options.transitionMs;
    animateTo(1.0, ms, {});
}

void WRouteLayer::exit(bool animated)
{
    // From here dismiss() and Escape leave the layer alone, and mouse events pass through to what
    // lies below while it animates out.
    m_exiting = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Copied rather than referenced, because defaults must stand in when the route is already
    // gone; those do not move, so the layer then hides at once.
    const WRouteOptions options = m_route ? m_route->options() : WRouteOptions {};
    const bool moves = options.kind == WRouteKind::sheet || options.transition != WRouteTransition::none;
    if (!animated || !moves) {
        hide();
        deleteLater();
        return;
    }
    const int ms = options.kind == WRouteKind::sheet && options.transition == WRouteTransition::none
        ? sheetAnimationMs()
        : options.transitionMs;
    animateTo(0.0, ms, [this]() {
        hide();
        deleteLater();
    });
}

void WRouteLayer::dismiss()
{
    if (!m_route || !m_route->isCurrent() || m_exiting)
        return;
    // The guard may answer after the route has been destroyed or covered by another, so the
    // callback keeps a weak pointer and tests again before it pops.
    QPointer<WRoute> route = m_route;
    WLeaveGuard::leaveWhenAllowed(m_route->view(), [route] {
        if (route && route->isCurrent())
            route->navigator()->pop();
    });
    // The guard can also answer at once. If the exit has begun by now, resetting the progress
    // below would throw the sheet back to its resting place.
    if (m_exiting || !m_route)
        return;
    // Its guard keeps the view or is still asking: a sheet let go of halfway goes back to its place.
    m_progress = 1.0;
    m_dragOffset = 0;
    if (isDraggableSheet()) {
        const WRouteOptions& options = m_route->options();
        const double max = std::clamp(*options.sheetMaxFraction, 0.0, 1.0);
        m_extent = std::clamp(options.sheetInitialFraction.value_or(max), 0.0, max);
    }
    relayout();
}

bool WRouteLayer::isDraggableSheet() const
{
    return m_route && m_route->kind() == WRouteKind::sheet && m_route->options().sheetMaxFraction.has_value();
}

int WRouteLayer::sheetAnimationMs() const
{
    return m_route ? m_route->options().sheetAnimationMs.value_or(kSheetAnimationMs) : kSheetAnimationMs;
}

double WRouteLayer::snapExtent(double extent, double initial, double max)
{
    double best = 0;
    // Zero is the starting candidate and the comparison is strict. With anchors 0.5 and 0.9, an
    // extent of 0.6 settles on 0.5 and 0.8 on 0.9, while 0.25 ties with zero and closes.
    for (const double anchor : { initial, max }) {
        if (std::abs(extent - anchor) < std::abs(extent - best))
            best = anchor;
    }
    return best;
}

void WRouteLayer::dragBy(double dy)
{
    if (isDraggableSheet()) {
        const double max = std::clamp(*m_route->options().sheetMaxFraction, 0.0, 1.0);
        // Downward movement is positive and shrinks the sheet: 60 pixels in a 600 pixel high layer
        // take 0.1 off the extent. The lower bound of 1 avoids dividing by zero.
        m_extent = std::clamp(m_extent - dy / std::max(1, height()), 0.0, max);
        relayout();
        return;
    }
    // The offset never drops below zero, so an ordinary sheet cannot be pulled up past its resting
    // place.
    m_dragOffset = std::max(0.0, m_dragOffset + dy);
    relayout();
}

void WRouteLayer::releaseDrag()
{
    if (isDraggableSheet()) {
        const WRouteOptions& options = m_route->options();
        const double max = std::clamp(*options.sheetMaxFraction, 0.0, 1.0);
        const double initial = std::clamp(options.sheetInitialFraction.value_or(max), 0.0, max);
        const double target = snapExtent(m_extent, initial, max);
        // Closing is left to dismiss(), which restores the opening extent if the leave guard keeps
        // the view.
        if (target <= 0) {
            dismiss();
            return;
        }
        if (!WNavigator::animationsEnabled()) {
            m_extent = target;
            relayout();
            return;
        }
        // This animates m_extent, the sheet's height, and is separate from m_animation, which
        // drives m_progress.
        auto* settle = new QVariantAnimation(this);
        settle->setStartValue(m_extent);
        settle->setEndValue(target);
        settle->setDuration(sheetAnimationMs());
        settle->setEasingCurve(QEasingCurve::OutCubic);
        connect(settle, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_extent = value.toDouble();
            relayout();
        });
        settle->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    const double height = restingViewRect().height();
    // An ordinary sheet closes once dragged past 35 percent of its height: a 400 pixel sheet needs
    // more than 140 pixels, and at exactly 140 it springs back.
    if (height > 0 && m_dragOffset > height * 0.35) {
        // The sheet leaves from where it was let go.
        m_progress = std::max(0.0, 1.0 - m_dragOffset / height);
        // The offset has been turned into progress, so keeping both would shift the sheet twice. A
        // 200 pixel drag of a 400 pixel sheet became progress 0.5, which draws it in the same
        // place.
        m_dragOffset = 0;
        dismiss();
        return;
    }
    m_dragOffset = 0;
    relayout();
}

void WRouteLayer::paintEvent(QPaintEvent*)
{
    if (!m_route)
        return;
    QPainter painter(this);
    const WRouteOptions& options = m_route->options();
    if (options.kind == WRouteKind::page) {
        // Only the view's present rectangle is filled, so a page sliding up does not paint over
        // the strip above it.
        const QRect page = m_route->view() ? m_route->view()->geometry() : rect();
        painter.fillRect(page, palette().color(QPalette::Window));
        return;
    }
    QColor barrier = options.barrierColor;
    if (barrier.alpha() > 0) {
        // The barrier fades with the transition: a colour with alpha 0.5 is drawn at 0.25 when
        // progress is one half.
        barrier.setAlphaF(barrier.alphaF() * std::clamp(m_progress, 0.0, 1.0));
        painter.fillRect(rect(), barrier);
    }
}

void WRouteLayer::mousePressEvent(QMouseEvent* event)
{
    if (!m_route)
        return;
    const QPoint position = event->position().toPoint();
    QWidget* view = m_route->view();
    const bool onView = view && view->geometry().contains(position);
    if (!onView) {
        if (m_route->options().barrierDismissible)
            dismiss();
        // Accepting the press keeps it from travelling on to the parent widget, even when the
        // barrier does not close the route.
        event->accept();
        return;
    }
    if (m_route->kind() == WRouteKind::sheet && m_route->options().enableDrag)
        m_dragStartY = event->position().y();
    event->accept();
}

void WRouteLayer::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragStartY)
        return;
    const double y = event->position().y();
    // Each move passes on only the distance since the last one, and the stored position then
    // advances. Going from 100 to 130 and on to 135 gives steps of 30 and 5.
    dragBy(y - *m_dragStartY);
    m_dragStartY = y;
}

void WRouteLayer::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_dragStartY)
        return;
    m_dragStartY.reset();
    releaseDrag();
}

void WRouteLayer::keyPressEvent(QKeyEvent* event)
{
    // A layer on its way out (still holding the focus while it fades) lets Escape go on to the page below.
    if (event->key() == Qt::Key_Escape && m_route && !m_exiting && m_route->isCurrent()
        && m_route->options().dismissOnEscape.value_or(m_route->options().barrierDismissible)) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WRouteLayer::resizeEvent(QResizeEvent*)
{
    relayout();
}

bool WRouteLayer::eventFilter(QObject* watched, QEvent* event)
{
    // The view's wanted size may have changed, and with it the resting rectangle. The event is not
    // consumed, so the view still handles it.
    if (m_route && watched == m_route->view() && event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void WScaleBackEffect::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    painter->save();
    // The pixmap was taken in device coordinates, so the painter's own transform has to be dropped
    // or it would apply twice.
    painter->setWorldTransform(QTransform());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // A pixmap of 1600 pixels at a device pixel ratio of 2 counts as 800 here; using raw pixels
    // would double the drawing on such screens.
    const QSizeF logical = QSizeF(source.size()) / source.devicePixelRatio();
    const QRectF whole(offset, logical);
    painter->fillRect(whole, Qt::black);
    const QSizeF scaled = logical * kScale;
    // An 800 by 600 source becomes 744 by 558, centred with 28 pixels on each side and set 18
    // pixels from the top.
    const QRectF target(whole.center().x() - scaled.width() / 2, whole.top() + logical.height() * 0.03, scaled.width(),
        scaled.height());
    QPainterPath clip;
    clip.addRoundedRect(target, 10, 10);
    painter->setClipPath(clip);
    painter->drawPixmap(target, source, QRectF(source.rect()));
    painter->restore();
}
