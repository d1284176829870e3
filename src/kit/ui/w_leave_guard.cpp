/*
 * Asks the guard around a view before the view is left. A shared set holds the guards whose
 * question is still open: leaveWhenAllowed() enters the guard, spawns the question and takes the
 * guard out once it is answered or has failed.
 */
#include "kit/ui/w_leave_guard.h"

#include "kit/async/spawn.h"

#include <QPointer>
#include <QSet>

namespace {

QSet<const WLeaveGuard*>& leaveGuardsAsking()
{
    static QSet<const WLeaveGuard*> asking;
    return asking;
}

} // namespace

WLeaveGuard* WLeaveGuard::of(const QWidget* view)
{
    for (const QWidget* widget = view; widget; widget = widget->parentWidget()) {
        // WLeaveGuard is no QWidget, so only a dynamic cast can get from one to the other.
        if (auto* guard = dynamic_cast<WLeaveGuard*>(const_cast<QWidget*>(widget)))
            return guard;
    }
    return nullptr;
}

bool WLeaveGuard::isAsking(const QWidget* view)
{
    const WLeaveGuard* guard = of(view);
    return guard && leaveGuardsAsking().contains(guard);
}

void WLeaveGuard::leaveWhenAllowed(const QWidget* view, std::function<void()> leave)
{
    WLeaveGuard* guard = of(view);
    if (!guard) {
        if (leave)
            leave();
        return;
    }
    if (leaveGuardsAsking().contains(guard))
        return;
    leaveGuardsAsking().insert(guard);
    // The guard is a widget: its pointer tells whether it is still there after the question.
    QPointer<QWidget> alive(dynamic_cast<QWidget*>(guard));
    spawn(
        [guard, alive, leave = std::move(leave)]() -> QCoro::Task<void> {
            bool allowed = false;
            std::exception_ptr failure;
            try {
                allowed = co_await guard->canLeave();
            } catch (...) {
                // Kept until the guard is out of the set; otherwise a failed question would block
                // every later try.
                failure = std::current_exception();
            }
            // The pointer serves only as a key here, so this works even when the guard has been
            // destroyed meanwhile.
            leaveGuardsAsking().remove(guard);
            if (failure)
                std::rethrow_exception(failure);
            if (alive && allowed && leave)
                leave();
        },
        QStringLiteral("WLeaveGuard.leave"));
}
