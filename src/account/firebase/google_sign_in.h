#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <optional>

// Result of the Google sign-in: the account's address and id, and the ID token the product's
// server checks.
struct FirebaseUser {
    QString email;
    QString uid;
    QString idToken;
};

// Where the Google sign-in runs: the OAuth client and its two endpoints, from the deployment file
// ("google_client_id", "google_auth_url", "google_token_url").
struct GoogleSignInSettings {
    QString clientId;
    QUrl authorizationUrl;
    QUrl tokenUrl;

    static GoogleSignInSettings fromDeployment();
    bool isComplete() const;
};

class GoogleSignInAttempt;

// The Google sign-in of this platform: the authorization-code flow with PKCE in the system
// browser, answered on a loopback address. One instance per process.
class GoogleSignIn {
public:
    static GoogleSignIn& instance();

    // Fails with the cancellation error when the user gives up (closes the wait, or the page
    // answers with an error such as access_denied), else with "login.sign_in_with_google.failed".
    // A sign-in started while one runs cancels the earlier one.
    QCoro::Task<FirebaseUser> signIn();
    // Forgets the account of the last sign-in; never fails.
    QCoro::Task<void> signOut();
    // Ends the running sign-in, if any, as cancelled.
    void cancel();

    std::optional<FirebaseUser> currentUser() const { return m_user; }

    // The user's claims from an ID token (a JWT): "sub" and "email". Throws on a token that is not
    // a JWT with a JSON object payload and a "sub".
    static FirebaseUser userFromIdToken(const QString& idToken);

private:
    GoogleSignIn() = default;

    QPointer<GoogleSignInAttempt> m_attempt;
    std::optional<FirebaseUser> m_user;
};
