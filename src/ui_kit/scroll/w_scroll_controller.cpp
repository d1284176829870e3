/*
 * Reads and moves the scroll position of the areas attached to it, and emits changed when a bar's
 * value or range changes. Each area carries a property pointing back here, which is how of() finds
 * its controller. Several areas may be attached, but reading, jumping and animating all act on the
 * one that position() picks.
 */
#include "ui_kit/scroll/w_scroll_controller.h"

#include "kit/ui/w_ui_animation.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <cmath>

namespace {
constexpr const char* kScrollControllerProperty = "_wScrollController";
}

WScrollController::WScrollController(QObject* parent)
    : QObject(parent)
{
}

WScrollController::~WScrollController()
{
    // The property holds a plain pointer that does not notice this object's death, so it must be
    // cleared or of() would read a dangling one.
    for (const Client& client : m_clients)
        if (client.area)
            client.area->setProperty(kScrollControllerProperty, QVariant());
}

void WScrollController::attach(QAbstractScrollArea* area, Qt::Orientation orientation)
{
    if (!area)
        return;
    // Attaching again replaces the old entry and its connections, so changed is not emitted twice,
    // and the area becomes the newest client.
    detach(area);
    QScrollBar* bar = orientation == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    m_clients.append({ area, bar });
    // Stored as QObject*, the exact type of() asks the variant for.
    area->setProperty(kScrollControllerProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    connect(bar, &QScrollBar::valueChanged, this, &WScrollController::changed);
    connect(bar, &QScrollBar::rangeChanged, this, &WScrollController::changed);
    connect(area, &QObject::destroyed, this, [this] {
        prune();
        emit changed();
    });
    emit changed();
}

void WScrollController::detach(QAbstractScrollArea* area)
{
    // Runs backwards so that removing an entry does not shift those still to be checked. No
    // changed signal is sent from here.
    for (qsizetype i = m_clients.size() - 1; i >= 0; --i) {
        if (m_clients[i].area.data() != static_cast<QWidget*>(area))
            continue;
        if (m_clients[i].bar)
            m_clients[i].bar->disconnect(this);
        area->disconnect(this);
        area->setProperty(kScrollControllerProperty, QVariant());
        m_clients.removeAt(i);
    }
}

WScrollController* WScrollController::of(const QAbstractScrollArea* area)
{
    if (!area)
        return nullptr;
    return qobject_cast<WScrollController*>(area->property(kScrollControllerProperty).value<QObject*>());
}

void WScrollController::prune()
{
    m_clients.removeIf([](const Client& client) { return !client.area || !client.bar; });
}

bool WScrollController::hasClients() const { return positionCount() > 0; }

int WScrollController::positionCount() const
{
    int count = 0;
    for (const Client& client : m_clients)
        count += client.area && client.bar ? 1 : 0;
    return count;
}

QScrollBar* WScrollController::position() const
{
    // The latest attached client that is still alive wins; when it goes, the one before it takes
    // over.
    for (qsizetype i = m_clients.size() - 1; i >= 0; --i)
        if (m_clients[i].area && m_clients[i].bar)
            return qobject_cast<QScrollBar*>(m_clients[i].bar.data());
    return nullptr;
}

double WScrollController::offset() const
{
    QScrollBar* bar = position();
    return bar ? bar->value() : 0;
}

double WScrollController::minExtent() const
{
    QScrollBar* bar = position();
    return bar ? bar->minimum() : 0;
}

double WScrollController::maxExtent() const
{
    QScrollBar* bar = position();
    return bar ? bar->maximum() : 0;
}

void WScrollController::jumpTo(double offset)
{
    // A running animation would overwrite the jump at its next tick.
    if (m_animation)
        m_animation->stop();
    // The scroll bar clamps the value to its range, so an offset too large ends at the maximum.
    if (QScrollBar* bar = position())
        bar->setValue(int(std::lround(offset)));
}

void WScrollController::animateTo(double offset, int durationMs)
{
    if (!position())
        return;
    if (durationMs <= 0) {
        jumpTo(offset);
        return;
    }
    if (!m_animation) {
        m_animation = new WUiAnimation(durationMs, this);
        // Connected once and reused: the ends are read from members and the bar is looked up at
        // each tick, so a bar that disappears midway is skipped. From 100 to 300, t = 0.25 gives
        // 150.
        connect(m_animation, &WUiAnimation::ticked, this, [this](double t) {
            if (QScrollBar* bar = position())
                bar->setValue(int(std::lround(m_from + (m_to - m_from) * t)));
        });
    }
    m_animation->stop();
    m_animation->setDuration(durationMs);
    // Read after the stop, so a new target given midway continues from where the list is now.
    m_from = this->offset();
    m_to = offset;
    m_animation->setValue(0);
    m_animation->forward();
}

bool WScrollController::isAnimating() const { return m_animation && m_animation->isAnimating(); }
