#pragma once

#include "account/auth/w_auth_data.h"
#include "account/settings/mac_sub_page_dialog.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

// The account behaviour the settings surfaces share (the binding page among them). A page mixes
// it in and hands it itself: the dialogs open over that page.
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

    // --- Account rows.
    // Two-way sync with the server, after a confirmation.
    QCoro::Task<void> handleSync();
    // Deletes every notebook and folder, after a confirmation unless `quiet`: true when done,
    // false when not confirmed, none when the page went away meanwhile.
    QCoro::Task<std::optional<bool>> handleClear(bool quiet = false);
    QCoro::Task<void> handleLogout();
    QCoro::Task<void> handleDeleteAccount();
    // Copy the user's e-mail (empty without one) or display id, with the copied toast.
    QCoro::Task<void> handleTapEmailAddress();
    QCoro::Task<void> handleTapUserId();
    // Opens the binding page in a sub-page window; binding closes it again.
    QCoro::Task<void> handleBindAccount();
    // Opens the news subscription sheet; the page is built again once it closes.
    QCoro::Task<void> handleSubscribeForUpdate();

    // --- Navigation rows.
    QCoro::Task<void> handleTapTheme();
    QCoro::Task<void> handleTapLanguage();
    QCoro::Task<void> handleTapHashTag();
    QCoro::Task<void> handleTapFolder();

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

    QPointer<QWidget> m_page;
};
