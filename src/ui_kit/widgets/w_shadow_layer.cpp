#include "ui_kit/widgets/w_shadow_layer.h"

#include "ui_kit/widgets/w_box_shadow_painter.h"
#include "ui_kit/widgets/w_container.h"

#include <QEvent>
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
    update();
}

void WShadowLayer::remove(WContainer* container)
{
    m_containers.removeAll(container);
    m_containers.removeAll(nullptr);
    update();
}

bool WShadowLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void WShadowLayer::paintEvent(QPaintEvent*)
{
    QWidget* host = parentWidget();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const QPointer<WContainer>& container : std::as_const(m_containers)) {
        if (!container || !container->isVisible())
            continue;
        // What the views between the container and the host let through is
        // drawn by the container itself.
        QRegion inside(rect());
        for (QWidget* a = container->parentWidget(); a && a != host; a = a->parentWidget())
            inside &= QRect(a->mapTo(host, QPoint(0, 0)), a->size());
        const QRegion overflow = QRegion(shadowArea(container, host).toAlignedRect()) - inside;
        if (overflow.isEmpty())
            continue;
        painter.save();
        painter.setClipRegion(overflow);
        painter.setOpacity(container->contentOpacity());
        const QRectF box(container->mapTo(host, QPoint(0, 0)), container->size());
        WBoxShadowPainter::paint(painter, box, container->look().radius, container->look().shadows);
        painter.restore();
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
        m_layer->remove(m_container);
}

void WShadowTracker::repaint()
{
    if (m_layer)
        m_layer->update();
}

void WShadowTracker::watchChain()
{
    for (const QPointer<QWidget>& watched : std::as_const(m_watched)) {
        if (watched)
            watched->removeEventFilter(this);
    }
    m_watched.clear();
    for (QWidget* w = m_container; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
    }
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
    case QEvent::Resize:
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
    WShadowLayer* layer = host ? WShadowLayer::of(host) : nullptr;
    if (layer != m_layer) {
        if (m_layer)
            m_layer->remove(m_container);
        m_layer = layer;
        if (m_layer)
            m_layer->add(m_container);
    }
    repaint();
}
