#include "account/settings/bind_account_page.h"
#include "account/settings/settings_mixin.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_navigator_utils.h"
#include "kit/user/w_user_provider.h"

#include <memory>

QCoro::Task<void> SettingsMixin::handleTapEmailAddress()
{
    const WUserProvider* users = WUserProvider::find();
    // Built before the await: GCC 12 destroys temporaries inside a co_await twice.
    QString email = users ? users->email().value_or(QString()) : QString();
    QCoro::Task<void> copying = WCoreUtils::copy(std::move(email));
    co_await copying;
}

QCoro::Task<void> SettingsMixin::handleTapUserId()
{
    const WUserProvider* users = WUserProvider::find();
    QString id = users ? users->displayId() : QString();
    QCoro::Task<void> copying = WCoreUtils::copy(std::move(id));
    co_await copying;
}

QCoro::Task<void> SettingsMixin::handleBindAccount()
{
    // Binding closes the binding page's window again.
    const auto shown = std::make_shared<QPointer<QWidget>>();
    auto* bindPage = new BindAccountPage([shown] {
        if (*shown)
            WNavigatorUtils::safePop(*shown);
    });
    *shown = bindPage;
    co_await pushSettingsSubPage(bindPage);
}

QCoro::Task<void> SettingsMixin::handleSync() { co_return; }

QCoro::Task<std::optional<bool>> SettingsMixin::handleClear(bool quiet)
{
    Q_UNUSED(quiet);
    co_return std::nullopt;
}

QCoro::Task<void> SettingsMixin::handleLogout() { co_return; }

QCoro::Task<void> SettingsMixin::handleDeleteAccount() { co_return; }

QCoro::Task<void> SettingsMixin::handleSubscribeForUpdate() { co_return; }
