/*
 * Answers the shell's requests for account screens by building or calling the matching page,
 * dialog or helper. The dialog coroutines finish only when the awaited one does, so a caller can
 * sequence work after them. No state is kept here.
 */
#include "account/account_services_impl.h"

#include "account/firebase/firebase_utils.h"
#include "account/safety/data_safety_helper.h"
#include "account/settings/app_preference_page.h"
#include "account/settings/bind_account_page.h"
#include "account/settings/mac_settings_dialog.h"
#include "account/settings/options_page.h"
#include "ui_kit/dialogs/mac_sub_page_dialog.h"

QWidget* AccountServicesImpl::buildBindAccountPage(std::function<void()> onBound, QWidget* parent)
{
    return new BindAccountPage(std::move(onBound), parent);
}

QCoro::Task<void> AccountServicesImpl::showMacSettingsDialog(QWidget* context)
{
    QCoro::Task<void> closed = MacSettingsDialog::show(context);
    co_await closed;
}

QCoro::Task<void> AccountServicesImpl::showAppPreferencePage(QWidget* context)
{
    QCoro::Task<std::optional<QVariant>> closed = openMacSubPageDialog(context, new AppPreferencePage);
    co_await closed;
}

// The same object as FirebaseUtils::instance(), so what initApp() started holds for this tracker
// too.
std::shared_ptr<ITracker> AccountServicesImpl::firebaseTracker()
{
    return FirebaseUtils::shared();
}

QCoro::Task<bool> AccountServicesImpl::showDataSafetyDialog(QWidget* context)
{
    QCoro::Task<bool> asking = DataSafetyHelper::showDataSafetyDialog(context);
    co_return co_await asking;
}

// The dialog's own result is dropped: a caller learns of a choice through onChanged alone. The
// by-value arguments are moved into the page, as nothing here needs them afterwards.
QCoro::Task<void> AccountServicesImpl::showOptionsPage(QWidget* context, QList<WOptionItem> options,
    std::function<void(const QString&)> onChanged, QString selectedId, QString title, bool safeArea)
{
    auto* page = new OptionsPage({
        .title = std::move(title),
        .options = std::move(options),
        .selectedId = std::move(selectedId),
        .onChanged = std::move(onChanged),
        .safeArea = safeArea,
    });
    QCoro::Task<std::optional<QVariant>> closed = openMacSubPageDialog(context, page);
    co_await closed;
}
