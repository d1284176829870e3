/*
 * Keeps the stack of open sub pages and ties each one to the caller waiting for its result. push()
 * returns a task that pop() completes, and both emit changed() once the list is up to date.
 * leave() asks the page's guard first and then uses pop(); the free functions pop without asking.
 */
#include "shell/navigation/mac_desktop_sub_page_controller.h"

#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_leave_guard.h"
#include "shell/navigation/mac_desktop_record_page.h"

#include <algorithm>

MacDesktopSubPageController& MacDesktopSubPageController::instance()
{
    // Never deleted, so it remains usable while other static objects are destroyed at exit.
    static MacDesktopSubPageController* controller = new MacDesktopSubPageController;
    return *controller;
}

QCoro::Task<std::optional<QVariant>> MacDesktopSubPageController::push(QWidget* view, std::optional<QString> name)
{
    MacDesktopSubPageEntry entry { view, std::move(name), {} };
    // Taken before the entry is moved into the list, since `entry` must not be used for it
    // afterwards.
    QCoro::Task<std::optional<QVariant>> result = entry.completer.future();
    m_entries.append(std::move(entry));
    emit changed();
    return result;
}

void MacDesktopSubPageController::pop(std::optional<QVariant> result)
{
    if (m_entries.isEmpty())
        return;
    // Removed before it is completed, so code that runs on completion or on changed() already
    // finds the page off the stack.
    MacDesktopSubPageEntry entry = m_entries.takeLast();
    entry.completer.complete(std::move(result));
    WCoreUtils::hideKeyboard();
    emit changed();
    // The page goes with its entry, unless another entry still shows the same view.
    const bool shared = std::any_of(m_entries.begin(), m_entries.end(),
        [&entry](const MacDesktopSubPageEntry& other) { return other.view == entry.view; });
    if (entry.view && !shared)
        entry.view->deleteLater();
}

void MacDesktopSubPageController::leave(std::optional<QVariant> result, std::function<void()> then)
{
    if (m_entries.isEmpty()) {
        if (then)
            then();
        return;
    }
    const QPointer<QWidget> view = m_entries.last().view;
    WLeaveGuard::leaveWhenAllowed(view, [this, view, result = std::move(result), then = std::move(then)] {
        // The guard may agree later, when another page is on top. That page must not be popped in
        // its place, yet `then` still runs.
        if (!m_entries.isEmpty() && m_entries.last().view == view)
            pop(result);
        if (then)
            then();
    });
}

void MacDesktopSubPageController::resetForTesting()
{
    while (hasSubPage())
        pop();
}

void popMacDesktopSubPageIfOpen()
{
    MacDesktopSubPageController& controller = MacDesktopSubPageController::instance();
    if (controller.hasSubPage())
        controller.pop();
}

bool isMacDesktopRecordPageOpen()
{
    const MacDesktopSubPageEntry* top = MacDesktopSubPageController::instance().current();
    if (!top)
        return false;
    // An unset name never equals "record", and a view already destroyed casts to null, so both
    // simply answer no.
    return top->name == QStringLiteral("record") || qobject_cast<MacDesktopRecordPage*>(top->view.data()) != nullptr;
}

void popMacDesktopRecordPageIfOpen()
{
    if (isMacDesktopRecordPageOpen())
        MacDesktopSubPageController::instance().pop();
}
