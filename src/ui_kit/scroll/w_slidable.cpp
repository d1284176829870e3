/*
 * Shows a strip of equal pages and pairs it with a page control. Drags, slides, jumps and resizes
 * all come down to m_offset, the pixel position of the viewport on the strip; place() turns it
 * into page geometry and realise() creates or releases built pages. Jumps, slides and finished
 * drags go through settle() and end in arrive(), which updates m_page and emits settled when the
 * page differs. WSlidable answers that signal by rebuilding its pagination control, whose taps
 * come back as jumps.
 */
#include "ui_kit/scroll/w_slidable.h"

#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_ui_animation.h"
#include "ui_kit/scroll/slide_pagination.h"
#include "ui_kit/widgets/w_horizontal_drag.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

int slidablePx(double value)
{
    return int(std::lround(value));
}

double slidableEaseOut(double t)
{
    // Cubic ease-out, fast at first and slow at the end. At t = 0.5 it gives 1 - 0.125 = 0.875, so
    // a slide from 0 to 400 is already at 350.
    return 1 - std::pow(1 - std::clamp(t, 0.0, 1.0), 3);
}

} // namespace

// --- WCarouselController

WCarouselController::WCarouselController(QObject* parent)
    : QObject(parent)
{ }

int WCarouselController::page() const
{
    // The view is held in a QPointer, so once it is destroyed this falls back to 0 and the moves
    // below do nothing.
    return m_view ? m_view->page() : 0;
}

void WCarouselController::jumpToPage(int page)
{
    if (m_view)
        m_view->jumpToPage(page);
}

void WCarouselController::animateToPage(int page, int durationMs)
{
    if (m_view)
        m_view->animateToPage(page, durationMs < 0 ? WCarouselView::kSnapMs : durationMs);
}

// --- WCarouselView

WCarouselView::WCarouselView(QList<QWidget*> pages, WCarouselController* controller, QWidget* parent)
    : QWidget(parent)
    , m_pages(std::move(pages))
    , m_snap(new WUiAnimation(kSnapMs, this))
{
    // Every entry must be non-null here. The pages become children of the view and are destroyed
    // with it.
    for (QWidget* page : m_pages)
        page->setParent(this);
    setUp(controller);
}

WCarouselView::WCarouselView(int count, PageBuilder builder, WCarouselController* controller, QWidget* parent)
    : QWidget(parent)
    , m_pages(std::max(0, count), nullptr)
    , m_builder(std::move(builder))
    , m_snap(new WUiAnimation(kSnapMs, this))
{
    setUp(controller);
    // With m_page and m_offset at 0 this already builds pages 0 and 1, as far as the deck has
    // them.
    realise();
}

int WCarouselView::builtCount() const
{
    return int(std::count_if(m_pages.begin(), m_pages.end(), [](QWidget* page) { return page != nullptr; }));
}

void WCarouselView::realise()
{
    // Without a builder a released page could not be made again, so a deck given as widgets keeps
    // them all.
    if (!m_builder)
        return;
    const double w = std::max(1, width());
    // In view now (a move may show two pages at once), and the neighbours of the settled page.
    const int firstShown = int(std::floor(m_offset / w));
    // For 400 px pages at offset 600, firstShown is 1 and lastShown is ceil(1000 / 400) - 1 = 2.
    // At offset 400 both are 1: the - 1 leaves out a page that merely starts at the right edge.
    const int lastShown = int(std::ceil((m_offset + width()) / w)) - 1;
    const int from = std::min(firstShown, m_page - 1);
    const int to = std::max(lastShown, m_page + 1);
    for (int i = 0; i < m_pages.size(); ++i) {
        const bool wanted = i >= from && i <= to;
        if (wanted && !m_pages[i]) {
            QWidget* page = m_builder(i);
            page->setParent(this);
            page->setGeometry(slidablePx(i * w - m_offset), 0, width(), height());
            page->show();
            m_pages[i] = page;
        } else if (!wanted && m_pages[i]) {
            // Later: the page may be the one whose event is being handled.
            m_pages[i]->hide();
            m_pages[i]->deleteLater();
            m_pages[i] = nullptr;
        }
    }
}

void WCarouselView::setUp(WCarouselController* controller)
{
    if (controller)
        controller->m_view = this;
    m_drag = new WHorizontalDrag(this);
    connect(m_drag, &WHorizontalDrag::started, this, [this] {
        // The slide has to stop first, or its next tick would overwrite the offset set by the
        // drag.
        m_snap->stop();
        m_dragFrom = m_page;
        m_dragStartOffset = m_offset;
    });
    connect(m_drag, &WHorizontalDrag::moved, this, [this](double dx) {
        // Offset of the last page, which ends the strip: three pages of 400 px allow 0 to 800, so
        // a drag cannot pull past either end.
        const double last = std::max(0, count() - 1) * double(width());
        setOffset(std::clamp(m_dragStartOffset - dx, 0.0, last));
    });
    connect(m_drag, &WHorizontalDrag::ended, this, [this](double) {
        // Judged by where the strip is, from the page the drag started on.
        const double moved = m_dragStartOffset - m_offset;
        settle(settlePage(m_dragFrom, moved, width(), count()), true);
    });
    connect(m_snap, &WUiAnimation::ticked, this,
        [this](double t) { setOffset(m_snapFrom + (m_snapTo - m_snapFrom) * slidableEaseOut(t)); });
    connect(m_snap, &WUiAnimation::completed, this, [this](bool) {
        // Lands on the exact target before arrive(), so that its realise() picks pages from the
        // final offset.
        setOffset(m_snapTo);
        arrive(m_snapPage);
    });
}

int WCarouselView::settlePage(int from, double dx, double width, int count)
{
    if (count <= 0)
        return 0;
    int page = from;
    // With a width of 400 the turn point is 80 px: dx = -60 stays on `from`, dx = -100 gives
    // int(0.25 + 0.8), raised to at least 1 page forward, and dx = -500 gives int(1.25 + 0.8) = 2.
    if (width > 0 && std::abs(dx) > width * kTurnShare) {
        // Whole pages moved, and one more for a share past the turn point.
        const double pages = std::abs(dx) / width;
        const int step = std::max(1, int(pages + (1 - kTurnShare)));
        page = dx < 0 ? from + step : from - step;
    }
    return std::clamp(page, 0, count - 1);
}

bool WCarouselView::isAnimating() const
{
    return m_snap->isAnimating();
}

void WCarouselView::jumpToPage(int page)
{
    settle(page, false);
}

void WCarouselView::animateToPage(int page, int durationMs)
{
    settle(page, true, durationMs);
}

void WCarouselView::settle(int page, bool animate, int durationMs)
{
    if (count() == 0)
        return;
    page = std::clamp(page, 0, count() - 1);
    const double target = page * double(width());
    m_snap->stop();
    // With less than half a pixel to go there is nothing to animate, but the move still passes
    // through arrive().
    if (!animate || std::abs(target - m_offset) < 0.5) {
        setOffset(target);
        arrive(page);
        return;
    }
    m_snapFrom = m_offset;
    m_snapTo = target;
    m_snapPage = page;
    m_snap->setDuration(durationMs);
    m_snap->setValue(0);
    m_snap->forward();
}

void WCarouselView::arrive(int page)
{
    // m_page changes nowhere else, so during a slide it still names the page left behind. The
    // signal goes out last, when listeners can read the new page and its neighbours are built.
    const bool changed = page != m_page;
    m_page = page;
    realise();
    if (changed)
        emit settled(page);
}

void WCarouselView::setOffset(double offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    place();
}

void WCarouselView::place()
{
    realise();
    const int w = width();
    for (int i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i])
            m_pages[i]->setGeometry(slidablePx(i * double(w) - m_offset), 0, w, height());
    }
}

void WCarouselView::resizeEvent(QResizeEvent*)
{
    // The page shown stays in view at any width.
    if (!m_snap->isAnimating() && !m_drag->isDragging())
        m_offset = m_page * double(width());
    // Called directly because setOffset() returns early on an unchanged offset: page 0 stays at
    // offset 0 at any width, yet its size has changed.
    place();
}

// --- WSlidable

double WSlidable::carouselHeight(double height, double indicatorRadius, double currentIndicatorRadius, double spacing)
{
    return height - std::max(indicatorRadius, currentIndicatorRadius) - spacing - 4_h;
}

WSlidable::WSlidable(QList<QWidget*> items, std::function<void(int)> onChanged, double height,
    WCarouselController* controller, QWidget* parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
    , m_height(height)
    , m_indicatorRadius(8_w)
    , m_currentIndicatorRadius(8_w)
    , m_spacing(20_w)
    , m_controller(controller ? controller : new WCarouselController(this))
{
    m_carousel = new WCarouselView(std::move(items), m_controller, this);
    setUp();
}

WSlidable::WSlidable(int count, WCarouselView::PageBuilder builder, std::function<void(int)> onChanged, double height,
    WCarouselController* controller, QWidget* parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
    , m_height(height)
    , m_indicatorRadius(8_w)
    , m_currentIndicatorRadius(8_w)
    , m_spacing(20_w)
    , m_controller(controller ? controller : new WCarouselController(this))
{
    m_carousel = new WCarouselView(count, std::move(builder), m_controller, this);
    setUp();
}

void WSlidable::setUp()
{
    connect(m_carousel, &WCarouselView::settled, this, &WSlidable::pageChanged);
    buildPagination();
}

void WSlidable::pageChanged(int index)
{
    // The callback runs before m_current moves, so inside it currentIndex() still gives the
    // previous page.
    if (m_onChanged)
        m_onChanged(index);
    m_current = index;
    buildPagination();
}

void WSlidable::paginationTapped(int index)
{
    // Without animation; the carousel reports only a page it was not on, so the step runs here.
    QSignalBlocker quiet(m_carousel);
    m_carousel->jumpToPage(index);
    // Clamped as in settle(), so an index out of range reports the page really shown; an empty
    // deck reports 0.
    pageChanged(std::clamp(index, 0, std::max(0, m_carousel->count() - 1)));
}

void WSlidable::buildPagination()
{
    if (m_pagination) {
        m_pagination->hide();
        // Deletion is deferred because a tap on this very control can lead here through
        // paginationTapped().
        m_pagination->deleteLater();
    }
    m_pagination = new SlidePagination(
        m_current, m_carousel->count(), [this](int index) { paginationTapped(index); }, this, m_pageKey);
    m_pagination->show();
    place();
}

void WSlidable::setPageKey(QLatin1StringView key)
{
    m_pageKey = key;
    buildPagination();
}

void WSlidable::setHeight(double height)
{
    m_height = height;
    place();
    updateGeometry();
}

QSize WSlidable::sizeHint() const
{
    return QSize(slidablePx(400_w), slidablePx(m_height));
}

void WSlidable::resizeEvent(QResizeEvent*)
{
    place();
}

void WSlidable::place()
{
    const int w = width();
    // With a widget height and m_height of 400, radii of 8, a spacing of 20 and 4_h equal to 4,
    // the page height is 368, the column 388 and the top 6.
    const double pageHeight
        = std::max(0.0, carouselHeight(m_height, m_indicatorRadius, m_currentIndicatorRadius, m_spacing));
    // The carousel and the spacing below it, centred as one column.
    const double column = pageHeight + m_spacing;
    const double top = (height() - column) / 2;
    m_carousel->setGeometry(0, slidablePx(top), w, slidablePx(pageHeight));
    // The control, centred on the bottom edge.
    const QSize control = m_pagination->sizeHint();
    const int controlWidth = std::min(w, control.width());
    m_pagination->setGeometry((w - controlWidth) / 2, height() - control.height(), controlWidth, control.height());
    m_pagination->raise();
}
