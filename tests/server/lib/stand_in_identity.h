#pragma once

#include "stand_in_types.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <map>
#include <optional>

namespace testserver {

// The e-mail/password identity service and the product's account web pages:
//   POST /identity/v1/accounts:signInWithPassword {"email", "password", "returnSecureToken"}
//     200 {"localId", "email", "idToken", "emailVerified"}
//     400 {"error": {"code": 400, "message": "EMAIL_NOT_FOUND" | "INVALID_PASSWORD" | "INVALID_EMAIL"
//          | "USER_DISABLED" | "INVALID_LOGIN_CREDENTIALS" (with refusesWithCredentials)}}
//   GET/POST /login/email/register          a form that makes an unverified account
//   GET/POST /login/email/register/verify   a form (or ?email=) that verifies the address
//   GET/POST /login/email/reset             a form that sets a new password
class StandInIdentity {
public:
    struct Account {
        QString email;
        QString password;
        QString uid;
        bool verified = false;
        bool disabled = false;
    };

    static inline const QString kBasePath = QStringLiteral("/identity/v1");

    // The accounts live in the server's store, so they persist with the rest of its state.
    void useStore(class StandInStore* store) { m_store = store; }

    // Adds or replaces the account of an address (compared without letter case). An empty uid
    // gets one made up.
    Account addAccount(Account account);
    std::optional<Account> account(const QString& email) const;
    // Every wrong address or password answers INVALID_LOGIN_CREDENTIALS, as with enumeration
    // protection on.
    bool refusesWithCredentials = false;

    std::optional<Reply> answer(const LoggedRequest& request);
    void clear();

private:
    Reply signIn(const LoggedRequest& request);
    Reply registerPage(const LoggedRequest& request);
    Reply verifyPage(const LoggedRequest& request);
    Reply resetPage(const LoggedRequest& request);

    // The stored record of an address, or null.
    const nlohmann::ordered_json* record(const QString& email) const;
    void update(const QString& email, const nlohmann::ordered_json& changes);

    StandInStore* m_store = nullptr;
};

} // namespace testserver
