/*
 * Carries out the actions behind the settings rows: binding an account, refreshing the profile,
 * opening sub-pages, switching language or theme and launching links. Most actions are coroutines
 * that complete when the dialog, page or request they opened is done. The host page is held in a
 * QPointer and owns the mixin's lifetime, so code that resumes after an await tests a local copy
 * of that pointer before it touches a member. Option lists and choices are static and work without
 * a mixin instance.
 */
#include "account/settings/settings_mixin.h"

#include "account/settings/app_preference_page.h"
#include "account/settings/bind_account_page.h"
#include "account/settings/diagnostics_page.h"
#include "account/settings/faq_page.h"
#include "account/settings/my_account_page.h"
#include "account/settings/toolbox_page.h"
#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "export/publish/publish_details_page.h"
#include "export/publish/publish_namespace_page.h"
#include "export/publish/publish_profile_provider.h"
#include "kit/app_config.h"
#include "kit/async/spawn.h"
#include "kit/config/w_config_provider.h"
#include "kit/kit_message_keys.h"
#include "kit/net/w_cancel_token.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_app_utils.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_launch_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/ui/w_navigator.h"
#include "kit/ui/w_page_utils.h"
#include "kit/ui/w_route.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_device_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_locale_utils.h"
#include "kit/w_logger.h"
#include "notebooks/folders/folder_page.h"
#include "notebooks/hashtags/hashtags_page.h"
#include "shell/services/recording_services.h"
#include "shell/utils/page_sheets.h"

#include <algorithm>

namespace {

using Json = SettingsMixin::Json;

// Takes its arguments by value, so that they live in the coroutine frame for as long as the
// request runs.
QCoro::Task<MigrationResult> bindingRequest(QPointer<WUserProvider> users, Json body, WCancelTokenPtr token)
{
    // The user holder may be null from the start or destroyed by now. The exception surfaces at
    // the co_await in handlePlatformSignIn, which shows its message as a toast.
    if (!users)
        throw WException(QStringLiteral("error"), wTr(Msg::messageUnknownError));
    co_return co_await users->migration(std::move(body), std::move(token));
}

} // namespace

SettingsMixin::SettingsMixin(QWidget* page)
    : m_page(page)
{ }

// Gives false at once when the recorder is stopped; any other state counts as running. The true
// result arrives only after the dialog has closed, so callers can simply return on it.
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

// Optional entries are left out when empty, while "provider", "lang" and "check" are always
// present. The device data may be absent altogether, which drops both "device_code" and "region".
Json SettingsMixin::bindingPayload(const WAuthData& authData, const QString& provider)
{
    const std::optional<WDeviceData>& device = WDeviceUtils::deviceData();
    Json body = Json::object();
    const QString uid = authData.uid.value_or(QString());
    // The account id is prefixed with the app code: code "abc" and uid "42" give "abc.42".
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
    // Comes before the request is built, so a running recording stops the binding before anything
    // is sent.
    if (co_await blockedByRecording(page))
        co_return false;
    const QPointer<WUserProvider> users(WUserProvider::find());
    const Json body = bindingPayload(authData, provider);
    // Shared by the request and the loading indicator's cancel callback: cancelling there cancels
    // this very request.
    const WCancelTokenPtr token = WCancelToken::create();
    try {
        // Named before it is awaited: GCC 12 destroys the captured temporaries twice otherwise.
        QCoro::Task<MigrationResult> binding = WLoadingUtils::showAsyncLoading(
            [users, body, token](WAsyncLoadingContextPtr) { return bindingRequest(users, body, token); }, std::nullopt,
            std::nullopt, [token] { token->cancel(WException::createCancelException()); });
        const MigrationResult result = co_await binding;
        // A refusal is an ordinary answer, not an exception, so it gets a dialog of its own here;
        // thrown errors go to the catch below.
        if (!result.isSuccess) {
            QCoro::Task<void> refused
                = WPageUtils::showInfo(page, wTr(Msg::pageSettingsAccountAlreadyExistsDescription),
                    wTr(Msg::pageSettingsAccountAlreadyExists), wTr(Msg::commonGotIt));
            co_await refused;
            co_return false;
        }
        WLoadingUtils::showSuccess(wTr(Msg::commonSuccessfully));
        // Started without waiting: the result does not depend on when the provider's name reaches
        // the storage.
        spawn(WStorageUtils::putString(QStringLiteral("llw"), provider), QStringLiteral("SettingsMixin.llw"));
        co_return true;
    } catch (...) {
        // Every exception from the try block ends here, so the caller sees false and need not
        // catch request errors itself.
        WLoadingUtils::showToast(WException::from(std::current_exception()).message);
        co_return false;
    }
}

QCoro::Task<void> SettingsMixin::initUser()
{
    // The mixin lives as long as its page: once the page is gone, so is `this`.
    const QPointer<QWidget> page = m_page;
    const QPointer<WUserProvider> users(WUserProvider::find());
    if (!users)
        co_return;
    const WCancelTokenPtr token = WCancelToken::create();
    // Stored before the request starts, so that profileToken() can be used to cancel it from the
    // first moment.
    m_profileToken = token;
    try {
        QCoro::Task<std::optional<WUser>> refreshing = users->getProfile(token);
        // Awaited for its completion only; the returned profile is not used here.
        co_await refreshing;
    } catch (...) {
        WLogger(QStringLiteral("SettingsMixin"))
            .warning(QStringLiteral("profile refresh: ") + describeError(std::current_exception()));
    }
    // The page is tested first because m_profileToken belongs to `this`. The comparison covers
    // overlapping calls: if a second refresh has stored its own token, the first one to finish
    // leaves that token in place.
    if (page && m_profileToken == token)
        m_profileToken.reset();
}

// Like the other row handlers, completes when the opened page closes and drops the value it closed
// with.
QCoro::Task<void> SettingsMixin::handleTapFolder()
{
    co_await pushSettingsSubPage(new FolderPage);
}

QCoro::Task<void> SettingsMixin::handleTapHashTag()
{
    co_await pushSettingsSubPage(new HashtagsPage);
}

QCoro::Task<void> SettingsMixin::handleTapSeeAll()
{
    QCoro::Task<std::optional<QVariant>> closed = pushSettingsSubPage(new ToolboxPage);
    co_await closed;
}

QCoro::Task<void> SettingsMixin::handleTapFaq()
{
    QCoro::Task<std::optional<QVariant>> closed = pushSettingsSubPage(new FaqPage);
    co_await closed;
}

QCoro::Task<void> SettingsMixin::handleTapPreference()
{
    QCoro::Task<std::optional<QVariant>> closed = pushSettingsSubPage(new AppPreferencePage);
    co_await closed;
}

QCoro::Task<void> SettingsMixin::handleTapAccount()
{
    QCoro::Task<std::optional<QVariant>> closed = pushSettingsSubPage(new MyAccountPage);
    co_await closed;
}

// Shows the details page directly when a publish profile exists. Otherwise the namespace page
// comes first, and the details follow only if it closes with true.
QCoro::Task<void> SettingsMixin::handleTapPublishSpace()
{
    const QPointer<QWidget> page = m_page;
    const PublishProfileProvider* profiles = PublishProfileProvider::find();
    if (!profiles || !profiles->profile()) {
        QCoro::Task<std::optional<bool>> claiming = pushSettingsSubPage<bool>(new PublishNamespacePage);
        // Closing without a value counts as false, so dismissing the namespace page ends the
        // action.
        if (!(co_await claiming).value_or(false))
            co_return;
    }
    // The mixin may have gone with its page while the namespace page was open, and the next push
    // reads m_page.
    if (!page)
        co_return;
    QCoro::Task<std::optional<QVariant>> closed = pushSettingsSubPage(new PublishDetailsPage);
    co_await closed;
}

QCoro::Task<void> SettingsMixin::handleBindAccount()
{
    // The callback needs the page that is only being constructed with it. Both share this holder,
    // which is filled right after construction; the inner QPointer turns null if the page is
    // destroyed, and then nothing is closed.
    auto binding = std::make_shared<QPointer<QWidget>>();
    auto* page = new BindAccountPage([binding] {
        if (*binding)
            WRoute::close(*binding);
    });
    *binding = page;
    co_await pushSettingsSubPage(page);
}

void SettingsMixin::handleTapAdmin()
{
    // Refers to the shared counter itself, so the changes below are seen by the timers and by
    // adminTapCount().
    int& taps = *m_adminTaps;
    if (++taps == kAdminTaps) {
        // Starts the count afresh, so the page opens once per seven taps and not on the eighth.
        taps = 0;
        spawn(pushSettingsSubPage(new DiagnosticsPage), QStringLiteral("SettingsMixin.admin"));
    }
    // Every tap starts its own timer and none is cancelled: the count restarts 2 s after any tap.
    WUiClock::instance().singleShot(kAdminTapWindowMs, m_page, [weak = std::weak_ptr<int>(m_adminTaps)] {
        // The weak pointer lets a late timer find the counter gone with the mixin. As an example
        // of the reset, taps at 0 s and 1.5 s count 2; the first timer clears them at 2 s, so a
        // tap at 2.1 s counts as 1 again.
        if (const std::shared_ptr<int> counter = weak.lock())
            *counter = 0;
    });
}

QList<WOptionItem> SettingsMixin::languageOptions()
{
    const WLocaleUtils& locales = WLocaleUtils::instance();
    const QString current = locales.language().toLanguageTag();
    QList<WOptionItem> options;
    for (const WLocale& locale : locales.supportedLocales()) {
        WOptionItem option;
        option.id = locale.toLanguageTag();
        option.name = WLocaleExtension::displayName(locale);
        option.isActive = option.id == current;
        options.append(option);
    }
    // Compares by character code, case included, so "Z" sorts before "d". Options with equal names
    // keep the order of the supported locales.
    std::stable_sort(options.begin(), options.end(),
        [](const WOptionItem& a, const WOptionItem& b) { return QString::compare(a.name, b.name) < 0; });
    return options;
}

QList<WOptionItem> SettingsMixin::themeOptions()
{
    const QString current = getThemeId();
    QList<WOptionItem> options;
    // The ids are what getThemeId() is compared with and what chooseTheme() later receives; only
    // the names are translated. The order here is the order of the rows.
    for (const auto& [id, name] : { std::pair { QStringLiteral("light"), Msg::commonThemeLight },
             std::pair { QStringLiteral("dark"), Msg::commonThemeDark },
             std::pair { QStringLiteral("system"), Msg::commonThemeSystem } }) {
        WOptionItem option;
        option.id = id;
        option.name = wTr(name);
        option.isActive = id == current;
        options.append(option);
    }
    return options;
}

QCoro::Task<void> SettingsMixin::handleTapLanguage()
{
    const QPointer<QWidget> page = m_page;
    // The selected id has to be a language tag, in the same form as the option ids, or no row
    // would match it. The callback is a plain function, so the switch is spawned as a task of its
    // own.
    QCoro::Task<void> shown = PageSheets::showOptionsPage(
        page, languageOptions(),
        [page](const QString& id) { spawn(chooseLanguage(page, id), QStringLiteral("SettingsMixin.language")); },
        WLocaleUtils::instance().language().toLanguageTag(), wTr(Msg::commonLanguage), true);
    co_await shown;
}

QCoro::Task<void> SettingsMixin::handleTapTheme()
{
    QCoro::Task<void> shown = PageSheets::showOptionsPage(
        m_page, themeOptions(), [](const QString& id) { chooseTheme(id); }, getThemeId(), wTr(Msg::commonThemeTheme));
    co_await shown;
}

// The id is taken by value because the caller's string may be gone once the coroutine suspends.
QCoro::Task<void> SettingsMixin::chooseLanguage(QWidget* context, QString id)
{
    const QPointer<QWidget> guard(context);
    // The switch builds the open views again, the page that asked perhaps among them: the dialog
    // then shows over the window's navigator.
    const QPointer<WNavigator> navigator = WNavigator::of(context);
    const QList<WLocale>& supported = WLocaleUtils::instance().supportedLocales();
    const auto chosen = std::find_if(
        supported.begin(), supported.end(), [&id](const WLocale& locale) { return locale.toLanguageTag() == id; });
    // Checked before the switch, so an unknown tag changes nothing and shows no dialog.
    if (chosen == supported.end())
        co_return;
    QCoro::Task<void> switching = WLocaleUtils::instance().setStartLocale(*chosen);
    co_await switching;
    // Prefers the page that asked, then the navigator. With both gone the language stays switched
    // and only the dialog is skipped.
    QWidget* anchor = guard ? guard.data() : navigator.data();
    if (!anchor)
        co_return;
    // The texts are looked up after the switch, not before it, so they follow the new locale.
    QCoro::Task<void> shown = WPageUtils::showInfo(anchor, wTr(Msg::pageSettingsLanguageChangedDesc),
        wTr(Msg::pageSettingsLanguageChanged), wTr(Msg::commonContinue));
    co_await shown;
}

void SettingsMixin::chooseTheme(const QString& id)
{
    setThemeById(id);
}

// The fallback runs only when the launch reports false: the link then goes to the clipboard and a
// toast says so. The URL is a by-value parameter because it is needed again after the first await.
QCoro::Task<void> SettingsMixin::launchOrCopy(QString url)
{
    QCoro::Task<bool> launching = WLaunchUtils::tryLaunchExternalApplication(url);
    if (co_await launching)
        co_return;
    QCoro::Task<void> copying
        = WCoreUtils::copy(url, WCoreUtils::CopyOptions { .toastText = wTr(Msg::commonLinkCopiedToClipboard) });
    co_await copying;
}

QCoro::Task<void> SettingsMixin::handleTapDiscord()
{
    co_await launchOrCopy(ConfigProviderExtension::inForce().discordUrl());
}

QCoro::Task<void> SettingsMixin::handleTapX()
{
    co_await launchOrCopy(ConfigProviderExtension::inForce().xUrl());
}

// Has no clipboard fallback, unlike the two links above: an exception from the launch passes on to
// whoever awaits this task.
QCoro::Task<void> SettingsMixin::handleTapWebsite()
{
    QCoro::Task<void> launching
        = WLaunchUtils::launchUrl(ConfigProviderExtension::inForce().websiteUrl(), WLaunchMode::externalApplication);
    co_await launching;
}

QCoro::Task<void> SettingsMixin::handleTapTermsOfUse()
{
    co_await WAppUtils::instance().tapLink(WAppLink::term);
}

QCoro::Task<void> SettingsMixin::handleTapEmail()
{
    co_await WAppUtils::instance().tapLink(WAppLink::email);
}

// The remote address wins whenever the configuration has one; without a provider or a value the
// built-in address is used.
QString SettingsMixin::contactAddress()
{
    if (const WConfigProvider* config = WConfigProvider::find()) {
        if (const std::optional<QString> contact = config->contactEmail())
            return *contact;
    }
    return AppConfig::supportEmail();
}

// With units equal to pixels, a window of 800 and an anchor at 300 give 800 - 300 - 10 = 490. An
// anchor at 780 would leave 10, which is raised to the minimum of 20; an anchor below the window's
// edge gives 20 as well.
double SettingsMixin::bottomSpaceFor(double windowHeight, double anchorY)
{
    const WScreenUtil& screen = WScreenUtil::instance();
    return std::max(screen.h(20), windowHeight - anchorY - screen.h(10));
}
