#include "stand_in_identity.h"

#include "stand_in_store.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace testserver {

namespace {

Reply identityError(const char* code)
{
    const Json body { { "error", { { "code", 400 }, { "message", code } } } };
    return Reply::raw(QByteArray::fromStdString(body.dump()), "application/json", 400);
}

QString identityField(const Json& json, const char* key)
{
    const auto it = json.is_object() ? json.find(key) : json.end();
    return json.is_object() && it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                                   : QString();
}

// A form field of a POST body, else the query's.
QString formValue(const LoggedRequest& request, const QString& key)
{
    if (request.method == QLatin1String("POST")) {
        const QUrlQuery form(QString::fromUtf8(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
        if (form.hasQueryItem(key))
            return form.queryItemValue(key, QUrl::FullyDecoded);
    }
    return request.queryValue(key);
}

Reply page(const QString& title, const QString& body)
{
    const QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                        "<body><h1>%1</h1>%2</body></html>")
                             .arg(title.toHtmlEscaped(), body);
    return Reply::raw(html.toUtf8(), "text/html; charset=utf-8", 200);
}

bool looksLikeEmail(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(text).hasMatch();
}

} // namespace

namespace {

// Server-internal: the REST front does not serve resources whose name starts with "_".
const QString kAccounts = QStringLiteral("_identity_account");

StandInIdentity::Account accountOf(const Json& record)
{
    StandInIdentity::Account account;
    account.email = QString::fromStdString(record.value("email", std::string()));
    account.password = QString::fromStdString(record.value("password", std::string()));
    account.uid = QString::fromStdString(record.value("account_uid", std::string()));
    account.verified = record.value("verified", false);
    account.disabled = record.value("disabled", false);
    return account;
}

} // namespace

const Json* StandInIdentity::record(const QString& email) const
{
    if (!m_store)
        return nullptr;
    const std::string key = email.toLower().toStdString();
    for (const Json& stored : m_store->list(kAccounts)) {
        if (stored.value("key", std::string()) == key)
            return &stored;
    }
    return nullptr;
}

void StandInIdentity::update(const QString& email, const Json& changes)
{
    if (const Json* stored = record(email))
        m_store->upsert(kAccounts, stored->value("id", qint64(0)), changes);
}

StandInIdentity::Account StandInIdentity::addAccount(Account account)
{
    if (!m_store)
        return account;
    if (account.uid.isEmpty())
        account.uid = QStringLiteral("StandInUid%1").arg(m_store->nextId());
    const Json fields { { "key", account.email.toLower().toStdString() }, { "email", account.email.toStdString() },
        { "password", account.password.toStdString() }, { "account_uid", account.uid.toStdString() },
        { "verified", account.verified }, { "disabled", account.disabled } };
    if (record(account.email))
        update(account.email, fields);
    else
        m_store->add(kAccounts, fields);
    return account;
}

std::optional<StandInIdentity::Account> StandInIdentity::account(const QString& email) const
{
    const Json* stored = record(email);
    return stored ? std::optional<Account>(accountOf(*stored)) : std::nullopt;
}

void StandInIdentity::clear()
{
    refusesWithCredentials = false;
}

std::optional<Reply> StandInIdentity::answer(const LoggedRequest& request)
{
    const QString& path = request.path;
    if (path == kBasePath + QStringLiteral("/accounts:signInWithPassword"))
        return request.method == QLatin1String("POST") ? signIn(request) : Reply::raw("use POST", "text/plain", 405);
    if (path == QLatin1String("/login/email/register"))
        return registerPage(request);
    if (path == QLatin1String("/login/email/register/verify"))
        return verifyPage(request);
    if (path == QLatin1String("/login/email/reset"))
        return resetPage(request);
    return std::nullopt;
}

Reply StandInIdentity::signIn(const LoggedRequest& request)
{
    const QString email = identityField(request.json, "email");
    const QString password = identityField(request.json, "password");
    if (!looksLikeEmail(email))
        return identityError("INVALID_EMAIL");
    const std::optional<Account> found = account(email);
    if (!found)
        return identityError(refusesWithCredentials ? "INVALID_LOGIN_CREDENTIALS" : "EMAIL_NOT_FOUND");
    const Account& account = *found;
    if (account.password != password)
        return identityError(refusesWithCredentials ? "INVALID_LOGIN_CREDENTIALS" : "INVALID_PASSWORD");
    if (account.disabled)
        return identityError("USER_DISABLED");
    const Json body { { "kind", "identitytoolkit#VerifyPasswordResponse" }, { "localId", account.uid.toStdString() },
        { "email", account.email.toStdString() }, { "idToken", ("stand-in-token." + account.uid).toStdString() },
        { "registered", true }, { "emailVerified", account.verified } };
    return Reply::raw(QByteArray::fromStdString(body.dump()), "application/json", 200);
}

Reply StandInIdentity::registerPage(const LoggedRequest& request)
{
    const QString email = formValue(request, QStringLiteral("email")).trimmed();
    if (request.method == QLatin1String("POST")) {
        const QString password = formValue(request, QStringLiteral("password"));
        if (!looksLikeEmail(email) || password.isEmpty())
            return page(QStringLiteral("Sign up"), QStringLiteral("<p>Enter an e-mail address and a password.</p>"));
        addAccount({ .email = email, .password = password, .uid = {}, .verified = false, .disabled = false });
        return page(QStringLiteral("Check your e-mail"),
            QStringLiteral("<p>The account of %1 is made. <a href=\"/login/email/register/verify?email=%2\">Verify "
                           "the address</a> before you sign in.</p>")
                .arg(email.toHtmlEscaped(), QString::fromLatin1(QUrl::toPercentEncoding(email))));
    }
    return page(QStringLiteral("Sign up"),
        QStringLiteral("<form method=\"post\"><input type=\"email\" name=\"email\" value=\"%1\" placeholder=\"E-mail\">"
                       "<input type=\"password\" name=\"password\" placeholder=\"Password\">"
                       "<button type=\"submit\">Sign up</button></form>")
            .arg(email.toHtmlEscaped()));
}

Reply StandInIdentity::verifyPage(const LoggedRequest& request)
{
    const QString email = formValue(request, QStringLiteral("email")).trimmed();
    const bool known = record(email) != nullptr;
    if (request.method == QLatin1String("POST") || (request.method == QLatin1String("GET") && known)) {
        if (!known)
            return page(QStringLiteral("Verify"), QStringLiteral("<p>No account has this address.</p>"));
        update(email, { { "verified", true } });
        return page(QStringLiteral("Verified"),
            QStringLiteral("<p>%1 is verified. Go back to the app and sign in.</p>").arg(email.toHtmlEscaped()));
    }
    return page(QStringLiteral("Verify"),
        QStringLiteral("<form method=\"post\"><input type=\"email\" name=\"email\" placeholder=\"E-mail\">"
                       "<button type=\"submit\">Verify</button></form>"));
}

Reply StandInIdentity::resetPage(const LoggedRequest& request)
{
    const QString email = formValue(request, QStringLiteral("email")).trimmed();
    if (request.method == QLatin1String("POST")) {
        const QString password = formValue(request, QStringLiteral("password"));
        if (!record(email) || password.isEmpty())
            return page(QStringLiteral("Reset password"), QStringLiteral("<p>No account has this address.</p>"));
        update(email, { { "password", password.toStdString() } });
        return page(QStringLiteral("Password changed"), QStringLiteral("<p>Sign in with the new password.</p>"));
    }
    return page(QStringLiteral("Reset password"),
        QStringLiteral("<form method=\"post\"><input type=\"email\" name=\"email\" value=\"%1\" placeholder=\"E-mail\">"
                       "<input type=\"password\" name=\"password\" placeholder=\"New password\">"
                       "<button type=\"submit\">Set password</button></form>")
            .arg(email.toHtmlEscaped()));
}

} // namespace testserver
