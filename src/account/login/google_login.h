#pragma once

#include "account/auth/w_auth_data.h"
#include "account/login/login_browser_wait.h"
#include "ui_kit/widgets/w_gesture_detector.h"

#include <QObject>

#include <qcorotask.h>

#include <functional>

// What a tap on GoogleLogin runs: the Google sign-in under the waiting overlay, its failures as
// toasts, and the identity handed to the owner.
class GoogleLoginState : public QObject {
public:
    using OnSuccess = std::function<void(const WAuthData&)>;
    explicit GoogleLoginState(OnSuccess onSuccess, QObject* parent = nullptr);

    // Ends when the sign-in has ended; never fails.
    QCoro::Task<void> handleLogin();

private:
    OnSuccess m_onSuccess;
    LoginBrowserWait m_wait;
};

// Wraps any content (the sign-in page's Google button, the binding page's Google row): a tap
// anywhere on it, transparent parts included, starts the Google sign-in.
class GoogleLogin : public WGestureDetector {
public:
    GoogleLogin(GoogleLoginState::OnSuccess onSuccess, QWidget* child, QWidget* parent = nullptr);

    GoogleLoginState& state() { return *m_state; }

private:
    GoogleLoginState* m_state;
};
