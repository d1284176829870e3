#pragma once

#include "account/auth/w_auth_data.h"
#include "kit/theme/w_color.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

class LoginBannerStrip;
class LoginPillButton;
class QLabel;

// The screen shown while no login id is stored: four ways in (Apple, Google, e-mail, guest), each
// turned into one POST "/user" through the user holder; success replaces it with the home page.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    // A sign-in road behind a button: runs its own dialogs and calls `onSuccess` with the
    // identity once it has one; its failures are its own to show.
    using SignInRoad = std::function<void(QWidget* context, std::function<void(WAuthData)> onSuccess)>;

    // The Apple and Google roads. Until a road is set, its button shows a failure toast.
    static void setAppleSignIn(SignInRoad road);
    static void setGoogleSignIn(SignInRoad road);

    // What the page draws, from the theme in force and the interface language.
    struct Look {
        double columnWidth = 0;
        double bannerWidth = 0;
        double headlineSize = 0;
        WColor background;
        WColor appleFill;
        WColor appleText;
        WColor secondaryFill;
        WColor secondaryBorder;
        WColor secondaryText;
        WColor divider;
        WColor footerText;
        WColor hint;
        bool operator==(const Look&) const = default;
    };
    static Look resolveLook(bool light, bool japanese);

    explicit LoginPage(QWidget* parent = nullptr);

    // The sign-in flow of one channel ("apple", "google", "email", "skip"); ends when it has.
    QCoro::Task<void> handleLogin(QString provider, std::optional<Json> payload = std::nullopt);
    // The payload of a road's identity, then the flow with `provider`.
    void platformSignInOnSuccess(const WAuthData& authData, const QString& provider);
    // Opens the e-mail sheet.
    void handleEmailLogin();
    void handleTapPrivacy();

    // The last channel as a translated text; empty for none or an unknown one.
    QString displayLastLoginWith() const;
    bool busy() const { return m_busy; }
    const Look& look() const { return m_look; }

    // {"email", "nickname", "id_token"} and, for a uid, "login_id": the short code, ".", the uid
    // (a uid that already starts so is used as it is).
    static Json signInPayload(const WAuthData& authData);
    // What the page adds to the body of POST "/user": provider, region, lang, then the payload.
    static Json requestPayload(const QString& provider, const std::optional<Json>& payload);

    // The views, for tests.
    LoginBannerStrip* bannerStrip() const { return m_banner; }
    LoginPillButton* appleButton() const { return m_apple; }
    LoginPillButton* googleButton() const { return m_google; }
    LoginPillButton* emailButton() const { return m_email; }
    LoginPillButton* skipButton() const { return m_skip; }
    // nullptr when there is no last channel to show.
    QWidget* lastUsedRow() const { return m_lastUsed; }
    QLabel* lastUsedLabel() const { return m_lastUsedLabel; }
    QLabel* headline() const { return m_headline; }
    QLabel* footer() const { return m_footer; }
    QWidget* column() const { return m_column; }

private:
    void build();
    QWidget* buildBadge();
    QWidget* buildDivider();
    void onFooterLink(const QString& link);

    Look m_look;
    bool m_busy = false;
    std::optional<QString> m_lastLoginWith;
    LoginBannerStrip* m_banner = nullptr;
    LoginPillButton* m_apple = nullptr;
    LoginPillButton* m_google = nullptr;
    LoginPillButton* m_email = nullptr;
    LoginPillButton* m_skip = nullptr;
    QWidget* m_lastUsed = nullptr;
    QLabel* m_lastUsedLabel = nullptr;
    QLabel* m_headline = nullptr;
    QLabel* m_footer = nullptr;
    QWidget* m_column = nullptr;
};
