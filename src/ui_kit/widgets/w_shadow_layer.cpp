#include "ui_kit/widgets/w_shadow_layer.h"

#include "ui_kit/widgets/w_box_shadow_painter.h"
#include "ui_kit/widgets/w_container.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSplitter>

namespace {

constexpr char kLayerName[] = "_w_shadow_layer";

QRectF shadowArea(const WContainer* container, QWidget* in)
{
    const QRectF box(container->mapTo(in, QPoint(0, 0)), container->size());
    return WBoxShadowPainter::boundsWithShadows(box, container->look().shadows);
}

} // namespace

WShadowLayer::WShadowLayer(QWidget* host)
    : QWidget(host)
{
    setObjectName(QLatin1String(kLayerName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The shadows stay where they are on the host when it grows (a grid's content does as it
    // scrolls): a new size repaints only what it adds.
    setAttribute(Qt::WA_StaticContents);
    setGeometry(host->rect());
    lower();
    host->installEventFilter(this);
    show();
}

WShadowLayer* WShadowLayer::of(QWidget* host)
{
    if (!host)
        return nullptr;
    if (auto* layer = host->findChild<WShadowLayer*>(QLatin1String(kLayerName), Qt::FindDirectChildrenOnly))
        return layer;
    return new WShadowLayer(host);
}

QWidget* WShadowLayer::hostFor(const WContainer* container)
{
    QWidget* parent = container->parentWidget();
    if (!parent || container->isWindow())
        return nullptr;
    for (QWidget* ancestor = parent; ancestor; ancestor = ancestor->parentWidget()) {
        // A splitter takes every child as a pane: never a host.
        const bool canHost = !qobject_cast<QSplitter*>(ancestor);
        if (canHost && (ancestor->isWindow() || QRectF(ancestor->rect()).contains(shadowArea(container, ancestor))))
            return ancestor == parent ? nullptr : ancestor;
        if (ancestor->isWindow())
            break;
    }
    return nullptr;
}

void WShadowLayer::add(WContainer* container)
{
    if (!m_containers.contains(container))
        m_containers.append(container);
}

void WShadowLayer::remove(WContainer* container, const QRegion& painted)
{
    m_containers.removeAll(container);
    m_containers.removeAll(nullptr);
    update(painted);
}

bool WShadowLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

QRegion WShadowLayer::overflowOf(const WContainer* container) const
{
    QWidget* host = parentWidget();
    if (!container || !host || !container->isVisible() || !host->isAncestorOf(container))
        return {};
    // What the views between the container and the host let through is drawn by the container
    // itself.
    QRegion inside(rect());
    for (QWidget* a = container->parentWidget(); a && a != host; a = a->parentWidget())
        inside &= QRect(a->mapTo(host, QPoint(0, 0)), a->size());
    return QRegion(shadowArea(container, host).toAlignedRect()) - inside;
}

void WShadowLayer::paintEvent(QPaintEvent* event)
{
    QWidget* host = parentWidget();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const QPointer<WContainer>& container : std::as_const(m_containers)) {
        const QRegion area = overflowOf(container) & event->region();
        if (area.isEmpty())
            continue;
        painter.setOpacity(container->contentOpacity());
        const QRectF box(container->mapTo(host, QPoint(0, 0)), container->size());
        WBoxShadowPainter::paint(painter, box, container->look().radius, container->look().shadows, area);
    }
}

WShadowTracker::WShadowTracker(WContainer* container)
    : QObject(container)
    , m_container(container)
{
    watchChain();
    scheduleRefresh();
}

WShadowTracker::~WShadowTracker()
{
    if (m_layer)
        m_layer->remove(m_container, m_painted);
}

void WShadowTracker::repaint()
{
    if (!m_layer) {
        m_painted = QRegion();
        return;
    }
    const QRegion now = m_layer->overflowOf(m_container);
    m_layer->update(m_painted + now);
    m_painted = now;
}

void WShadowTracker::watchChain()
{
    QList<QWidget*> chain;
    for (QWidget* w = m_container; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.append(w);
    bool same = chain.size() == m_watched.size();
    for (qsizetype i = 0; same && i < chain.size(); ++i)
        same = m_watched[i] == chain[i];
    if (same)
        return;
    for (const QPointer<QWidget>& watched : std::as_const(m_watched)) {
        if (watched)
            watched->removeEventFilter(this);
    }
    m_watched.clear();
    for (QWidget* w : std::as_const(chain)) {
        w->installEventFilter(this);
        m_watched.append(w);
    }
}

bool WShadowTracker::aboveHost(const QObject* watched) const
{
    const QWidget* host = m_host;
    return host && watched->isWidgetType() && static_cast<const QWidget*>(watched)->isAncestorOf(host);
}

bool WShadowTracker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        // The container shown with its window, the layouts have run: its layer is found now, so
        // the window's first frame already holds the shadow. The settled place is checked after.
        if (watched == m_container)
            placeOnLayer();
        scheduleRefresh();
        break;
    case QEvent::Move:
        // The host and the views above it carry the shadows along (a scrolled view's content):
        // nothing on the host changes, nor which view hosts them.
        if (watched != m_host && !aboveHost(watched))
            scheduleRefresh();
        break;
    case QEvent::Resize:
        // Views above the host have no say; the host has while it may no longer hold them all.
        if (aboveHost(watched)
            || (watched == m_host && m_host->isAncestorOf(m_container)
                && QRectF(m_host->rect()).contains(shadowArea(m_container, m_host))))
            break;
        scheduleRefresh();
        break;
    case QEvent::Hide:
    case QEvent::ParentChange:
        scheduleRefresh();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void WShadowTracker::scheduleRefresh()
{
    // The old place needs repainting at once; the new one is found after the
    // layout settles.
    repaint();
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &WShadowTracker::refresh, Qt::QueuedConnection);
}

void WShadowTracker::refresh()
{
    m_pending = false;
    watchChain();
    placeOnLayer();
}

void WShadowTracker::placeOnLayer()
{
    QWidget* host = WShadowLayer::hostFor(m_container);
    m_host = host ? host : m_container->parentWidget();
    WShadowLayer* layer = host ? WShadowLayer::of(host) : nullptr;
    if (layer != m_layer) {
        if (m_layer)
            m_layer->remove(m_container, m_painted);
        m_painted = QRegion();
        m_layer = layer;
        if (m_layer)
            m_layer->add(m_container);
    }
    // Painted already where it is now: nothing to repaint.
    if (m_layer && m_layer->overflowOf(m_container) == m_painted)
        return;
    repaint();
}
