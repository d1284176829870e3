#include "shell/home/home_migration_question.h"

#include "kit/async/spawn.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "shell/navigation/mac_desktop_sub_page_controller.h"
#include "shell/services/account_services.h"
#include "ui_kit/dialogs/standard_dialogs.h"

#include <QPointer>

#include <memory>

QCoro::Task<void> askHomeMigration(QWidget* page)
{
    AccountServices& account = Services::get<AccountServices>();
    // Without a binding page "continue" would lead nowhere; the question waits for one (and is
    // asked again at the next start).
    if (!account.hasBindAccountPage())
        co_return;
    // Asked over the home page alone: popping up over what the user has just opened would take
    // the click meant for it. Left for the next start then, like an unanswered question.
    if (MacDesktopSubPageController::instance().hasSubPage())
        co_return;
    if (const WNavigator* navigator = WNavigator::rootNavigator(); navigator && navigator->canPop())
        co_return;
    QPointer<QWidget> self(page);
    const std::optional<QString> answer = co_await MigrationDialog::show(page);
    if (!self)
        co_return;
    if (answer != QStringLiteral("continue")) {
        co_await WStorageUtils::putBool(QStringLiteral("migration"), true);
        co_return;
    }
    auto bindPage = std::make_shared<QPointer<QWidget>>();
    *bindPage = account.buildBindAccountPage(
        [bindPage] {
            if (*bindPage && MacDesktopSubPageController::instance().current()
                && MacDesktopSubPageController::instance().current()->view == bindPage->data())
                MacDesktopSubPageController::instance().pop();
            spawn(WStorageUtils::putBool(QStringLiteral("migration"), true), QStringLiteral("home.migrationBound"));
            WLoadingUtils::showSuccess();
        },
        nullptr);
    if (*bindPage)
        co_await showMacDesktopSubPage(self.data(), bindPage->data(), QStringLiteral("bind_account"));
}
