#pragma once

#include "account/auth/w_auth_data.h"
#include "kit/models/w_option_item.h"
#include "kit/net/w_cancel_token.h"
#include "ui_kit/dialogs/mac_sub_page_dialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

// The behaviour the settings surfaces share (the settings window, its pages, the binding page):
// account actions, the rows that open further pages, the language and theme choices and the
// product's links. A page mixes it in and hands it itself: dialogs and windows open over that page.
class SettingsMixin {
public:
    using Json = nlohmann::ordered_json;

    explicit SettingsMixin(QWidget* page);
    virtual ~SettingsMixin() = default;

    // Binds the current account to the identity of `provider` ("apple" or "google"): true when
    // bound, after which the answered user is the current one. Refusals, failures and cancels
    // are shown here and give false.
    QCoro::Task<bool> handlePlatformSignIn(WAuthData authData, QString provider);

    // Opens `page` in a settings sub-page window over this page; the value the page closes with.
    template <typename T = QVariant> QCoro::Task<std::optional<T>> pushSettingsSubPage(QWidget* page)
    {
        return showMacSubPageDialog<T>(m_page, page);
    }

    // Refreshes the signed-in user's profile (POST "/user"), keeping the request's cancel token
    // until it completes, successfully or not. Never fails.
    QCoro::Task<void> initUser();
    // The token of the profile refresh under way, else null.
    const WCancelTokenPtr& profileToken() const { return m_profileToken; }

    // Rows that open pages, each in a settings sub-page window.
    QCoro::Task<void> handleTapFolder();
    QCoro::Task<void> handleTapHashTag();
    QCoro::Task<void> handleTapSeeAll();
    QCoro::Task<void> handleTapFaq();
    QCoro::Task<void> handleTapPreference();
    QCoro::Task<void> handleTapAccount();
    QCoro::Task<void> handleTapPublishSpace();
    // The binding page; it closes itself once bound.
    QCoro::Task<void> handleBindAccount();
    // Sign-out: the profile refresh under way is cancelled, the stores emptied, the sign-in
    // page shown. Refused while a recording runs.
    QCoro::Task<void> handleLogout();
    // A tap of the hidden gesture: the seventh within 2 s of the first opens the diagnostics page.
    void handleTapAdmin();
    int adminTapCount() const { return *m_adminTaps; }
    static constexpr int kAdminTaps = 7;
    static constexpr int kAdminTapWindowMs = 2000;

    // The language and theme option pages; a choice applies at once.
    QCoro::Task<void> handleTapLanguage();
    QCoro::Task<void> handleTapTheme();
    // One option per interface locale (id: its language tag, name: its display name), sorted by
    // name; the current language is marked active.
    static QList<WOptionItem> languageOptions();
    // "light", "dark" and "system", the current mode marked active.
    static QList<WOptionItem> themeOptions();
    // Switches to the interface locale tagged `id` and says so in a dialog over `context`; an
    // unknown id does nothing.
    static QCoro::Task<void> chooseLanguage(QWidget* context, QString id);
    // "light" and "dark" fix the mode, any other id follows the system.
    static void chooseTheme(const QString& id);

    // The product's links. The community and social ones are copied when no application takes
    // them; the website fails with "message.cannot_launch_url" when refused.
    QCoro::Task<void> handleTapDiscord();
    QCoro::Task<void> handleTapX();
    QCoro::Task<void> handleTapWebsite();
    QCoro::Task<void> handleTapTermsOfUse();
    QCoro::Task<void> handleTapEmail();
    // The remote "contact_email", else the app's support address.
    static QString contactAddress();

    // The settings page's bottom space once its anchor lies at `anchorY` in a window `windowHeight`
    // high: enough to bring the footer towards the window's bottom, never under 20 units.
    static double bottomSpaceFor(double windowHeight, double anchorY);

    // Two-way sync with the server, after a confirmation.
    QCoro::Task<void> handleSync();
    // Deletes every notebook and folder, after a confirmation unless `quiet`: true when done,
    // false when not confirmed, none when the page went away meanwhile.
    QCoro::Task<std::optional<bool>> handleClear(bool quiet = false);
    QCoro::Task<void> handleDeleteAccount();
    // Copy the user's e-mail (empty without one) or display id, with the copied toast.
    QCoro::Task<void> handleTapEmailAddress();
    QCoro::Task<void> handleTapUserId();
    // Opens the news subscription sheet; completes when it closes.
    QCoro::Task<void> handleSubscribeForUpdate();

    // True when a recording runs: the still-recording dialog is shown and the action must not go
    // on (it would lose the recording's data).
    static QCoro::Task<bool> blockedByRecording(QWidget* context);

    // The body of POST "/migration" besides what the user holder adds: the new login id (an
    // identity without an account id has none; the server binds it by its token), e-mail,
    // device code, channel, region, language, "check" and the identity's token; no null entry.
    static Json bindingPayload(const WAuthData& authData, const QString& provider);

    // How long sign-out waits after its last store step before it shows the sign-in page.
    static constexpr int kSignOutSettleMs = 1000;

protected:
    QWidget* page() const { return m_page; }

private:
    // Empties the stores and shows the sign-in page; a store's failure is rethrown after that.
    static QCoro::Task<void> signOut(QPointer<QWidget> page);
    static QCoro::Task<void> launchOrCopy(QString url);

    QPointer<QWidget> m_page;
    WCancelTokenPtr m_profileToken;
    // Shared with the taps' timers, which may fire after the mixin is gone.
    std::shared_ptr<int> m_adminTaps = std::make_shared<int>(0);
};
