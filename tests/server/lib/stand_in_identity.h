#pragma once

#include "stand_in_types.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <vector>

namespace testserver {

// The e-mail/password identity service and the product's account web pages:
//   POST /identity/v1/accounts:signInWithPassword {"email", "password", "returnSecureToken"}
//     200 {"localId", "email", "idToken", "emailVerified"}
//     400 {"error": {"code": 400, "message": "INVALID_LOGIN_CREDENTIALS" (unknown address or wrong
//          password alike) | "INVALID_EMAIL" | "USER_DISABLED"}}
//   GET/POST /login/email/register          a form that makes an unverified account and mails a link
//                                           that verifies it; a known address is refused
//   GET/POST /login/email/register/verify   ?email=&token= verifies; without a token, a form that
//                                           mails the link again
//   GET/POST /login/email/reset             a form that mails a reset link; with the link's token, a
//                                           form that sets a new password
//   GET /login/email/mail                   the stand-in's mailbox: every mail it sent, newest first
// Passwords are kept as salted PBKDF2-HMAC-SHA-256 hashes; the tokens of the links as SHA-256 hashes.
class StandInIdentity {
public:
    struct Account {
        QString email;
        QString password; // set by addAccount; never read back
        QString uid;
        bool verified = false;
        bool disabled = false;
    };
    struct Mail {
        QString to;
        QString subject;
        QString link; // path and query on this server
    };

    static inline const QString kBasePath = QStringLiteral("/identity/v1");

    // The accounts live in the server's store, so they persist with the rest of its state.
    void useStore(class StandInStore* store) { m_store = store; }

    // Adds or replaces the account of an address (compared without letter case). An empty uid
    // gets one made up.
    Account addAccount(Account account);
    std::optional<Account> account(const QString& email) const;
    // Hashes the passwords that stored state of an older stand-in kept as they were typed.
    void upgradePlainPasswords();
    // PBKDF2 rounds of new password hashes; a stored hash keeps the rounds it was made with.
    int passwordRounds = 600000;

    const std::vector<Mail>& mail() const { return m_mail; }
    // The link of the last mail to `email` whose subject starts with `subject`, if any.
    std::optional<QString> lastLink(const QString& email, const QString& subject) const;

    std::optional<Reply> answer(const LoggedRequest& request);
    void clear();

private:
    Reply signIn(const LoggedRequest& request);
    Reply registerPage(const LoggedRequest& request);
    Reply verifyPage(const LoggedRequest& request);
    Reply resetPage(const LoggedRequest& request);
    Reply mailPage() const;

    // The stored record of an address, or null.
    const nlohmann::ordered_json* record(const QString& email) const;
    void update(const QString& email, const nlohmann::ordered_json& changes);
    // Mails a link carrying a fresh token to `email`; the record keeps the token's hash as `field`.
    void mailToken(const QString& email, const char* field, const QString& subject, const QString& path);
    // Whether `token` is the one last mailed as `field` to `email`.
    bool tokenMatches(const QString& email, const char* field, const QString& token) const;

    StandInStore* m_store = nullptr;
    std::vector<Mail> m_mail;
};

} // namespace testserver
