#pragma once

#include "account/auth/w_auth_data.h"
#include "account/login/login_browser_wait.h"
#include "ui_kit/widgets/w_gesture_detector.h"

#include <QObject>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <functional>

class WPlatformFailure;

// What a tap on MacosAppleWebLogin runs: the product's Apple sign-in page in a web-authentication
// session, whose "pvnapp:" callback carries the outcome in its query. Each attempt gives the page
// a random state (the session's: only a callback echoing it ends the wait) and a random nonce
// (which the page binds into the identity token).
class MacosAppleWebLoginState : public QObject {
public:
    using OnSuccess = std::function<void(const WAuthData&)>;
    explicit MacosAppleWebLoginState(OnSuccess onSuccess, QObject* parent = nullptr);

    // Ends when the sign-in has ended; never fails.
    QCoro::Task<void> handleLogin();

    // The identity in a callback link; throws WPlatformFailure "CANCELED" for "error=cancelled"
    // and WException for a failure.
    static WAuthData _parseCallbackUrl(const QUrl& url);
    // A base64url JSON object ("=" padding optional); throws WException otherwise.
    static nlohmann::ordered_json _decodeBase64Json(const QString& text);
    static bool _isCancelled(const WPlatformFailure& platformError);
    // False when the identity token is a JWT whose "nonce" claim is not `nonce`; a token that
    // names no nonce passes on the callback's state alone.
    static bool _tokenCarriesNonce(const QString& idToken, const QString& nonce);

private:
    OnSuccess m_onSuccess;
    LoginBrowserWait m_wait;
};

// Wraps any content (the sign-in page's Apple button, the binding page's Apple row): a tap
// anywhere on it, transparent parts included, starts the Apple sign-in through the web page.
class MacosAppleWebLogin : public WGestureDetector {
public:
    MacosAppleWebLogin(MacosAppleWebLoginState::OnSuccess onSuccess, QWidget* child, QWidget* parent = nullptr);

    MacosAppleWebLoginState& state() { return *m_state; }

private:
    MacosAppleWebLoginState* m_state;
};
