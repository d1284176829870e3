/*
 * Plays the sign-in pages of two outside providers, with outcomes scripted through public fields.
 * In the code flow, authorize() stores a grant in m_codes and redirects with its code, and token()
 * later takes that grant out and checks the request against it. The Apple page keeps nothing: it
 * redirects straight back with a payload built from applePayload. Both hand out unsigned tokens
 * made by idToken(), which idTokenClaims() reads back and appleSubject() matches against the
 * scripted account.
 */
#include "stand_in_oauth.h"

#include <QCryptographicHash>
#include <QUrl>
#include <QUrlQuery>

namespace testserver {

namespace {

QByteArray oauthBase64Url(const QByteArray& bytes)
{
    // The URL-safe alphabet without padding is the form that both JWT parts and S256 code
    // challenges use.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

Reply oauthRedirect(const QString& location)
{
    Reply reply = Reply::raw("redirecting", "text/plain", 302);
    reply.headers.append({ "Location", location.toUtf8() });
    return reply;
}

Reply oauthError(const char* error, int status = 400)
{
    return Reply::raw(QByteArray::fromStdString(Json { { "error", error } }.dump()), "application/json", status);
}

// A form body as a browser sends it: "+" is a blank.
QUrlQuery oauthForm(const QByteArray& body)
{
    QByteArray text = body;
    // QUrlQuery leaves "+" alone, so it is turned into an encoded blank before parsing. A real
    // plus arrives as %2B and is not touched: "a+b%2Bc" reads as "a b+c".
    text.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(text));
}

} // namespace

std::optional<Reply> StandInOAuth::answer(const LoggedRequest& request)
{
    if (request.path == QLatin1String("/oauth/authorize") && request.method == QLatin1String("GET"))
        return authorize(request);
    if (request.path == QLatin1String("/oauth/token") && request.method == QLatin1String("POST"))
        return token(request);
    if (request.path == QLatin1String("/login/macos") && request.method == QLatin1String("GET"))
        return appleLogin(request);
    return std::nullopt;
}

// Replacing the whole object drops the pending codes, restarts the numbering at code-1 and also
// puts the scripted accounts and outcomes back to their defaults.
void StandInOAuth::clear()
{
    *this = StandInOAuth();
}

Reply StandInOAuth::authorize(const LoggedRequest& request)
{
    // Only plain http redirect addresses pass; https or a custom scheme gets the 400.
    const QUrl redirect(request.queryValue(QStringLiteral("redirect_uri")));
    if (!redirect.isValid() || redirect.scheme() != QLatin1String("http")
        || request.queryValue(QStringLiteral("response_type")) != QLatin1String("code"))
        return Reply::raw("bad authorization request", "text/plain", 400);
    QUrlQuery back;
    if (denyAuthorization) {
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    } else {
        const QString code = QStringLiteral("code-%1").arg(m_nextCode++);
        // The grant keeps what token() has to compare later. The redirect address is stored as
        // QUrl writes it, so that is the text the token request must repeat.
        m_codes.insert(code,
            { request.queryValue(QStringLiteral("code_challenge")), redirect.toString(),
                request.queryValue(QStringLiteral("client_id")) });
        back.addQueryItem(QStringLiteral("code"), code);
    }
    back.addQueryItem(QStringLiteral("state"), request.queryValue(QStringLiteral("state")));
    QUrl location = redirect;
    location.setQuery(back);
    return oauthRedirect(location.toString(QUrl::FullyEncoded));
}

Reply StandInOAuth::token(const LoggedRequest& request)
{
    const QUrlQuery form = oauthForm(request.body);
    const auto value
        = [&form](const char* key) { return form.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded); };
    if (value("grant_type") != QLatin1String("authorization_code"))
        return oauthError("unsupported_grant_type");
    const auto grant = m_codes.find(value("code"));
    if (grant == m_codes.end())
        return oauthError("invalid_grant");
    // Copied first because erasing invalidates the iterator. The code is erased before the checks,
    // so an exchange that fails them uses it up as well, and a second try gets invalid_grant.
    const Grant stored = *grant;
    m_codes.erase(grant);
    // The S256 rule: the base64url SHA-256 of the verifier must equal the challenge sent to
    // authorize(). A grant stored without a challenge is refused, so the exchange can't be done
    // without one.
    const QByteArray challenge
        = oauthBase64Url(QCryptographicHash::hash(value("code_verifier").toLatin1(), QCryptographicHash::Sha256));
    if (stored.challenge.isEmpty() || QString::fromLatin1(challenge) != stored.challenge
        || value("redirect_uri") != stored.redirectUri || value("client_id") != stored.clientId)
        return oauthError("invalid_grant");
    const Json answer { { "access_token", "stand-in-access-token" }, { "token_type", "Bearer" }, { "expires_in", 3600 },
        { "id_token", toStd(idToken(Json { { "sub", toStd(googleSub) }, { "email", toStd(googleEmail) } })) } };
    return Reply::raw(QByteArray::fromStdString(answer.dump()), "application/json");
}

Reply StandInOAuth::appleLogin(const LoggedRequest& request) const
{
    QUrlQuery back;
    switch (appleOutcome) {
    case AppleOutcome::cancelled:
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("cancelled"));
        break;
    case AppleOutcome::failed:
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("failed"));
        // QUrlQuery expects delimiters in a value to be encoded already, so the message is
        // percent-encoded before it is added; a bare "&" would otherwise split it.
        if (!appleFailureMessage.isEmpty())
            back.addQueryItem(
                QStringLiteral("message"), QString::fromLatin1(QUrl::toPercentEncoding(appleFailureMessage)));
        break;
    case AppleOutcome::success: {
        // Works on a copy: applePayload has to keep the plain account name, since appleSubject()
        // compares later tokens with it. In the copy a text id_token is replaced by a JWT naming
        // that account, while a missing or non-text one goes out unchanged.
        Json payload = applePayload;
        if (const auto account = payload.find("id_token"); account != payload.end() && account->is_string()) {
            Json claims { { "iss", "stand-in-apple" }, { "sub", *account } };
            if (request.hasQuery(QStringLiteral("nonce")))
                claims["nonce"] = toStd(request.queryValue(QStringLiteral("nonce")));
            *account = toStd(idToken(claims));
        }
        back.addQueryItem(
            QStringLiteral("data"), QString::fromLatin1(oauthBase64Url(QByteArray::fromStdString(payload.dump()))));
        break;
    }
    }
    // The state is echoed for success and errors alike, but only when the request had one. Encoded
    // first like the message: "a&b" travels as "a%26b".
    if (request.hasQuery(QStringLiteral("state")))
        back.addQueryItem(QStringLiteral("state"),
            QString::fromLatin1(QUrl::toPercentEncoding(request.queryValue(QStringLiteral("state")))));
    return oauthRedirect(QStringLiteral("pvnapp://cb?") + back.toString(QUrl::FullyEncoded));
}

QString StandInOAuth::idToken(const Json& claims)
{
    const Json header { { "alg", "none" }, { "typ", "JWT" } };
    // The closing dot leaves the signature part empty but present, so the token still splits into
    // the three parts idTokenClaims() asks for.
    return QString::fromLatin1(oauthBase64Url(QByteArray::fromStdString(header.dump())) + '.'
        + oauthBase64Url(QByteArray::fromStdString(claims.dump())) + '.');
}

std::optional<Json> StandInOAuth::idTokenClaims(const QString& token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    const auto decode = [](const QString& part) {
        return Json::parse(
            QByteArray::fromBase64(part.toLatin1(), QByteArray::Base64UrlEncoding).toStdString(), nullptr, false);
    };
    // A part that is no JSON decodes to a discarded value, which is no object. The header's type
    // is tested before its value() call, which would throw on a non-object.
    const Json header = decode(parts[0]);
    const Json claims = decode(parts[1]);
    if (!header.is_object() || header.value("alg", Json()) != "none" || !claims.is_object())
        return std::nullopt;
    return claims;
}

std::optional<QString> StandInOAuth::appleSubject(const QString& token) const
{
    // The issuer tells these tokens from the ones token() makes, which carry no "iss". The subject
    // is compared with the current applePayload, so changing its id_token makes tokens handed out
    // earlier name no account.
    const std::optional<Json> claims = idTokenClaims(token);
    const Json account = applePayload.value("id_token", Json());
    if (!claims || claims->value("iss", Json()) != "stand-in-apple" || !account.is_string()
        || claims->value("sub", Json()) != account)
        return std::nullopt;
    return QString::fromStdString(account.get<std::string>());
}

Json StandInOAuth::defaultApplePayload()
{
    // The id_token here is an account name and not a token; appleLogin() wraps it in a JWT when it
    // answers.
    return Json { { "id_token", "apple-id-token" },
        { "user",
            { { "name", { { "firstName", "Ada" }, { "lastName", "Lovelace" } } }, { "email", "ada@example.com" } } } };
}

} // namespace testserver
