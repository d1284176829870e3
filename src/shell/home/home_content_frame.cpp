#include "shell/home/home_content_frame.h"

#include "kit/theme/w_screen_util.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

HomeContentFrame::HomeContentFrame(QWidget* host, QWidget* slot, QWidget* bar, QWidget* actions)
    : m_host(host)
    , m_slot(slot)
    , m_bar(bar)
    , m_actions(actions)
{
    host->setParent(this);
    slot->setParent(this);
    bar->setParent(this);
    actions->setParent(this);
    // The slot and the bars size themselves to what they hold.
    slot->installEventFilter(this);
    bar->installEventFilter(this);
    actions->installEventFilter(this);
}

void HomeContentFrame::resizeEvent(QResizeEvent*) { place(); }

bool HomeContentFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show || event->type() == QEvent::Hide)
        QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void HomeContentFrame::place()
{
    m_host->setGeometry(rect());
    const QSize size = m_slot->sizeHint().expandedTo(QSize(1, 1));
    m_slot->setGeometry((width() - size.width()) / 2, height() - size.height() - int(std::lround(WScreenUtil::instance().h(24))),
        size.width(), size.height());
    m_slot->raise();
    const QSize actions = m_actions->sizeHint().expandedTo(QSize(1, 1));
    m_actions->setGeometry((width() - actions.width()) / 2,
        height() - actions.height() - int(std::lround(WScreenUtil::instance().h(6))), actions.width(), actions.height());
    m_actions->raise();
    const int barHeight = m_bar->sizeHint().height();
    m_bar->setGeometry(0, height() - barHeight, width(), barHeight);
    m_bar->raise();
    // The New button's place counts whether or not it shows: the library's viewport keeps its
    // size, and its place, while the button comes and goes (a notebook opened, a folder).
    int room = height() - m_slot->y();
    for (const QWidget* control : { m_actions, m_bar }) {
        if (!control->isHidden())
            room = std::max(room, height() - control->y());
    }
    if (room != m_room) {
        m_room = room;
        emit roomChanged(room);
    }
}
