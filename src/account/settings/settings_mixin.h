#pragma once

#include "account/auth/w_auth_data.h"
#include "account/settings/mac_sub_page_dialog.h"

#include <QPointer>
#include <QString>
#include <QWidget>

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

    // True when a recording runs: the still-recording dialog is shown and the action must not go
    // on (it would lose the recording's data).
    static QCoro::Task<bool> blockedByRecording(QWidget* context);

    // The body of POST "/migration" besides what the user holder adds: the new login id (an
    // identity without an account id has none; the server binds it by its token), e-mail,
    // device code, channel, region, language, "check" and the identity's token; no null entry.
    static Json bindingPayload(const WAuthData& authData, const QString& provider);

private:
    QPointer<QWidget> m_page;
};
