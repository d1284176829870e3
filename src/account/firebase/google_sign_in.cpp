/*
 * Runs at most one current Google sign-in and remembers the account of the last successful one.
 * signIn() reads the deployment's settings, cancels the attempt before it and awaits a new
 * GoogleSignInAttempt, which in turn calls userFromIdToken() to make the user from the token.
 */
#include "account/firebase/google_sign_in.h"

#include "account/auth/id_token_claims.h"
#include "account/firebase/google_sign_in_attempt.h"
#include "data/catalog/app_message_keys.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"

#include <nlohmann/json.hpp>

GoogleSignInSettings GoogleSignInSettings::fromDeployment()
{
    const WDeploymentSettings deployment = WDeploymentSettings::load();
    GoogleSignInSettings settings;
    settings.clientId = deployment.text("google_client_id");
    settings.authorizationUrl = QUrl(deployment.text("google_auth_url"));
    settings.tokenUrl = QUrl(deployment.text("google_token_url"));
    return settings;
}

bool GoogleSignInSettings::isComplete() const
{
    // The relative check is needed besides isValid(): a bare path such as "oauth/token" is a valid
    // QUrl but names no server.
    return !clientId.isEmpty() && authorizationUrl.isValid() && !authorizationUrl.isRelative() && tokenUrl.isValid()
        && !tokenUrl.isRelative();
}

GoogleSignIn& GoogleSignIn::instance()
{
    static GoogleSignIn signIn;
    return signIn;
}

QCoro::Task<FirebaseUser> GoogleSignIn::signIn()
{
    const GoogleSignInSettings settings = GoogleSignInSettings::fromDeployment();
    if (!settings.isComplete()) {
        WLogger(QStringLiteral("GoogleSignIn")).warning(QStringLiteral("no Google OAuth client in the deployment"));
        throw WException(QStringLiteral("error"), wTr(Msg::loginSignInWithGoogleFailed));
    }
    // Must come before m_attempt is overwritten, as the earlier attempt can no longer be reached
    // from here afterwards.
    cancel();
    // The attempt has no parent, so both ways out below must dispose of it. QPointer turns null if
    // it is destroyed during the wait.
    QPointer<GoogleSignInAttempt> attempt = new GoogleSignInAttempt(settings);
    m_attempt = attempt;
    try {
        const FirebaseUser user = co_await attempt->run();
        // Set on success only: a failed or cancelled sign-in leaves the previous account in place.
        m_user = user;
        if (attempt)
            attempt->deleteLater();
        co_return user;
    } catch (...) {
        if (attempt)
            attempt->deleteLater();
        throw;
    }
}

QCoro::Task<void> GoogleSignIn::signOut()
{
    // The browser keeps no session of ours: signing out forgets the account kept here, which
    // cannot fail.
    m_user.reset();
    co_return;
}

void GoogleSignIn::cancel()
{
    if (m_attempt)
        m_attempt->cancel();
}

FirebaseUser GoogleSignIn::userFromIdToken(const QString& idToken)
{
    const std::optional<nlohmann::ordered_json> claims = idTokenClaims(idToken);
    if (!claims)
        throw WException(QStringLiteral("error"), QStringLiteral("the ID token is not a JWT with readable claims"));
    // A missing claim and one that is not a string both read as empty.
    const auto text = [&claims](const char* key) {
        const auto it = claims->find(key);
        return it != claims->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    FirebaseUser user { text("email"), text("sub"), idToken };
    // Only the id is required; a token without "email" gives a user with an empty address.
    if (user.uid.isEmpty())
        throw WException(QStringLiteral("error"), QStringLiteral("the ID token names no account"));
    return user;
}
