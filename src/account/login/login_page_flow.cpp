// The sign-in flow of LoginPage: one POST "/user" per sign-in, then the home page.
#include "account/login/login_page.h"

#include "data/catalog/app_message_keys.h"
#include "kit/app_config.h"
#include "kit/async/spawn.h"
#include "kit/config/w_config_provider.h"
#include "kit/kit_message_keys.h"
#include "kit/net/common_apis.h"
#include "kit/net/w_cancel_token.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_page_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_device_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"
#include "kit/w_logger.h"
#include "shell/analytics/ad_utils.h"
#include "shell/analytics/combine_tracker.h"
#include "shell/startup/root_pages.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int kLoginCancelDelayMs = 5000;

// An absent text turns into a JSON null, so its key still appears in the body; a text that is
// present but empty stays "".
Json textOrNull(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json();
}

// The parameters are taken by value because a coroutine keeps its own copies of them in its frame,
// which outlive the lambda call that starts it. Without a user holder the result is nullopt, which
// handleLogin treats as a sign-in that ended without a user.
QCoro::Task<std::optional<WUser>> loginCreateUser(QPointer<WUserProvider> users, Json body, WCancelTokenPtr token)
{
    if (!users)
        co_return std::nullopt;
    co_return co_await users->create(token, body);
}

// A deleted account the server can restore answers the status -1.
bool isRestorable(const WUser& user)
{
    return user.status && user.status->isWhole() && user.status->toInt() == -1;
}

} // namespace

// The three texts are in the payload even when null, while "login_id" is added only for a uid that
// is not empty. With an app code of "ab", the uid "123" becomes "ab.123", and "ab.123" stays as it
// is instead of becoming "ab.ab.123".
LoginPage::Json LoginPage::signInPayload(const WAuthData& authData)
{
    Json payload { { "email", textOrNull(authData.email) }, { "nickname", textOrNull(authData.name) },
        { "id_token", textOrNull(authData.idToken) } };
    const QString uid = authData.uid.value_or(QString());
    if (!uid.isEmpty()) {
        const QString prefix = AppConfig::appCode + QLatin1Char('.');
        payload["login_id"] = (uid.startsWith(prefix) ? uid : prefix + uid).toStdString();
    }
    return payload;
}

LoginPage::Json LoginPage::requestPayload(const QString& provider, const std::optional<Json>& payload)
{
    const std::optional<WDeviceData>& device = WDeviceUtils::deviceData();
    // The region is null both when no device data is known and when its country is empty.
    Json body { { "provider", provider.toStdString() },
        { "region", device && !device->country.isEmpty() ? Json(device->country.toStdString()) : Json() },
        { "lang", WLocaleUtils::instance().languageTag().toStdString() } };
    // Merged last, so a payload key named "provider", "region" or "lang" replaces the value set
    // above. A payload that is not a JSON object is left out.
    if (payload && payload->is_object())
        body.update(*payload);
    return body;
}

void LoginPage::platformSignInOnSuccess(const WAuthData& authData, const QString& provider)
{
    // Started without waiting. handleLogin catches its own exceptions and shows them, so the
    // caller has nothing to handle.
    spawn(handleLogin(provider, signInPayload(authData)), QStringLiteral("LoginPage.handleLogin"));
}

QCoro::Task<void> LoginPage::handleLogin(QString provider, std::optional<Json> payload)
{
    // One flow at a time: another tap while this one runs ends here, before it can send a second
    // POST.
    if (m_busy)
        co_return;
    // The page or the holder can be destroyed while the coroutine is suspended, so both are held
    // weakly and tested again after the waits below.
    QPointer<LoginPage> self(this);
    QPointer<WUserProvider> users(WUserProvider::find());
    m_busy = true;
    try {
        // The configuration is loaded alongside the sign-in; the flow does not wait for it.
        if (WConfigProvider* config = WConfigProvider::find())
            spawn(config->initConfig(), QStringLiteral("LoginPage.initConfig"));
        if (!users)
            throw WException(QStringLiteral("error"), wTr(Msg::messageUnknownError));
        const WCancelTokenPtr token = WCancelToken::create();
        const Json body = requestPayload(provider, payload);
        QCoro::Task<std::optional<WUser>> creating = WLoadingUtils::showAsyncLoading(
            [users, body, token](WAsyncLoadingContextPtr) { return loginCreateUser(users, body, token); }, std::nullopt,
            std::nullopt,
            [self, token] {
                // Runs when the user cancels the loading view. The token is the one the POST was
                // given, and clearing the busy flag here lets the page take another tap without
                // waiting for the request to come back.
                token->cancel();
                if (self)
                    self->m_busy = false;
            },
            kLoginCancelDelayMs);
        const std::optional<WUser> user = co_await creating;
        // No user, or no page left to go on from, ends the flow without a message.
        if (!self || !user) {
            if (self)
                self->m_busy = false;
            co_return;
        }
        if (isRestorable(*user)) {
            const bool restore = co_await WPageUtils::showOkCancelAlertDialog(
                self, wTr(Msg::commonRestore), wTr(Msg::loginAreYouSureToRestoreYourAccount), false);
            if (!restore) {
                // Declining the restore signs the account out again, so the page stays up with
                // nobody signed in. The holder is tested once more because the dialog was a wait.
                if (users)
                    co_await users->logout();
                if (self)
                    self->m_busy = false;
                co_return;
            }
        }
        const bool isNewUser = user->isNew.value_or(false);
        if (isNewUser) {
            // A failed removal is only logged: the account exists by now, so the sign-in still
            // goes on to the home page.
            try {
                co_await WStorageUtils::remove(QStringLiteral("has_setup"));
            } catch (...) {
                WLogger(QStringLiteral("LoginPage"))
                    .warning(QStringLiteral("failed to setup notebook: ")
                        + WException::from(std::current_exception()).message);
            }
        }
        // The dialog and the storage call above may both have suspended, so the page is tested
        // again before it is used.
        if (!self)
            co_return;
        RootPages::showHome(self, isNewUser);
        // The channel is stored only once the sign-in has succeeded, so a cancelled or failed
        // attempt leaves the earlier one in place. This and the reports below run on their own,
        // and none of them holds up the home page.
        spawn(WStorageUtils::putString(QStringLiteral("llw"), provider), QStringLiteral("LoginPage.llw"));
        spawn(isNewUser ? CombineTracker::instance().reportRegister() : CombineTracker::instance().reportLogin(),
            QStringLiteral("LoginPage.report"));
        spawn(CombineTracker::instance().setUser(), QStringLiteral("LoginPage.setUser"));
        spawn(AdUtils::sendIOsAttributionToBackend(), QStringLiteral("LoginPage.attribution"));
        spawn(CommonApis::reportDevice(), QStringLiteral("LoginPage.reportDevice"));
        // Showing the home page may already have destroyed this one.
        if (self)
            self->m_busy = false;
    } catch (...) {
        // Request failures and the missing holder above both end here: the message is shown and
        // the page becomes usable again.
        WLoadingUtils::showError(WException::from(std::current_exception()).message);
        if (self)
            self->m_busy = false;
    }
}
