/*
 * Runs the Apple sign-in through a web page and turns the callback link into an identity. A tap on
 * the widget starts handleLogin, which puts a fresh nonce into the page's address, waits for the
 * callback, parses it and compares the token's nonce before it calls the success callback. The
 * parsing and checking helpers are static and report trouble by throwing or by their result, and
 * handleLogin alone decides what the user sees: nothing for a cancellation, a toast for other
 * failures. The browser wait is begun before the session and ended on each path on which the state
 * object still exists.
 */
#include "account/login/macos_apple_web_login.h"

#include "account/auth/id_token_claims.h"
#include "data/config/config_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/kit_message_keys.h"
#include "kit/links/w_web_auth_session.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_json.h"
#include "kit/w_logger.h"
#include "kit/w_platform_failure.h"

#include <QPointer>
#include <QUrlQuery>

using nlohmann::ordered_json;

namespace {

const QString kAppleCallbackScheme = QStringLiteral("pvnapp");

// A JSON value as text: a text as it is, anything else in its JSON form; null counts as none.
std::optional<QString> appleJsonText(const ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // A number 5 gives "5" and false gives "false".
    return QString::fromStdString(it->dump());
}

// The first of two spellings that is present (and not null), as text; empty when neither is.
QString appleNamePart(const ordered_json& name, const char* key, const char* otherKey)
{
    // An empty text under the first key counts as present, so the second spelling is not tried
    // then.
    if (auto part = appleJsonText(name, key))
        return *part;
    return appleJsonText(name, otherKey).value_or(QString());
}

// Takes the name as one text or as an object of two parts. Trimming removes the blank left by a
// missing part: a first name "Ada" alone gives "Ada". With neither part the result is an empty
// text, which _parseCallbackUrl turns into no name.
std::optional<QString> appleUserName(const ordered_json& user)
{
    const auto name = user.find("name");
    if (name == user.end())
        return std::nullopt;
    if (name->is_string())
        return QString::fromStdString(name->get<std::string>());
    if (name->is_object())
        return (appleNamePart(*name, "first_name", "firstName") + QLatin1Char(' ')
            + appleNamePart(*name, "last_name", "lastName"))
            .trimmed();
    return std::nullopt;
}

WException appleUnknownError()
{
    return WException(QStringLiteral("error"), wTr(Msg::messageUnknownError));
}

} // namespace

MacosAppleWebLoginState::MacosAppleWebLoginState(OnSuccess onSuccess, QObject* parent)
    : QObject(parent)
    , m_onSuccess(std::move(onSuccess))
    , m_wait([] { WWebAuthSession::cancel(); })
{ }

QCoro::Task<void> MacosAppleWebLoginState::handleLogin()
{
    // The object can be destroyed while the browser is open, so this is tested after the wait
    // before a member is touched.
    QPointer<MacosAppleWebLoginState> self(this);
    // The page binds the nonce into the identity token: a token made for another sign-in is refused.
    const QString nonce = WWebAuthSession::randomToken();
    QUrl page(ConfigProviderExtension::inForce().macosAppleLoginUrl());
    QUrlQuery pageQuery(page);
    // A nonce already in the configured address is dropped first, so the page receives exactly
    // one, the one compared below.
    pageQuery.removeAllQueryItems(QStringLiteral("nonce"));
    pageQuery.addQueryItem(QStringLiteral("nonce"), nonce);
    page.setQuery(pageQuery);
    m_wait.begin();
    try {
        const QUrl callback = co_await WWebAuthSession::authenticate(page, kAppleCallbackScheme);
        // Parsing and the nonce check use only locals and static functions, so they can run before
        // the test of self. What they throw reaches the handlers below, which make the same test.
        const WAuthData data = _parseCallbackUrl(callback);
        if (!_tokenCarriesNonce(data.idToken.value_or(QString()), nonce)) {
            WLogger(QStringLiteral("MacosAppleWebLogin"))
                .warning(QStringLiteral("the identity token names another sign-in's nonce"));
            throw appleUnknownError();
        }
        if (!self)
            co_return;
        // Ended before the callback, so the wait is over by the time the caller goes on. If the
        // callback throws, the handlers below call end() a second time.
        m_wait.end();
        if (m_onSuccess)
            m_onSuccess(data);
    } catch (const WPlatformFailure& error) {
        // Gone with its page: the wait ended with it and nobody is left to tell.
        if (!self)
            co_return;
        m_wait.end();
        // Closing the browser is the user's own choice and gets no message. A failure with a blank
        // message falls back to the general one.
        if (!_isCancelled(error))
            WLoadingUtils::showToast(error.message.trimmed().isEmpty() ? wTr(Msg::messageUnknownError) : error.message);
    } catch (...) {
        if (!self)
            co_return;
        m_wait.end();
        WLoadingUtils::showToast(WException::from(std::current_exception(), wTr(Msg::messageUnknownError)).message);
    }
}

// The outcome is read in a fixed order: "error=cancelled", then "error=failed" with its message,
// then "data". Any other value of "error" is passed over, and the result depends on "data" alone.
WAuthData MacosAppleWebLoginState::_parseCallbackUrl(const QUrl& url)
{
    // Read as a web page's form would be: "+" stands for a blank.
    QString query = url.query(QUrl::FullyEncoded);
    // Done while the query is still percent-encoded, so a real plus sign, written "%2B", is not
    // touched: "a+b%2Bc" reads as "a b+c". After decoding, the two could not be told apart.
    query.replace(QLatin1Char('+'), QStringLiteral("%20"));
    const QUrlQuery items(query);
    const QString error = items.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    // Thrown as a platform failure with this code so that _isCancelled recognises it and
    // handleLogin stays silent.
    if (error == QLatin1String("cancelled"))
        throw WPlatformFailure(QStringLiteral("CANCELED"));
    if (error == QLatin1String("failed")) {
        const QString message = items.queryItemValue(QStringLiteral("message"), QUrl::FullyDecoded);
        throw WException(
            QStringLiteral("error"), message.trimmed().isEmpty() ? wTr(Msg::messageUnknownError) : message);
    }
    const QString data = items.queryItemValue(QStringLiteral("data"), QUrl::FullyDecoded);
    if (data.isEmpty())
        throw appleUnknownError();
    const ordered_json payload = _decodeBase64Json(data);
    const std::optional<QString> idToken = appleJsonText(payload, "id_token");
    // The identity token is the one required field; without it there is no identity to hand on.
    if (!idToken || idToken->isEmpty())
        throw WException(QStringLiteral("error"), wTr(Msg::commonFailed));

    WAuthData auth;
    auth.idToken = idToken;
    // The user object is optional: when it is missing, the name and e-mail stay unset and the
    // sign-in still counts.
    const auto user = payload.find("user");
    if (user != payload.end() && user->is_object()) {
        auth.name = appleUserName(*user);
        auth.email = appleJsonText(*user, "email");
    }
    // A blank name is treated as none, so callers need not tell the two apart.
    if (auth.name && auth.name->trimmed().isEmpty())
        auth.name.reset();
    return auth;
}

ordered_json MacosAppleWebLoginState::_decodeBase64Json(const QString& text)
{
    QString standard = text;
    // Maps the URL alphabet onto the standard one, so input in either form is accepted.
    standard.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    // Padding is filled up to a multiple of four: "e30" becomes "e30=", which decodes to "{}".
    // Text that is already padded is left alone.
    while (standard.size() % 4 != 0)
        standard.append(QLatin1Char('='));
    // Decoding stops at the first wrong character. Characters outside Latin-1 become "?" in the
    // conversion and are refused the same way.
    const auto decoded = QByteArray::fromBase64Encoding(standard.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw appleUnknownError();
    // Strict UTF-8 first: the JSON reader would take some invalid sequences.
    const QByteArray& bytes = decoded.decoded;
    // Invalid sequences decode to replacement characters, so encoding the text again gives
    // different bytes.
    if (QString::fromUtf8(bytes).toUtf8() != bytes)
        throw appleUnknownError();
    ordered_json json;
    // Valid JSON that is an array or a bare value is refused too, because the caller looks fields
    // up by key.
    if (!WJson::tryParse(std::string_view(bytes.constData(), std::size_t(bytes.size())), json) || !json.is_object())
        throw appleUnknownError();
    return json;
}

bool MacosAppleWebLoginState::_tokenCarriesNonce(const QString& idToken, const QString& nonce)
{
    const std::optional<ordered_json> claims = idTokenClaims(idToken);
    if (!claims)
        return true;
    const auto claim = claims->find("nonce");
    // A "nonce" claim that is present but not a text, null included, counts as a mismatch.
    return claim == claims->end() || (claim->is_string() && QString::fromStdString(claim->get<std::string>()) == nonce);
}

bool MacosAppleWebLoginState::_isCancelled(const WPlatformFailure& platformError)
{
    // Upper-cased first, so both spellings match in whatever case the code arrives.
    const QString code = platformError.code.toUpper();
    return code == QLatin1String("CANCELED") || code == QLatin1String("CANCELLED");
}

// The tap handler reaches m_state through this when the tap comes, by which time the constructor
// has set it. The state is a QObject child of the widget, so it is deleted along with it.
MacosAppleWebLogin::MacosAppleWebLogin(MacosAppleWebLoginState::OnSuccess onSuccess, QWidget* child, QWidget* parent)
    : WGestureDetector({ .child = child,
                           .onTap = [this] { spawn(m_state->handleLogin(), QStringLiteral("MacosAppleWebLogin")); },
                           .behavior = WHitTestBehavior::translucent },
        parent)
    , m_state(new MacosAppleWebLoginState(std::move(onSuccess), this))
{
    setObjectName(QStringLiteral("MacosAppleWebLogin"));
}
