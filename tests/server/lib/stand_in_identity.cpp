#include "stand_in_identity.h"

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

StandInIdentity::Account& StandInIdentity::addAccount(Account account)
{
    if (account.uid.isEmpty())
        account.uid = QStringLiteral("StandInUid%1").arg(m_nextUid++);
    Account& stored = m_accounts[account.email.toLower()];
    stored = std::move(account);
    return stored;
}

std::optional<StandInIdentity::Account> StandInIdentity::account(const QString& email) const
{
    const auto it = m_accounts.find(email.toLower());
    return it == m_accounts.end() ? std::nullopt : std::optional<Account>(it->second);
}

void StandInIdentity::clear()
{
    m_accounts.clear();
    m_nextUid = 1;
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
    const auto it = m_accounts.find(email.toLower());
    if (it == m_accounts.end())
        return identityError(refusesWithCredentials ? "INVALID_LOGIN_CREDENTIALS" : "EMAIL_NOT_FOUND");
    const Account& account = it->second;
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
    const auto it = m_accounts.find(email.toLower());
    if (request.method == QLatin1String("POST") || (request.method == QLatin1String("GET") && it != m_accounts.end())) {
        if (it == m_accounts.end())
            return page(QStringLiteral("Verify"), QStringLiteral("<p>No account has this address.</p>"));
        it->second.verified = true;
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
        const auto it = m_accounts.find(email.toLower());
        const QString password = formValue(request, QStringLiteral("password"));
        if (it == m_accounts.end() || password.isEmpty())
            return page(QStringLiteral("Reset password"), QStringLiteral("<p>No account has this address.</p>"));
        it->second.password = password;
        return page(QStringLiteral("Password changed"), QStringLiteral("<p>Sign in with the new password.</p>"));
    }
    return page(QStringLiteral("Reset password"),
        QStringLiteral("<form method=\"post\"><input type=\"email\" name=\"email\" value=\"%1\" placeholder=\"E-mail\">"
                       "<input type=\"password\" name=\"password\" placeholder=\"New password\">"
                       "<button type=\"submit\">Set password</button></form>")
            .arg(email.toHtmlEscaped()));
}

} // namespace testserver
