#pragma once

#include <QString>

#include <qcorotask.h>

#include <exception>
#include <string>

// An account the identity service signed in.
struct IdentityAccount {
    QString localId;
    QString email;
    QString idToken;
    bool emailVerified = false;
};

// A refusal of the identity service, by its error code ("EMAIL_NOT_FOUND", "INVALID_PASSWORD",
// "INVALID_LOGIN_CREDENTIALS", ...), or "network-request-failed" when it could not be reached.
class IdentityError : public std::exception {
public:
    explicit IdentityError(QString code)
        : code(std::move(code))
        , m_what(this->code.toStdString())
    { }
    const char* what() const noexcept override { return m_what.c_str(); }

    static inline const QString kNetworkFailed = QStringLiteral("network-request-failed");

    QString code;

private:
    std::string m_what;
};

// The e-mail/password identity service over REST:
//   POST <base>/accounts:signInWithPassword {"email", "password", "returnSecureToken": true}
//   200 {"localId", "email", "idToken", "emailVerified"}; else {"error": {"message": <code>}}.
class IdentityRestClient {
public:
    explicit IdentityRestClient(QString baseUrl);

    // Fails with IdentityError.
    QCoro::Task<IdentityAccount> signInWithPassword(QString email, QString password) const;

private:
    QString m_baseUrl;
};
