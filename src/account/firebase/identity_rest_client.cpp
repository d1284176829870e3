/*
 * Sends an address and password to the identity service and turns the answer into an
 * IdentityAccount or an IdentityError. The outcome is judged in order: no HTTP status, a status
 * outside 2xx, then a body without an account id.
 */
#include "account/firebase/identity_rest_client.h"

#include "kit/net/w_http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcoronetworkreply.h>

#include <memory>

namespace {

using Json = nlohmann::ordered_json;

// Missing and non-string fields both read as empty, so callers test for emptiness alone.
QString identityTextOf(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The code of an error answer: the first word of "error.message" ("WEAK_PASSWORD : ..." keeps
// its code only); an answer without one is a failure of the service itself.
QString errorCodeOf(const QByteArray& body)
{
    // With exceptions off, a broken body parses to a discarded value, which is no object and so
    // ends as "INTERNAL_ERROR".
    const Json answer = Json::parse(body.toStdString(), nullptr, false);
    if (answer.is_object() && answer.contains("error") && answer["error"].is_object()) {
        const QString message = identityTextOf(answer["error"], "message").trimmed();
        if (!message.isEmpty())
            return message.section(QLatin1Char(' '), 0, 0);
    }
    return QStringLiteral("INTERNAL_ERROR");
}

} // namespace

IdentityRestClient::IdentityRestClient(QString baseUrl)
    : m_baseUrl(std::move(baseUrl))
{
    // The path appended later begins with a slash, so "base//" is cut to "base" to avoid doubling
    // it.
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
}

QCoro::Task<IdentityAccount> IdentityRestClient::signInWithPassword(QString email, QString password) const
{
    QNetworkRequest request(QUrl(m_baseUrl + QStringLiteral("/accounts:signInWithPassword")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const Json body { { "email", email.toStdString() }, { "password", password.toStdString() },
        { "returnSecureToken", true } };
    // Owned here, so the reply is freed on the throwing paths too; the raw pointer is only for
    // awaiting.
    std::unique_ptr<QNetworkReply> reply(WHttpClient::manager().post(request, QByteArray::fromStdString(body.dump())));
    QNetworkReply* pending = reply.get();
    co_await pending;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray answer = reply->readAll();
    // No status means no HTTP answer came. The reply's own error is not used, because it is also
    // set for a 400 whose body names the refusal.
    if (!status.isValid())
        throw IdentityError(IdentityError::kNetworkFailed);
    if (status.toInt() < 200 || status.toInt() >= 300)
        throw IdentityError(errorCodeOf(answer));
    const Json account = Json::parse(answer.toStdString(), nullptr, false);
    if (!account.is_object() || identityTextOf(account, "localId").isEmpty())
        throw IdentityError(QStringLiteral("INTERNAL_ERROR"));
    // Absent or not a boolean counts as unverified, which FirebaseUtils then refuses.
    const auto verified = account.find("emailVerified");
    co_return IdentityAccount {
        .localId = identityTextOf(account, "localId"),
        .email = identityTextOf(account, "email"),
        .idToken = identityTextOf(account, "idToken"),
        .emailVerified = verified != account.end() && verified->is_boolean() && verified->get<bool>(),
    };
}
