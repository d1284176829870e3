#include "account/settings/settings_mixin.h"

#include "data/catalog/app_message_keys.h"
#include "kit/app_config.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/net/w_cancel_token.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_device_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"
#include "shell/services/recording_services.h"

namespace {

using Json = SettingsMixin::Json;

QCoro::Task<MigrationResult> bindingRequest(QPointer<WUserProvider> users, Json body, WCancelTokenPtr token)
{
    if (!users)
        throw WException(QStringLiteral("error"), wTr(Msg::messageUnknownError));
    co_return co_await users->migration(std::move(body), std::move(token));
}

} // namespace

SettingsMixin::SettingsMixin(QWidget* page)
    : m_page(page)
{ }

QCoro::Task<bool> SettingsMixin::blockedByRecording(QWidget* context)
{
    if (Services::get<RecordingServices>().isStop())
        co_return false;
    QCoro::Task<void> shown
        = WPageUtils::showInfo(context, wTr(Msg::pageSettingsPleaseStopTheRecordingBeforeLoggingOut),
            wTr(Msg::pageSettingsStillRecording), wTr(Msg::commonContinue));
    co_await shown;
    co_return true;
}

Json SettingsMixin::bindingPayload(const WAuthData& authData, const QString& provider)
{
    const std::optional<WDeviceData>& device = WDeviceUtils::deviceData();
    Json body = Json::object();
    const QString uid = authData.uid.value_or(QString());
    if (!uid.isEmpty())
        body["new_login_id"] = (AppConfig::appCode + QLatin1Char('.') + uid).toStdString();
    if (authData.email && !authData.email->isEmpty())
        body["email"] = authData.email->toStdString();
    if (device && !device->deviceCode.isEmpty())
        body["device_code"] = device->deviceCode.toStdString();
    body["provider"] = provider.toStdString();
    if (device && !device->country.isEmpty())
        body["region"] = device->country.toStdString();
    body["lang"] = WLocaleUtils::instance().languageTag().toStdString();
    body["check"] = true;
    // An account id proves nothing: the server checks the identity by the provider's token.
    if (authData.idToken && !authData.idToken->isEmpty())
        body["id_token"] = authData.idToken->toStdString();
    return body;
}

QCoro::Task<bool> SettingsMixin::handlePlatformSignIn(WAuthData authData, QString provider)
{
    // The page may close while a dialog or the request waits: nothing of `this` is used after an
    // await without the page.
    const QPointer<QWidget> page = m_page;
    if (co_await blockedByRecording(page))
        co_return false;
    const QPointer<WUserProvider> users(WUserProvider::find());
    const Json body = bindingPayload(authData, provider);
    const WCancelTokenPtr token = WCancelToken::create();
    try {
        // Named before it is awaited: GCC 12 destroys the captured temporaries twice otherwise.
        QCoro::Task<MigrationResult> binding = WLoadingUtils::showAsyncLoading(
            [users, body, token](WAsyncLoadingContextPtr) { return bindingRequest(users, body, token); }, std::nullopt,
            std::nullopt, [token] { token->cancel(WException::createCancelException()); });
        const MigrationResult result = co_await binding;
        if (!result.isSuccess) {
            QCoro::Task<void> refused
                = WPageUtils::showInfo(page, wTr(Msg::pageSettingsAccountAlreadyExistsDescription),
                    wTr(Msg::pageSettingsAccountAlreadyExists), wTr(Msg::commonGotIt));
            co_await refused;
            co_return false;
        }
        WLoadingUtils::showSuccess(wTr(Msg::commonSuccessfully));
        spawn(WStorageUtils::putString(QStringLiteral("llw"), provider), QStringLiteral("SettingsMixin.llw"));
        co_return true;
    } catch (...) {
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
        co_return false;
    }
}
