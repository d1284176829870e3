/*
 * Opens the policy or terms page, or starts a mail to support, depending on the link given.
 * tapLink awaits the chosen action and swallows what it throws. The mail path fills a template
 * with the user's id and the package version, and copies the address to the clipboard when the
 * mail is not composed.
 */
#include "kit/ui/w_app_utils.h"

#include "kit/app_config.h"
#include "kit/config/w_config_provider.h"
#include "kit/kit_message_keys.h"
#include "kit/ui/w_core_utils.h"
#include "kit/ui/w_launch_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_i18n.h"
#include "kit/w_package_utils.h"

WAppUtils& WAppUtils::instance()
{
    static WAppUtils utils;
    return utils;
}

QCoro::Task<void> WAppUtils::tapLink(WAppLink link, std::optional<QString> subject)
{
    const QString mailSubject = subject.value_or(wTr(Msg::commonAppFeedback));
    try {
        switch (link) {
        case WAppLink::policy: {
            QCoro::Task<void> opening = WLaunchUtils::launchUrl(AppConfig::privacyPolicyUrl());
            co_await opening;
            break;
        }
        case WAppLink::term: {
            QCoro::Task<void> opening = WLaunchUtils::launchUrl(AppConfig::termsUrl());
            co_await opening;
            break;
        }
        case WAppLink::email: {
            QCoro::Task<void> mailing = composeSupportMail(mailSubject);
            co_await mailing;
            break;
        }
        }
    } catch (...) {
        // Opening a page is best effort here.
    }
}

QCoro::Task<void> WAppUtils::composeSupportMail(QString subject)
{
    // The address from AppConfig holds unless a config provider is found and names a contact.
    QString recipient = AppConfig::supportEmail();
    if (WConfigProvider* config = WConfigProvider::find()) {
        if (const std::optional<QString> contact = config->contactEmail())
            recipient = *contact;
    }
    bool composed = false;
    try {
        // A missing user takes the same way out as a failed launch: the exception ends in the
        // handler below and the address is copied.
        WUserProvider* user = WUserProvider::find();
        if (!user)
            throw WException(QStringLiteral("error"), QStringLiteral("No current user"));
        const std::optional<WPackageInfo>& package = WPackageUtils::packageInfo();
        // The dots are removed, so "1.2.3" becomes "123"; without package information the version
        // is empty.
        const QString version = package ? QString(package->version).remove(QLatin1Char('.')) : QString();
        const QString body = wTr(Msg::commonEmailTemplateIos,
            { { QStringLiteral("uid"), user->displayId() }, { QStringLiteral("version"), version } });
        QCoro::Task<bool> composing = WLaunchUtils::launchInappEmail(body, subject, { recipient });
        composed = co_await composing;
    } catch (...) {
        composed = false;
    }
    // C++ does not allow co_await inside a catch handler, so the outcome is kept in a flag and the
    // copy is awaited here.
    if (!composed) {
        QCoro::Task<void> copying = WCoreUtils::copy(
            recipient, WCoreUtils::CopyOptions { .toastText = wTr(Msg::commonEmailCopiedToClipboard) });
        co_await copying;
    }
}
