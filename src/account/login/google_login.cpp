#include "account/login/google_login.h"

#include "account/firebase/firebase_utils.h"
#include "account/firebase/google_sign_in.h"
#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"

#include <QPointer>

GoogleLoginState::GoogleLoginState(OnSuccess onSuccess, QObject* parent)
    : QObject(parent)
    , m_onSuccess(std::move(onSuccess))
    , m_wait([] { GoogleSignIn::instance().cancel(); })
{ }

QCoro::Task<void> GoogleLoginState::handleLogin()
{
    QPointer<GoogleLoginState> self(this);
    // The page waits in the browser, which may be closed without answering: the overlay says
    // so and its Cancel gives up, as closing the sign-in dialog would.
    m_wait.begin();
    try {
        const FirebaseUser user = co_await FirebaseUtils::instance().signInWithGoogle();
        if (!self)
            co_return;
        m_wait.end();
        // The ID token goes on as well, for the server to check the account.
        if (m_onSuccess)
            m_onSuccess(WAuthData { user.email, user.uid, std::nullopt, user.idToken });
    } catch (...) {
        const WException error = WException::from(std::current_exception());
        // Gone with its page: the wait ended with it and nobody is left to tell.
        if (!self)
            co_return;
        m_wait.end();
        WLogger(QStringLiteral("GoogleLogin"))
            .warning(QStringLiteral("Failed to sign in with Google: ") + error.message);
        WLoadingUtils::showToast(error.isCancelledError() ? error.message : wTr(Msg::loginSignInWithGoogleFailed));
    }
}

GoogleLogin::GoogleLogin(GoogleLoginState::OnSuccess onSuccess, QWidget* child, QWidget* parent)
    : WGestureDetector({ .child = child,
                           .onTap = [this] { spawn(m_state->handleLogin(), QStringLiteral("GoogleLogin")); },
                           .behavior = WHitTestBehavior::translucent },
        parent)
    , m_state(new GoogleLoginState(std::move(onSuccess), this))
{
    setObjectName(QStringLiteral("GoogleLogin"));
}
