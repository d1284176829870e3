/*
 * Slides a child widget sideways to uncover a strip of action buttons. Drags, keys and the slide
 * animation all work on one number, m_offset, which runs from 0 when closed to fullOffset() when
 * open, and place() turns it into the geometry of child, strip and buttons. A released drag goes
 * to the nearer end through slideTo(), whose ticks feed setOffset(). A button's tap or key runs
 * triggerAction(), which reports the item's id and then closes the row. Scrolling the surrounding
 * list closes it too.
 */
#include "ui_kit/tiles/w_swipe_action_row.h"

#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_ui_animation.h"
#include "ui_kit/controls/w_svg_picture.h"
#include "ui_kit/widgets/w_gesture_detector.h"
#include "ui_kit/widgets/w_horizontal_drag.h"
#include "ui_kit/widgets/w_tap_handler.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

int swipePx(double value)
{
    return int(std::lround(value));
}

// Cubic ease-out: fast at first, slow at the end. Halfway through the time, 1 - 0.5^3 = 0.875 of
// the way is done. The clamp keeps a t outside 0 to 1 from overshooting the target.
double swipeEaseOut(double t)
{
    return 1 - std::pow(1 - std::clamp(t, 0.0, 1.0), 3);
}

} // namespace

// One rounded action: painted box and glyph, tapped through the kit's gesture detector, run from
// the keyboard with Enter or Space while it has the focus.
class WSwipeActionRow::Action : public QWidget {
public:
    Action(const WSwipeActionItem& item, std::function<void()> onTrigger, std::function<void()> onEscape)
        : m_look(resolveActionLook(item.isDestructive))
        , m_onTrigger(std::move(onTrigger))
        , m_onEscape(std::move(onEscape))
    {
        setObjectName(item.id);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(item.id);
        auto* glyph = new WIcon(item.icon, 20_w, m_look.glyph);
        // The glyph lets mouse events through, so a press on the icon itself lands on the detector
        // around it.
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* detector = new WGestureDetector(
            { .child = glyph, .onTap = [this] { m_onTrigger(); }, .behavior = WHitTestBehavior::translucent });
        detector->setCursor(Qt::PointingHandCursor);
        // The action itself takes the keyboard: a Tab goes on to the next action, not into this one.
        detector->setFocusPolicy(Qt::NoFocus);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(detector);
        qobject_cast<QVBoxLayout*>(detector->layout())->setAlignment(glyph, Qt::AlignCenter);
    }

    const ActionLook& look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        // The radius is capped at half the shorter side, so a box squeezed to 20 wide gets 10 and
        // not 16.
        const double radius = std::min(m_look.radius, std::min(box.width(), box.height()) / 2);
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, m_look.fill.toQColor());
        if (hasFocus()) {
            QPen pen(myColorTheme().blue.toQColor(), 2);
            painter.setPen(pen);
            // The 2 px pen is centred on its path, so the outline moves in by 1 px to stay whole
            // inside the widget, and its radius shrinks by the same amount.
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        }
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            m_onTrigger();
            return;
        case Qt::Key_Escape:
            m_onEscape();
            return;
        default:
            // The base class ignores the key, so it travels up the parents to the row, where an
            // arrow can still open or close the pane.
            QWidget::keyPressEvent(event);
        }
    }

private:
    ActionLook m_look;
    std::function<void()> m_onTrigger;
    std::function<void()> m_onEscape;
};

double WSwipeActionRow::paneWidth(double rowWidth, int count)
{
    return rowWidth * extentRatio(count);
}

// The gaps come out of the pane's width and the rest is shared equally. With a row of 400, two
// actions and a gap of 8, the pane is 192 and each box (192 - 16) / 2 = 88 wide, at x = 8 and x =
// 104; the last one ends exactly at 192. A row too narrow for its gaps gives boxes of zero width.
QList<QRectF> WSwipeActionRow::actionRects(double rowWidth, double rowHeight, int count)
{
    QList<QRectF> rects;
    if (count <= 0)
        return rects;
    const double gap = 8_w;
    const double width = (paneWidth(rowWidth, count) - count * gap) / count;
    for (int i = 0; i < count; ++i)
        rects.append(QRectF(gap + i * (width + gap), 0, std::max(0.0, width), rowHeight));
    return rects;
}

WSwipeActionRow::ActionLook WSwipeActionRow::resolveActionLook(bool destructive)
{
    const WColorTheme& colors = myColorTheme();
    if (destructive)
        return { .radius = 16, .fill = WColor(kDestructiveColor), .glyph = WColors::white };
    return { .radius = 16, .fill = colors.neutral1.withOpacity(0.1), .glyph = colors.icon };
}

WSwipeActionRow::WSwipeActionRow(
    QWidget* child, QList<WSwipeActionItem> items, std::function<void(const QString&)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_child(child ? child : new QWidget)
    , m_items(std::move(items))
    , m_onTap(std::move(onTap))
    , m_slide(new WUiAnimation(kSlideMs, this))
{
    // The row takes focus by Tab but not by a click, so using the mouse on it does not bring up
    // the focus ring.
    setFocusPolicy(Qt::TabFocus);
    m_reveal = new QWidget(this);
    m_pane = new QWidget(m_reveal);
    for (int i = 0; i < m_items.size(); ++i) {
        auto* action = new Action(
            m_items[i], [this, i] { triggerAction(i); },
            [this] {
                close();
                setFocus(Qt::OtherFocusReason);
            });
        action->setParent(m_pane);
        m_actions.append(action);
    }
    m_child->setParent(this);
    m_focusRing = new QWidget(this);
    m_focusRing->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The ring is a plain QWidget without a paintEvent of its own; eventFilter() draws it.
    m_focusRing->installEventFilter(this);
    m_focusRing->hide();

    m_drag = new WHorizontalDrag(m_child);
    // A drag may catch the row in the middle of a slide: the animation stops and the drag carries
    // on from the offset reached.
    connect(m_drag, &WHorizontalDrag::started, this, [this] {
        m_slide->stop();
        m_dragStart = m_offset;
    });
    connect(m_drag, &WHorizontalDrag::moved, this, [this](double dx) {
        // Dragging toward the start edge slides the row away from the pane.
        setOffset(std::clamp(m_dragStart + dx * startSign(), 0.0, fullOffset()));
    });
    // Halfway is enough to open: with a pane of 192, letting go at 96 opens and at 95 closes.
    connect(m_drag, &WHorizontalDrag::ended, this, [this](double) {
        if (m_offset >= fullOffset() / 2)
            open();
        else
            close();
    });
    connect(m_slide, &WUiAnimation::ticked, this,
        [this](double t) { setOffset(m_slideFrom + (m_slideTo - m_slideFrom) * swipeEaseOut(t)); });
    connect(m_slide, &WUiAnimation::completed, this, [this](bool) { setOffset(m_slideTo); });
    place();
}

double WSwipeActionRow::fullOffset() const
{
    return paneWidth(width(), int(m_items.size()));
}

double WSwipeActionRow::startSign() const
{
    return layoutDirection() == Qt::RightToLeft ? 1 : -1;
}

// Half a pixel short still counts as open. The width check matters before the first layout: at
// zero width the full offset is 0, and a closed row would pass as open.
bool WSwipeActionRow::isOpen() const
{
    return !m_items.isEmpty() && m_offset >= fullOffset() - 0.5 && width() > 0;
}

void WSwipeActionRow::open()
{
    slideTo(fullOffset());
}

void WSwipeActionRow::close()
{
    slideTo(0);
}

// The slide starts from the present offset, so reversing one halfway, say closing from 120 of 192,
// does not jump. The old run is stopped before the end points change, and a distance under half a
// pixel is set at once without animation.
void WSwipeActionRow::slideTo(double offset)
{
    m_slide->stop();
    if (std::abs(offset - m_offset) < 0.5) {
        setOffset(offset);
        return;
    }
    m_slideFrom = m_offset;
    m_slideTo = offset;
    m_slide->setValue(0);
    m_slide->forward();
}

void WSwipeActionRow::triggerAction(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // Reported while the pane is still open; it closes after.
    const QString id = m_items[index].id;
    if (m_onTap)
        wRunTapHandler([this, id] { m_onTap(id); }, QStringLiteral("WSwipeActionRow"));
    close();
}

void WSwipeActionRow::setOffset(double offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    place();
}

// Lays everything out from m_offset. Left to right, with a row of 400, a pane of 192 and an offset
// of 100, the child sits at -100 and the strip covers 300 to 400. The pane lies at 100 - 192 = -92
// inside the strip, which is 208 in the row; that stays the same at any offset, so the buttons
// hold still while the strip uncovers them.
void WSwipeActionRow::place()
{
    const int w = width();
    const int h = height();
    const int offset = swipePx(m_offset);
    const int full = swipePx(fullOffset());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_child->setGeometry(rtl ? offset : -offset, 0, w, h);
    // The revealed strip clips the pane, whose actions stay in place behind the row.
    m_reveal->setGeometry(rtl ? 0 : w - offset, 0, offset, h);
    m_pane->setGeometry(rtl ? 0 : offset - full, 0, full, h);
    const QList<QRectF> rects = actionRects(w, h, int(m_actions.size()));
    for (int i = 0; i < m_actions.size(); ++i) {
        QRectF rect = rects[i];
        // Right to left mirrors the box within the pane: one spanning 8 to 96 of 192 moves to 96
        // to 184.
        if (rtl)
            rect.moveLeft(full - rect.right());
        m_actions[i]->setGeometry(rect.toRect());
    }
    m_reveal->setVisible(offset > 0);
    // Hidden actions are out of the focus chain.
    for (QWidget* action : m_actions)
        action->setFocusPolicy(offset > 0 ? Qt::StrongFocus : Qt::NoFocus);
    m_focusRing->setGeometry(rect());
    m_focusRing->raise();
}

// The row positions its child by hand, without a layout, so the child's height limits have to be
// passed on here.
QSize WSwipeActionRow::sizeHint() const
{
    QSize hint = m_child->sizeHint();
    hint.setHeight(std::clamp(hint.height(), m_child->minimumHeight(), m_child->maximumHeight()));
    return hint;
}

QSize WSwipeActionRow::minimumSizeHint() const
{
    return QSize(0, std::max(m_child->minimumHeight(), m_child->minimumSizeHint().height()));
}

bool WSwipeActionRow::hasHeightForWidth() const
{
    return m_child->hasHeightForWidth();
}

int WSwipeActionRow::heightForWidth(int width) const
{
    // The row's own fixed or bounded height holds over what its content would like.
    const int wanted = m_child->heightForWidth(width);
    return std::clamp(
        wanted >= 0 ? wanted : m_child->sizeHint().height(), m_child->minimumHeight(), m_child->maximumHeight());
}

void WSwipeActionRow::resizeEvent(QResizeEvent*)
{
    // A settled pane is open: it keeps its share of the new width.
    if (m_offset > 0 && !m_slide->isAnimating() && !m_drag->isDragging())
        m_offset = fullOffset();
    // Called directly because setOffset() returns early when the offset is unchanged, as in a
    // closed row, while a new size needs a new layout regardless.
    place();
}

void WSwipeActionRow::keyPressEvent(QKeyEvent* event)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int toStart = rtl ? Qt::Key_Right : Qt::Key_Left;
    const int toEnd = rtl ? Qt::Key_Left : Qt::Key_Right;
    if (event->key() == toStart && !m_actions.isEmpty()) {
        open();
        // open() only starts the slide, so place() may still have the action out of the focus
        // chain; its policy is set here, ahead of the first visible step.
        m_actions.first()->setFocusPolicy(Qt::StrongFocus);
        m_actions.first()->setFocus(Qt::TabFocusReason);
        return;
    }
    if (event->key() == toEnd || event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WSwipeActionRow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_focusRing->show();
}

void WSwipeActionRow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_focusRing->hide();
}

bool WSwipeActionRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_focusRing && event->type() == QEvent::Paint) {
        QPainter painter(m_focusRing);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(myColorTheme().blue.toQColor(), 2));
        painter.drawRoundedRect(QRectF(m_focusRing->rect()).adjusted(1, 1, -1, -1), 8, 8);
        // Returning true ends the paint event here, so the ring's own handling does not run.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void WSwipeActionRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followList();
}

// Finds the nearest scroll area up the parent chain. Run on each show because the row may be put
// into a list after it is built, or moved to another. The same area as before keeps its
// connection; otherwise the old one is dropped first, so a former list no longer closes this row.
void WSwipeActionRow::followList()
{
    QAbstractScrollArea* area = nullptr;
    for (QWidget* up = parentWidget(); up && !area; up = up->parentWidget())
        area = qobject_cast<QAbstractScrollArea*>(up);
    if (area == m_list)
        return;
    disconnect(m_listConnection);
    m_list = area;
    if (area) {
        // Any scroll of the list around the row closes its pane.
        m_listConnection = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (!isClosed())
                close();
        });
    }
}
