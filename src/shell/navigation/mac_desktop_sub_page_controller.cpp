#include "shell/navigation/mac_desktop_sub_page_controller.h"

#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_leave_guard.h"
#include "kit/ui/w_navigator_utils.h"
#include "shell/services/account_services.h"

MacDesktopSubPageController& MacDesktopSubPageController::instance()
{
    static MacDesktopSubPageController* controller = new MacDesktopSubPageController;
    return *controller;
}

QCoro::Task<std::optional<QVariant>> MacDesktopSubPageController::push(QWidget* view, std::optional<QString> name)
{
    MacDesktopSubPageEntry entry { view, std::move(name), {} };
    QCoro::Task<std::optional<QVariant>> result = entry.completer.future();
    m_entries.append(std::move(entry));
    emit changed();
    return result;
}

void MacDesktopSubPageController::pop(std::optional<QVariant> result)
{
    if (m_entries.isEmpty())
        return;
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
    return top->name == QStringLiteral("record") || (top->view && top->view->inherits("RecordPage"));
}

void popMacDesktopRecordPageIfOpen()
{
    if (isMacDesktopRecordPageOpen())
        MacDesktopSubPageController::instance().pop();
}

void installMacDesktopPushOverride()
{
    WNavigatorUtils::setPushOverride([](QWidget* context, QWidget* page, std::optional<QString> name,
                                         std::optional<QVariant>) -> QCoro::Task<std::optional<QVariant>> {
        // The settings windows lie over the main window's sub pages: a page opened from inside
        // them opens in another settings window above them, or it would open unseen beneath.
        const std::shared_ptr<AccountServices> account = Services::shared<AccountServices>();
        if (account->isInSettingsWindow(context))
            return account->showMacSubPageDialog(context, page, std::move(name));
        return showMacDesktopSubPage<QVariant>(context, page, std::move(name));
    });
}
