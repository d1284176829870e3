#pragma once

#include "stand_in_types.h"

#include <QHash>
#include <QString>

#include <optional>

namespace testserver {

// The outside sign-in pages the app sends the user to:
//   GET "/oauth/authorize" (response_type=code, client_id, redirect_uri, state, code_challenge,
//     code_challenge_method=S256): the user agrees at once; 302 to redirect_uri with code and state,
//     or with error=access_denied when `denyAuthorization` is set.
//   POST "/oauth/token" (form: grant_type=authorization_code, code, code_verifier, redirect_uri,
//     client_id): checks the verifier against the code's challenge and answers an access token and
//     an ID token (a JWT whose claims are "sub" and "email", signed with nothing); any mismatch is a
//     400 {"error": "invalid_grant"}. A code serves once.
//   GET "/login/macos?method=apple&state=<s>&nonce=<n>": the product's Apple sign-in page; 302 to
//     "pvnapp://cb?data=<base64url of applePayload>&state=<s>" or to the scripted error with the
//     state. The payload's "id_token", when a text, names the Apple account: the page hands out an
//     unsigned JWT for it whose claims are "sub" (that text) and "nonce" (the page's).
class StandInOAuth {
public:
    enum class AppleOutcome { success, cancelled, failed };

    std::optional<Reply> answer(const LoggedRequest& request);
    void clear();

    // The Google account that signs in.
    QString googleSub = QStringLiteral("google-uid-1");
    QString googleEmail = QStringLiteral("user@example.com");
    bool denyAuthorization = false;

    AppleOutcome appleOutcome = AppleOutcome::success;
    QString appleFailureMessage; // sent as "message" when not empty
    Json applePayload = defaultApplePayload();

    // An unsigned JWT carrying `claims`.
    static QString idToken(const Json& claims);
    // The claims of an unsigned JWT made as idToken makes them; none for anything else.
    static std::optional<Json> idTokenClaims(const QString& token);
    // The Apple account an identity token of the Apple sign-in page names; none for any other token.
    std::optional<QString> appleSubject(const QString& token) const;
    static Json defaultApplePayload();

private:
    struct Grant {
        QString challenge;
        QString redirectUri;
        QString clientId;
    };

    Reply authorize(const LoggedRequest& request);
    Reply token(const LoggedRequest& request);
    Reply appleLogin(const LoggedRequest& request) const;

    QHash<QString, Grant> m_codes;
    int m_nextCode = 1;
};

} // namespace testserver
