/*
 * Carries one sign-in from the browser to a user through Qt's authorization-code flow. run() opens
 * the loopback listener, wires the flow and starts it, then waits on m_result. The browser's
 * return passes the state check in onReturn() before the flow exchanges the code for tokens, and
 * onGranted() reads the user from them. Success, failure and cancellation all end in m_result,
 * where the first outcome wins.
 */
#include "account/firebase/google_sign_in_attempt.h"

#include "data/catalog/app_message_keys.h"
#include "kit/async/spawn.h"
#include "kit/links/w_web_auth_session.h"
#include "kit/net/w_http_client.h"
#include "kit/ui/w_launch_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>

namespace {

// The S256 challenge of PKCE: the 32-byte digest gives 44 base64 characters, and dropping the one
// "=" leaves 43. The server repeats this on the verifier sent later, so both must come from the
// same m_verifier.
QString pkceChallenge(const QString& verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// Port 0 lets the system pick a free port, so callback() is only known once the listener is up.
GoogleLoopbackReplyHandler::GoogleLoopbackReplyHandler(QObject* parent)
    : QOAuthOobReplyHandler(parent)
    , m_listener(new QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), 0, this))
{
    connect(m_listener, &QAbstractOAuthReplyHandler::callbackReceived, this, &GoogleLoopbackReplyHandler::onReturn);
}

void GoogleLoopbackReplyHandler::onReturn(const QVariantMap& data)
{
    // The listener has answered the request already; only the flow's own goes on to the flow.
    const QString state = QUrl::fromPercentEncoding(data.value(QStringLiteral("state")).toByteArray());
    // Until setState() is called m_state is empty and every return is ignored, even one whose
    // state is empty too.
    if (m_state.isEmpty() || state != m_state) {
        WLogger(QStringLiteral("GoogleSignIn"))
            .warning(QStringLiteral("ignored a loopback request without this sign-in's state"));
        return;
    }
    emit callbackReceived(data);
}

void GoogleLoopbackReplyHandler::networkReplyFinished(QNetworkReply* reply)
{
    // A reply that failed stops here; the base class handles only replies that arrived without a
    // network error.
    if (reply->error() != QNetworkReply::NoError) {
        emit tokenRequestFailed(reply->errorString());
        return;
    }
    QOAuthOobReplyHandler::networkReplyFinished(reply);
}

GoogleSignInAttempt::GoogleSignInAttempt(GoogleSignInSettings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_verifier(WWebAuthSession::randomToken(48))
{ }

// Ends a wait still open. The handler is a child object and is deleted only in QObject's
// destructor, so fail() can still close it here.
GoogleSignInAttempt::~GoogleSignInAttempt()
{
    cancel();
}

QCoro::Task<FirebaseUser> GoogleSignInAttempt::run()
{
    m_handler = new GoogleLoopbackReplyHandler(this);
    if (!m_handler->isListening()) {
        // fail() completes m_result first, so the await below throws at once instead of waiting.
        fail(false, QStringLiteral("cannot listen on the loopback address"));
        co_return co_await m_result.future();
    }
    m_flow = new QOAuth2AuthorizationCodeFlow(this);
    m_flow->setNetworkAccessManager(&WHttpClient::manager());
    m_flow->setClientIdentifier(m_settings.clientId);
    m_flow->setAuthorizationUrl(m_settings.authorizationUrl);
    m_flow->setAccessTokenUrl(m_settings.tokenUrl);
    // "openid" makes the token answer carry the ID token whose claims name the account.
    m_flow->setScope(QStringLiteral("openid email"));
    m_flow->setState(WWebAuthSession::randomToken(24));
    // The handler needs the very state the flow sends, and needs it before the browser can return.
    m_handler->setState(m_flow->state());
    m_flow->setReplyHandler(m_handler);
    const QString challenge = pkceChallenge(m_verifier);
    // The challenge goes out with the browser request and the verifier only with the token
    // request, which ties the two together. replace() keeps one value per key in the multimap.
    m_flow->setModifyParametersFunction(
        [this, challenge](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                parameters->replace(QStringLiteral("code_challenge"), challenge);
                parameters->replace(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                parameters->replace(QStringLiteral("code_verifier"), m_verifier);
            }
        });

    connect(m_flow, &QAbstractOAuth::authorizeWithBrowser, this, [this](const QUrl& url) {
        spawn(
            [self = QPointer<GoogleSignInAttempt>(this), url]() -> QCoro::Task<void> {
                try {
                    co_await WLaunchUtils::launchUrl(
                        url.toString(QUrl::FullyEncoded), WLaunchMode::externalApplication);
                } catch (...) {
                    if (self)
                        self->fail(false, QStringLiteral("no browser opened the sign-in page"));
                }
            },
            QStringLiteral("GoogleSignIn.browser"));
    });
    connect(m_flow, &QAbstractOAuth2::error, this, [this](const QString& error, const QString& description) {
        // An error on the way back from the page is the user closing it; one from the token
        // endpoint is a failure.
        const bool authorizing = m_flow->status() == QAbstractOAuth::Status::NotAuthenticated;
        fail(authorizing, error + QStringLiteral(": ") + description);
    });
    connect(m_handler, &GoogleLoopbackReplyHandler::tokenRequestFailed, this,
        [this](const QString& why) { fail(false, QStringLiteral("token request failed: ") + why); });
    connect(m_handler, &QAbstractOAuthReplyHandler::tokensReceived, this, [this](const QVariantMap& tokens) {
        // Qt ignores an answer without an access token and would wait for ever.
        if (tokens.value(QStringLiteral("access_token")).toString().isEmpty()
            && tokens.value(QStringLiteral("error")).toString().isEmpty())
            fail(false, QStringLiteral("the token answer has no access token"));
    });
    connect(m_flow, &QAbstractOAuth::granted, this, &GoogleSignInAttempt::onGranted);

    // Started last, so that no signal is emitted before its handler is connected.
    m_flow->grant();
    co_return co_await m_result.future();
}

void GoogleSignInAttempt::onGranted()
{
    // A missing ID token reads as an empty string, which userFromIdToken() rejects, so the grant
    // then ends as a failure.
    const QString idToken = m_flow->extraTokens().value(QStringLiteral("id_token")).toString();
    try {
        m_result.complete(GoogleSignIn::userFromIdToken(idToken));
        // m_handler is still valid even if completing resumes signIn() at once, because that
        // deletes the attempt with deleteLater().
        m_handler->close();
    } catch (const WException& error) {
        fail(false, error.message);
    }
}

void GoogleSignInAttempt::cancel()
{
    fail(true, QStringLiteral("cancelled"));
}

void GoogleSignInAttempt::fail(bool cancelled, const QString& why)
{
    // Later calls find the result already completed and stop here, so the destructor's cancel()
    // after a success changes nothing. A cancellation is not logged.
    const bool first = cancelled
        ? m_result.completeError(WException::createCancelException())
        : m_result.completeError(WException(QStringLiteral("error"), wTr(Msg::loginSignInWithGoogleFailed), why));
    if (!first)
        return;
    if (!cancelled)
        WLogger(QStringLiteral("GoogleSignIn")).warning(why);
    // Null when the attempt is cancelled before run() made the handler.
    if (m_handler)
        m_handler->close();
}
