/*
 * Shows a list of images as a horizontal strip of pages, each as wide as the widget, with drag,
 * wheel, pinch and animated paging. The strip's place is one pixel offset. Dragging, wheel
 * scrolling and the snap animation all go through setOffset, which clamps it, lays out the pages
 * and derives the current page. Zoom and pan are kept per page and turned into geometry by the
 * pure functions in ImagePreviewGalleryRules. While the current page is zoomed in, drags and
 * wheels pan the picture instead of turning pages. When paging input ends, settleFrom picks a page
 * and animates to it.
 */
#include "sources/details/image_preview_gallery.h"

#include "kit/ui/w_ui_animation.h"
#include "ui_kit/controls/w_image.h"

#include <QApplication>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QWheelEvent>

#include <cmath>

namespace {

// A touchpad scroll without phases has no end of its own: it settles once this long quiet.
constexpr int kGalleryWheelSettleMs = 150;
// Only the last moments of a drag say how fast it was let go.
constexpr qint64 kGalleryVelocityWindowMs = 80;

// Cubic ease-out: fast at first, slowing into the target. Half the time gives 1 - 0.5^3 = 0.875,
// so a snap over 400 pixels has already covered 350.
double galleryEaseOut(double t)
{
    const double rest = 1 - t;
    return 1 - rest * rest * rest;
}

} // namespace

// The area a picture gets at zoom 1: the full width and a share of the height, centred vertically.
// Zoom and pan limits are worked out from this box, not from the picture's own proportions.
QRectF ImagePreviewGalleryRules::fittedBox(QSizeF view)
{
    const double height = view.height() * kMaxHeightRatio;
    return { 0, (view.height() - height) / 2, view.width(), height };
}

// Scales the box about its centre and then shifts it, so pan is a distance in view pixels that
// does not grow with the zoom.
QRectF ImagePreviewGalleryRules::imageRect(QSizeF view, double zoom, QPointF pan)
{
    const QRectF box = fittedBox(view);
    const QSizeF size = box.size() * zoom;
    const QPointF centre = box.center() + pan;
    return { centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height() };
}

// With a 400 pixel wide view at zoom 2 the box is 800 wide, so pan x stays within -200 and 200. A
// box no larger than the view gets a reach of 0 and is held centred on that axis.
QPointF ImagePreviewGalleryRules::clampPan(QSizeF view, double zoom, QPointF pan)
{
    const QRectF box = fittedBox(view);
    // How far the centre may move each way before an edge of the picture comes inside the view.
    const double reachX = std::max(0.0, (box.width() * zoom - view.width()) / 2);
    const double centreY = box.center().y();
    const double halfHeight = box.height() * zoom / 2;
    double minY = 0;
    double maxY = 0;
    // Vertical pan is allowed only once the box is taller than the view. For a view 800 high and a
    // box grown to 1000, the centre is at 400 and the limits come out as -100 and 100.
    if (halfHeight * 2 > view.height()) {
        minY = view.height() - halfHeight - centreY;
        maxY = halfHeight - centreY;
    }
    return { std::clamp(pan.x(), -reachX, reachX), std::clamp(pan.y(), minY, maxY) };
}

// A flick outranks distance: started on page 1 and flicked left, it goes to page 2 however short
// the drag. Without a flick the strip must be more than half a page away, so 1.6 goes to 2 and
// exactly 1.5 returns to 1. The result is at most one page from the start page.
int ImagePreviewGalleryRules::settlePage(int startPage, double offsetPages, double velocity, int count)
{
    if (count <= 0)
        return 0;
    int target = startPage;
    if (std::abs(velocity) >= kFlickVelocity)
        target = startPage + (velocity < 0 ? 1 : -1); // the content follows the pointer
    else if (offsetPages - startPage > 0.5)
        target = startPage + 1;
    else if (startPage - offsetPages > 0.5)
        target = startPage - 1;
    return std::clamp(target, 0, count - 1);
}

// Each image is a child of its frame, and each frame a child of the gallery, so Qt deletes them
// along with it. No page is laid out here, as that needs a size; resizeEvent places the strip at
// m_current.
ImagePreviewGallery::ImagePreviewGallery(QList<ImageItem> items, int initialPage, QWidget* parent)
    : QWidget(parent)
    , m_snap(new WUiAnimation(kSnapMs, this))
{
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    grabGesture(Qt::PinchGesture);
    for (const ImageItem& item : std::as_const(items)) {
        Page page;
        page.frame = new QWidget(this);
        // Presses, wheels and gestures are the strip's, wherever they land.
        page.frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        page.image = new WImage({ .source = item.url,
                                    .cached = item.cached,
                                    .cacheKey = item.cacheKey,
                                    .fallbackUrl = item.fallbackUrl,
                                    .fit = WBoxFit::contain },
            page.frame);
        m_pages.append(page);
    }
    m_current = m_pages.isEmpty() ? 0 : std::clamp(initialPage, 0, int(m_pages.size()) - 1);
    connect(m_snap, &WUiAnimation::ticked, this,
        [this](double value) { setOffset(m_snapFrom + (m_snapTo - m_snapFrom) * galleryEaseOut(value)); });
    // The last step lands exactly on the target, whatever the final tick left.
    connect(m_snap, &WUiAnimation::completed, this, [this](bool) { setOffset(m_snapTo); });
}

ImagePreviewGallery::~ImagePreviewGallery()
{
    // The pending settle captures this gallery, so it is dropped before the members it uses are
    // destroyed.
    m_wheelSettle.cancel();
}

double ImagePreviewGallery::pageWidth() const
{
    return width();
}

// The position in pages, with a fraction between two of them. Before the widget has a width the
// offset means nothing, so the current page stands in and the division by zero is avoided.
double ImagePreviewGallery::pagePosition() const
{
    return pageWidth() > 0 ? m_offset / pageWidth() : m_current;
}

bool ImagePreviewGallery::isSettling() const
{
    return m_snap->isAnimating() || m_wheelSettle.isActive();
}

WImage* ImagePreviewGallery::image(int page) const
{
    return page >= 0 && page < m_pages.size() ? m_pages.at(page).image : nullptr;
}

double ImagePreviewGallery::zoom(int page) const
{
    return page >= 0 && page < m_pages.size() ? m_pages.at(page).zoom : 1;
}

QPointF ImagePreviewGallery::pan(int page) const
{
    return page >= 0 && page < m_pages.size() ? m_pages.at(page).pan : QPointF();
}

bool ImagePreviewGallery::isZoomedIn() const
{
    // The small margin keeps rounding left over from repeated zoom factors from counting as zoomed
    // in, which would turn page drags into pans.
    return zoom(m_current) > 1.0001;
}

// The current page is the one nearest to the offset: at width 400 an offset of 250 is 0.625 pages
// and rounds to page 1. So pageChanged can come in the middle of a drag or snap, and once for each
// page passed. Without a width the offset falls to 0 but m_current is kept.
void ImagePreviewGallery::setOffset(double offset)
{
    const double width = pageWidth();
    const double last = std::max(0.0, (m_pages.size() - 1) * width);
    m_offset = std::clamp(offset, 0.0, last);
    for (int i = 0; i < m_pages.size(); ++i)
        layoutPage(i);
    if (width <= 0 || m_pages.isEmpty())
        return;
    const int nearest = std::clamp(int(std::lround(m_offset / width)), 0, int(m_pages.size()) - 1);
    if (nearest != m_current) {
        m_current = nearest;
        emit pageChanged(m_current);
    }
}

void ImagePreviewGallery::layoutPage(int index)
{
    const Page& page = m_pages.at(index);
    const QSizeF view = size();
    // The frame fills the view and clips its image, so an enlarged picture does not spill over the
    // neighbouring page.
    page.frame->setGeometry(qRound(index * view.width() - m_offset), 0, width(), height());
    page.image->setGeometry(ImagePreviewGalleryRules::imageRect(view, page.zoom, page.pan).toAlignedRect());
}

void ImagePreviewGallery::jumpToPage(int page)
{
    if (m_pages.isEmpty())
        return;
    m_snap->stop();
    const int target = std::clamp(page, 0, int(m_pages.size()) - 1);
    // With no width, no offset can stand for the page, so it is recorded directly and the next
    // resize moves the strip there.
    if (pageWidth() <= 0) {
        if (target != m_current) {
            m_current = target;
            emit pageChanged(m_current);
        }
        return;
    }
    setOffset(target * pageWidth());
}

void ImagePreviewGallery::animateToPage(int page)
{
    if (m_pages.isEmpty())
        return;
    const int target = std::clamp(page, 0, int(m_pages.size()) - 1);
    if (pageWidth() <= 0) {
        jumpToPage(target);
        return;
    }
    m_snap->stop();
    m_snapFrom = m_offset;
    m_snapTo = target * pageWidth();
    // A distance under half a pixel would not be seen to move, so the target is set at once.
    if (std::abs(m_snapTo - m_snapFrom) < 0.5) {
        setOffset(m_snapTo);
        return;
    }
    m_snap->setValue(0);
    m_snap->forward();
}

void ImagePreviewGallery::settleFrom(int startPage, double velocity)
{
    animateToPage(ImagePreviewGalleryRules::settlePage(startPage, pagePosition(), velocity, count()));
}

// Pan limits depend on the page's zoom, so a caller that changes both must store the new zoom
// first, as zoomBy does.
void ImagePreviewGallery::setPan(int page, QPointF pan)
{
    if (page < 0 || page >= m_pages.size())
        return;
    Page& entry = m_pages[page];
    entry.pan = ImagePreviewGalleryRules::clampPan(size(), entry.zoom, pan);
    layoutPage(page);
}

void ImagePreviewGallery::zoomBy(double factor, QPointF at)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // factors.
    if (m_pages.isEmpty() || !(factor > 0))
        return;
    Page& page = m_pages[m_current];
    const double before = page.zoom;
    const double after = std::clamp(before * factor, ImagePreviewGalleryRules::kMinZoom, ImagePreviewGalleryRules::kMaxZoom);
    if (after == before)
        return;
    // The point under `at` stays where it is.
    const QPointF centre = ImagePreviewGalleryRules::fittedBox(size()).center();
    // The point's distance from the picture's centre grows with the zoom, and the new pan makes up
    // for it. Going from zoom 1 to 2 at a point 100 right of the centre with no pan gives 100 -
    // 100 * 2 = -100. Near an edge the clamp in setPan can still shift the point.
    const QPointF fromCentre = at - centre - page.pan;
    page.zoom = after;
    setPan(m_current, at - centre - fromCentre * (after / before));
}

void ImagePreviewGallery::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The snap's start and end are pixels of the old width, so it can't go on. The page is kept
    // rather than the offset: page 2 moves from 800 to 1200 when the width grows from 400 to 600.
    // Pans are clamped first because setOffset lays out every page with them.
    m_snap->stop();
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i].pan = ImagePreviewGalleryRules::clampPan(size(), m_pages[i].zoom, m_pages[i].pan);
    setOffset(m_current * pageWidth());
}

void ImagePreviewGallery::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_moved = false;
    m_gestured = false;
    // Whether the drag pans or turns pages is fixed at the press, so a zoom change halfway does
    // not switch it.
    m_panning = isZoomedIn();
    m_snap->stop();
    m_pressPos = event->position();
    m_pressOffset = m_offset;
    m_pressPage = m_current;
    m_pressPan = pan(m_current);
    m_samples = { { event->position().x(), qint64(event->timestamp()) } };
    event->accept();
}

void ImagePreviewGallery::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPointF delta = event->position() - m_pressPos;
    // Once past the drag distance this stays set, so coming back to the press point does not make
    // the release a tap.
    if (!m_moved && delta.manhattanLength() >= QApplication::startDragDistance())
        m_moved = true;
    const qint64 now = qint64(event->timestamp());
    m_samples.append({ event->position().x(), now });
    // At least two samples are kept, since a speed needs both ends. After a long pause the last
    // move and the release remain, at the same place, and the speed is 0.
    while (m_samples.size() > 2 && now - m_samples.first().time > kGalleryVelocityWindowMs)
        m_samples.removeFirst();
    if (!m_moved || m_gestured)
        return;
    if (m_panning)
        setPan(m_pressPage, m_pressPan + delta);
    else
        setOffset(m_pressOffset - delta.x());
}

void ImagePreviewGallery::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (!m_moved && !m_gestured) {
        emit tapped();
        return;
    }
    if (m_panning || m_gestured)
        return;
    const qint64 now = qint64(event->timestamp());
    m_samples.append({ event->position().x(), now });
    while (m_samples.size() > 2 && now - m_samples.first().time > kGalleryVelocityWindowMs)
        m_samples.removeFirst();
    const Sample& first = m_samples.first();
    const Sample& last = m_samples.last();
    // Pixels per millisecond, negative to the left: 80 pixels left in 40 ms gives -2. Equal
    // timestamps count as no speed instead of dividing by zero.
    const double velocity = last.time > first.time ? (last.x - first.x) / double(last.time - first.time) : 0;
    settleFrom(m_pressPage, velocity);
}

void ImagePreviewGallery::scheduleWheelSettle()
{
    // Each new wheel event restarts the wait, so the strip settles only after the last one.
    m_wheelSettle.cancel();
    m_wheelSettle = WUiClock::instance().singleShot(kGalleryWheelSettleMs, this, [this] {
        m_wheelScrolling = false;
        settleFrom(m_wheelStartPage, 0);
    });
}

void ImagePreviewGallery::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // A notch is 120 angle units, or one step, and four steps double the zoom. Pixel deltas
        // are used only when there is no vertical angle, 50 of them making a step.
        const double steps = angle.y() != 0 ? angle.y() / 120.0 : pixels.y() / 50.0;
        zoomBy(std::pow(2.0, steps / 4), event->position());
        return;
    }
    // One notch of a wheel without pixel deltas is taken as 40 pixels.
    const QPointF delta = pixels.isNull() ? QPointF(angle) / 3.0 : QPointF(pixels);
    if (isZoomedIn()) {
        setPan(m_current, pan(m_current) + delta);
        return;
    }
    switch (event->phase()) {
    case Qt::ScrollBegin:
        m_snap->stop();
        m_wheelSettle.cancel();
        m_wheelStartPage = m_current;
        m_wheelScrolling = true;
        return;
    case Qt::ScrollUpdate:
        // An update may come without a begin seen here, for instance when the gesture began while
        // the page was zoomed in, so the start is recorded now.
        if (!m_wheelScrolling) {
            m_snap->stop();
            m_wheelStartPage = m_current;
            m_wheelScrolling = true;
        }
        setOffset(m_offset - delta.x());
        return;
    case Qt::ScrollEnd:
        if (m_wheelScrolling) {
            m_wheelScrolling = false;
            settleFrom(m_wheelStartPage, 0);
        }
        return;
    case Qt::ScrollMomentum:
        return; // the page is already settling
    case Qt::NoScrollPhase:
        break;
    }
    // Mostly vertical scrolling does not turn pages.
    if (std::abs(delta.x()) <= std::abs(delta.y()))
        return;
    // While a settle is pending the events belong to one scroll, so the start page stays that of
    // the first.
    if (!m_wheelSettle.isActive()) {
        m_snap->stop();
        m_wheelStartPage = m_current;
    }
    // A wheel tilted sideways turns a whole page a notch; a touchpad moves by its pixels.
    const double dx = pixels.isNull() ? angle.x() / 120.0 * pageWidth() : pixels.x();
    setOffset(m_offset - dx);
    scheduleWheelSettle();
}

bool ImagePreviewGallery::event(QEvent* event)
{
    if (event->type() == QEvent::Gesture) {
        gestureEvent(static_cast<QGestureEvent*>(event));
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        nativeGestureEvent(static_cast<QNativeGestureEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void ImagePreviewGallery::gestureEvent(QGestureEvent* event)
{
    auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture));
    if (!pinch)
        return;
    event->accept(pinch);
    // Keeps the rest of this press from dragging the strip or ending as a tap; the next press
    // clears it.
    m_gestured = true;
    // The scale factor is the change since the last update, not the total, so it can be multiplied
    // onto the current zoom.
    if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
        zoomBy(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
}

void ImagePreviewGallery::nativeGestureEvent(QNativeGestureEvent* event)
{
    event->accept();
    if (event->gestureType() != Qt::ZoomNativeGesture)
        return;
    m_gestured = true;
    // The value is an increment, so 0.1 enlarges by a factor of 1.1.
    zoomBy(1 + event->value(), event->position());
}
