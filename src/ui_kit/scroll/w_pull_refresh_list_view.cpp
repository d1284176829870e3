/*
 * Lets a scrollable child be pulled down to refresh and scrolled to its end to load more. Wheel
 * and mouse events on the child's viewport reach eventFilter, which feeds them to pull and
 * release; the pull becomes an offset, and the offset becomes the layout's top margin. The
 * controller holds the refresh and load states, and its signals drive the spinner, the fade and
 * the footer. A triggered refresh stays open until the owner reports completion or failure to the
 * controller.
 */
#include "ui_kit/scroll/w_pull_refresh_list_view.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_loading.h"
#include "kit/ui/w_ui_animation.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "ui_kit/widgets/w_text.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

WRefreshController::WRefreshController(QObject* parent)
    : QObject(parent)
{
}

void WRefreshController::setRefresh(RefreshState state)
{
    // Stored before the signal, because slots ask isRefreshing() rather than read the argument.
    // The signal goes out even if the state is unchanged.
    m_refresh = state;
    emit refreshStateChanged(m_refresh);
}

void WRefreshController::setLoad(LoadState state)
{
    m_load = state;
    emit loadStateChanged(m_load);
}

void WRefreshController::requestRefresh()
{
    if (m_refresh != RefreshState::refreshing)
        setRefresh(RefreshState::refreshing);
}

// Completed and failed both stay set until the next request, which is accepted from either.
void WRefreshController::refreshCompleted() { setRefresh(RefreshState::completed); }
void WRefreshController::refreshFailed() { setRefresh(RefreshState::failed); }

void WRefreshController::requestLoading()
{
    // After noMore, requests are ignored until loadComplete or loadFailed moves the state on.
    if (m_load != LoadState::loading && m_load != LoadState::noMore)
        setLoad(LoadState::loading);
}

// Idle is the one state in which reaching the end of the list starts a load.
void WRefreshController::loadComplete() { setLoad(LoadState::idle); }
void WRefreshController::loadFailed() { setLoad(LoadState::failed); }
void WRefreshController::loadNoData() { setLoad(LoadState::noMore); }

WPullRefreshFooter::WPullRefreshFooter(WRefreshController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setFixedHeight(int(std::lround(WScreenUtil::instance().h(60))));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, int(std::lround(WScreenUtil::instance().h(10))), 0, 0);
    layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    if (controller)
        connect(controller, &WRefreshController::loadStateChanged, this, &WPullRefreshFooter::rebuild);
    // The signal reports later changes only, so the first content is built here; without a
    // controller it stays the idle one.
    rebuild();
}

QString WPullRefreshFooter::contentKind(WRefreshController::LoadState state)
{
    switch (state) {
    case WRefreshController::LoadState::idle:
    case WRefreshController::LoadState::canLoading:
        return QStringLiteral("idle");
    case WRefreshController::LoadState::loading:
        return QStringLiteral("loading");
    case WRefreshController::LoadState::failed:
        return QStringLiteral("failed");
    case WRefreshController::LoadState::noMore:
        // An empty kind makes rebuild stop early; the footer keeps its fixed height and is simply
        // blank.
        return {};
    }
    return {};
}

void WPullRefreshFooter::rebuild()
{
    // Deleting the old content takes its row, labels and opacity effect along, as they are its
    // children. The pointer is cleared at once because the early return below would otherwise
    // leave it dangling for the next rebuild.
    delete m_content;
    m_content = nullptr;
    m_kind = contentKind(m_controller ? m_controller->loadState() : WRefreshController::LoadState::idle);
    if (m_kind.isEmpty())
        return;
    m_content = new QWidget(this);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(std::lround(WScreenUtil::instance().w(8))));
    const WTextStyle style = myTextTheme().textMedium;
    if (m_kind == QLatin1String("loading")) {
        row->addWidget(new WLoading(12));
    } else if (m_kind == QLatin1String("failed")) {
        WTextStyle red = style;
        red.color = WColor(0xFFFF3B30);
        row->addWidget(new WText(wTr(Msg::messageTmpError), { .style = red }));
    } else {
        row->addWidget(new WLoading(12));
        row->addWidget(new WText(wTr(Msg::commonPullUpLoad), { .style = style }));
        // Set on the container, so spinner and text fade as one.
        auto* fade = new QGraphicsOpacityEffect(m_content);
        fade->setOpacity(0.5);
        m_content->setGraphicsEffect(fade);
    }
    layout()->addWidget(m_content);
}

WPullRefreshListView::WPullRefreshListView(Params params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_controller(m_params.controller)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The frame only replaces the child in the layout. Scroll position and input are still read
    // from the child, so a frame given without a child shows but cannot be pulled by wheel or
    // mouse.
    QWidget* shown = m_params.childFrame ? m_params.childFrame : m_params.child;
    if (shown)
        layout->addWidget(shown, 1);
    if (m_params.enablePullUp) {
        m_footer = new WPullRefreshFooter(m_controller, this);
        layout->addWidget(m_footer);
    }
    if (m_params.child) {
        // A scroll area receives wheel and mouse events on its viewport, so the filter belongs
        // there and not on the child itself.
        m_params.child->viewport()->installEventFilter(this);
        if (m_params.enablePullUp)
            connect(m_params.child->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
                // requestLoading leaves idle before onLoading runs, so further value changes at
                // the end do not start a second load. Without a controller onLoading is not called
                // here.
                if (atEnd() && m_controller && m_controller->loadState() == WRefreshController::LoadState::idle) {
                    m_controller->requestLoading();
                    if (m_params.onLoading)
                        m_params.onLoading();
                }
            });
    }
    // Kept out of the layout: updateIndicator places it by hand in the gap above the list.
    m_indicator = new WLoading(10, m_params.indicatorColor.value_or((myColorTheme().icon).toQColor()), false, this);
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_indicator->hide();
    m_indicatorFade = new QGraphicsOpacityEffect(m_indicator);
    m_indicatorFade->setOpacity(1);
    m_indicator->setGraphicsEffect(m_indicatorFade);

    m_settle = new WUiAnimation(kReturnMs, this);
    connect(m_settle, &WUiAnimation::ticked, this, [this](double t) {
        // A cubic ease-out, fast first and slow at the end. Settling from 80 to 50, t = 0.5 gives
        // 1 - 0.125 = 0.875 and an offset of 53.75.
        const double eased = 1 - std::pow(1 - t, 3);
        setOffset(m_settleFrom + (m_settleTo - m_settleFrom) * eased);
    });
    m_hide = new WUiAnimation(kHideMs, this);
    connect(m_hide, &WUiAnimation::ticked, this, [this](double t) { m_indicatorFade->setOpacity(1 - t); });
    connect(m_hide, &WUiAnimation::completed, this, [this] {
        // The list stays dropped during the fade and slides back only from here. Opacity returns
        // to 1 so that the next pull starts with a full spinner.
        m_hide->setValue(0);
        m_indicatorFade->setOpacity(1);
        updateIndicator();
        settleTo(0, kReturnMs);
    });
    if (m_controller)
        connect(m_controller, &WRefreshController::refreshStateChanged, this, [this] {
            // Runs for every state but refreshing, so success and failure look the same. A refresh
            // requested by code shows the spinner without dropping the list.
            if (!m_controller->isRefreshing())
                onRefreshEnded();
            updateIndicator();
        });
}

double WPullRefreshListView::indicatorOpacity() const
{
    // The effect rests at 1 while the spinner is hidden, hence the separate check.
    return indicatorVisible() ? m_indicatorFade->opacity() : 0.0;
}

void WPullRefreshListView::setOffset(double offset)
{
    m_offset = std::max(0.0, offset);
    // The top margin takes its height from the stretching list, so the footer stays at the bottom.
    layout()->setContentsMargins(0, int(std::lround(m_offset)), 0, 0);
    updateIndicator();
}

void WPullRefreshListView::settleTo(double target, int durationMs)
{
    m_settle->stop();
    // Less than half a pixel is not worth animating, so the target is set directly. Otherwise the
    // run starts at the current offset and can take over from an interrupted one without a jump.
    if (std::abs(m_offset - target) < 0.5) {
        setOffset(target);
        return;
    }
    m_settleFrom = m_offset;
    m_settleTo = target;
    m_settle->setDuration(durationMs);
    m_settle->setValue(0);
    m_settle->forward();
}

void WPullRefreshListView::onRefreshEnded()
{
    // A triggered pull keeps its distance throughout the refresh; left in place, it would hold the
    // spinner visible afterwards.
    m_pull = 0;
    // Only a refresh that showed its spinner fades it; a refresh ended by code right away
    // (nothing dropped) has nothing to hide.
    if (m_offset > 0.5) {
        // A refresh may end during the snap. The list then waits where it is, and the slide back
        // starts from there after the fade.
        m_settle->stop();
        m_hide->setValue(0);
        m_hide->forward();
    } else {
        setOffset(0);
    }
}

bool WPullRefreshListView::atTop() const
{
    const QScrollBar* bar = m_params.child ? m_params.child->verticalScrollBar() : nullptr;
    // Having no child counts as being at the top, but never as being at the end.
    return !bar || bar->value() <= bar->minimum();
}

bool WPullRefreshListView::atEnd() const
{
    const QScrollBar* bar = m_params.child ? m_params.child->verticalScrollBar() : nullptr;
    // A list that fits without scrolling has an empty range and so never counts as at its end.
    return bar && bar->maximum() > bar->minimum() && bar->value() >= bar->maximum();
}

bool WPullRefreshListView::indicatorVisible() const
{
    return (m_controller && m_controller->isRefreshing()) || m_hide->isAnimating()
        || m_pull > 0.4 * kTriggerDistance;
}

void WPullRefreshListView::pull(double dy)
{
    if (!m_params.enablePullDown || (m_controller && m_controller->isRefreshing()))
        return;
    // A pull can begin only at the top, but one already open goes on. Negative steps shrink it,
    // down to 0.
    if (dy > 0 && !atTop() && m_pull <= 0)
        return;
    m_pull = std::max(0.0, m_pull + dy);
    m_settle->stop();
    // Past the trigger the list follows at half speed, so a long drag does not push it away.
    const double overshoot = std::max(0.0, m_pull - kTriggerDistance);
    // A pull of 60 drops the list by 60; a pull of 120 drops it by 80 + 40 / 2 = 100.
    setOffset(std::min(m_pull, kTriggerDistance) + overshoot / 2);
}

void WPullRefreshListView::release()
{
    if (m_controller && m_controller->isRefreshing())
        return;
    // The pull distance decides, not the visible offset, which lags behind it past the trigger.
    const bool trigger = m_pull >= kTriggerDistance;
    if (!trigger) {
        m_pull = 0;
        updateIndicator();
        settleTo(0, kReturnMs);
        return;
    }
    // Switches the state first, so the spinner is already turning when the list starts to settle.
    if (m_controller)
        m_controller->requestRefresh();
    updateIndicator();
    settleTo(kRefreshHeight, kSnapMs);
    // Called last, so a callback that ends the refresh at once finds the snap under way and
    // onRefreshEnded can stop it.
    if (m_params.onRefresh)
        m_params.onRefresh();
}

void WPullRefreshListView::updateIndicator()
{
    const bool visible = indicatorVisible();
    // Still while the user pulls; spins once released.
    const bool spinning = m_controller && m_controller->isRefreshing();
    // Changing between still and spinning builds a new WLoading, carrying colour and opacity over.
    // The effect dies with the old widget, so both members must be replaced together, and a
    // pointer obtained from indicator() is not valid beyond such a change.
    if (m_indicator->isAnimating() != spinning) {
        const QColor color = m_indicator->color();
        const double opacity = m_indicatorFade->opacity();
        delete m_indicator;
        m_indicator = new WLoading(10, color, spinning, this);
        m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_indicatorFade = new QGraphicsOpacityEffect(m_indicator);
        m_indicatorFade->setOpacity(opacity);
        m_indicator->setGraphicsEffect(m_indicatorFade);
    }
    m_indicator->setVisible(visible);
    if (visible)
        m_indicator->raise();
    // For a spinner 20 high, an offset of 50 gives a top of 15, while an offset of 10 would give
    // -5 and is held at 0.
    const QSize size = m_indicator->sizeHint();
    // Centred in the gap the dropped list leaves, never above the top.
    const double top = std::max(0.0, (m_offset - size.height()) / 2);
    m_indicator->resize(size);
    m_indicator->move((width() - size.width()) / 2, int(std::lround(top)));
}

void WPullRefreshListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The spinner is centred from width(), so each resize has to place it again.
    updateIndicator();
}

bool WPullRefreshListView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Touchpads may report pixels. Otherwise the angle is used, where a usual notch of 120
        // becomes 30 pixels: the third notch reaches 90 and passes the trigger of 80.
        const double dy = wheel->pixelDelta().isNull() ? wheel->angleDelta().y() / 4.0 : wheel->pixelDelta().y();
        if ((dy > 0 && atTop()) || m_pull > 0) {
            pull(dy);
            // Each wheel step restarts the idle wait, so only a real pause ends the pull.
            m_wheelIdle.cancel();
            // A plain wheel has no end: a pull past the trigger counts at once.
            if (wheel->phase() == Qt::ScrollEnd || (wheel->phase() == Qt::NoScrollPhase && m_pull >= kTriggerDistance)) {
                release();
            } else if (m_pull > 0) {
                m_wheelIdle = WUiClock::instance().singleShot(kWheelIdleMs, this, [this] {
                    // Checked again when the timer fires: the pull may be over by then, or a drag
                    // may hold it, in which case the button's release ends it.
                    if (!m_dragging && m_pull > 0)
                        release();
                });
            }
            // Consumed, so the list does not scroll as well. Mouse events are passed on, which
            // keeps clicks and selection in the child working.
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left press made at the top arms a drag; scrolling to the top with the button held
        // does not.
        m_dragging = mouse->button() == Qt::LeftButton && atTop();
        m_dragY = mouse->position().y();
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            pull(mouse->position().y() - m_dragY);
            m_dragY = mouse->position().y();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            // A plain click has no pull and must not start a settle.
            if (m_pull > 0)
                release();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
