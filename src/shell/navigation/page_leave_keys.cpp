/*
 * Watches the whole application's events for a plain Escape or a mouse Back press and turns it
 * into one call of the owner's leave function. eventFilter() first settles whether the event
 * belongs to this page's window, then canLeaveNow() checks that the page is free to go. An event
 * that fails either test passes on untouched.
 */
#include "shell/navigation/page_leave_keys.h"

#include "kit/ui/w_loading_overlay.h"
#include "kit/ui/w_navigator.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

PageLeaveKeys::PageLeaveKeys(QWidget* page, std::function<bool()> canLeave, std::function<void()> leave)
    : QObject(page)
    , m_page(page)
    , m_canLeave(std::move(canLeave))
    , m_leave(std::move(leave))
{
    // Escape and the mouse's Back button reach the window wherever the pointer or the focus is.
    QCoreApplication::instance()->installEventFilter(this);
}

bool PageLeaveKeys::canLeaveNow() const
{
    if (!m_page || !m_page->isVisible())
        return false;
    const std::optional<WOverlayRequest> loading = WLoadingOverlay::instance().currentRequest();
    if (loading && loading->mask != WLoadingMask::none)
        return false;
    const WNavigator* navigator = WNavigator::of(m_page);
    if (navigator && navigator->canPop())
        return false;
    // An empty function adds no condition of its own.
    return !m_canLeave || m_canLeave();
}

bool PageLeaveKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::MouseButtonPress) || !watched->isWidgetType() || !m_page)
        return false;
    auto* target = static_cast<QWidget*>(watched);
    if (type == QEvent::KeyPress) {
        // Only an Escape that no view took on its way up has reached the window itself.
        const auto* key = static_cast<QKeyEvent*>(event);
        // The filter sees the same Escape once for each widget it climbs through, so matching the
        // window alone leaves inner widgets their chance. Shift+Escape passes by.
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || target != m_page->window())
            return false;
    } else if (static_cast<QMouseEvent*>(event)->button() != Qt::BackButton || target->window() != m_page->window()) {
        return false;
    }
    if (!canLeaveNow())
        return false;
    m_leave();
    event->accept();
    return true;
}
