/*
 * Puts one process-wide object between the app and its identity and analytics back ends. Sign-in
 * calls go to IdentityRestClient or GoogleSignIn, and e-mail refusals come back as translated
 * WExceptions. Events and the user id go to whichever sink WPlatformServices holds at that moment,
 * so initApp() has to run before they can reach the deployment's collector.
 */
#include "account/firebase/firebase_utils.h"

#include "data/catalog/app_message_keys.h"
#include "data/config/config_provider_extension.h"
#include "kit/config/w_config_provider.h"
#include "kit/crypto/w_crypto_primitives.h"
#include "kit/kit_message_keys.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_exception.h"
#include "kit/w_i18n.h"
#include "kit/w_logger.h"
#include "kit/w_string_utils.h"
#include "platform/w_platform_services.h"

#include <QUrl>

namespace {

using Json = nlohmann::ordered_json;

QString identityBaseUrl()
{
    return WDeploymentSettings::load().text("identity_base_url");
}

} // namespace

FirebaseUtils::FirebaseUtils() = default;

std::shared_ptr<FirebaseUtils> FirebaseUtils::shared()
{
    // The constructor is private, which rules out make_shared. The static reference keeps the
    // object alive while trackers come and go.
    static const std::shared_ptr<FirebaseUtils> utils(new FirebaseUtils());
    return utils;
}

FirebaseUtils& FirebaseUtils::instance()
{
    return *shared();
}

bool FirebaseUtils::enabled() const
{
    if (WConfigProvider* config = WConfigProvider::find())
        return ConfigProviderExtension(config->config()).enableFirebase();
    // At start-up no holder is mounted yet: the configuration the previous run stored.
    return ConfigProviderExtension(WConfigProvider::storedConfig()).enableFirebase();
}

QCoro::Task<void> FirebaseUtils::initApp()
{
    // When disabled, m_started stays false and the sink is left as it was.
    if (!enabled())
        co_return;
    // Only a warning: analytics can still start, and signInWithEmailAndPassword() checks the
    // address again and throws.
    if (identityBaseUrl().isEmpty())
        WLogger(QStringLiteral("FirebaseUtils")).warning(QStringLiteral("no identity_base_url: e-mail sign-in is off"));
    const QUrl collector(WDeploymentSettings::load().text("analytics_collector_url"), QUrl::StrictMode);
    const QString scheme = collector.scheme().toLower();
    // A malformed address, one without a host or one with another scheme such as ftp installs no
    // sink, yet start-up still counts as done.
    if (collector.isValid() && !collector.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        WPlatformServices::setAnalyticsSink(std::make_shared<WCollectorAnalyticsSink>(collector));
    m_started = true;
}

WException FirebaseUtils::exceptionFor(const QString& code)
{
    struct Mapping {
        const char* from;
        const char* type;
        QLatin1StringView message;
    };
    // Service codes on the left, the app's error types on the right: "EMAIL_NOT_FOUND" becomes
    // "user-not-found". Two codes share "invalid-credential", and "network-request-failed" is
    // IdentityRestClient's own code rather than a service answer.
    const Mapping mappings[] = {
        { "INVALID_EMAIL", "invalid-email", Msg::messageInvalidEmail },
        { "EMAIL_NOT_FOUND", "user-not-found", Msg::messageUserNotFound },
        { "INVALID_PASSWORD", "wrong-password", Msg::messageWrongPassword },
        { "network-request-failed", "network-request-failed", Msg::messageNetworkError },
        { "INVALID_LOGIN_CREDENTIALS", "invalid-credential", Msg::messageInvalidCredential },
        { "INVALID_CREDENTIAL", "invalid-credential", Msg::messageInvalidCredential },
    };
    for (const Mapping& mapping : mappings) {
        if (code == QLatin1String(mapping.from))
            return WException(QString::fromLatin1(mapping.type), wTr(mapping.message));
    }
    // An unlisted code, such as "INTERNAL_ERROR", keeps its text by travelling inside an
    // IdentityError through the general conversion.
    return WException::from(std::make_exception_ptr(IdentityError(code)));
}

QCoro::Task<IdentityAccount> FirebaseUtils::signInWithEmailAndPassword(QString email, QString password)
{
    // Both checks before the request fail locally, so a bad address or a missing service never
    // causes network traffic.
    if (!WStringUtils::isValidEmail(email))
        throw WException(QStringLiteral("error"), wTr(Msg::messageInvalidEmail));
    const QString base = identityBaseUrl();
    if (base.isEmpty())
        throw WException(QStringLiteral("error"), wTr(Msg::sheetEmailLoginUnavailable),
            QStringLiteral("no identity_base_url in the deployment"));
    IdentityAccount account;
    try {
        const IdentityRestClient client(base);
        account = co_await client.signInWithPassword(email, password);
    } catch (const IdentityError& error) {
        throw exceptionFor(error.code);
    }
    // A correct password is not enough: the account is withheld until its address is verified.
    if (!account.emailVerified)
        throw WException(QStringLiteral("email-not-verified"), wTr(Msg::messageEmailNotVerified));
    co_return account;
}

QCoro::Task<void> FirebaseUtils::logEvent(QString name, Json parameters, std::optional<double>)
{
    // Starts from an empty object, so an event whose parameters are not an object is still sent,
    // with {}. Given {"a": 1, "b": null}, the sink gets {"a": 1}.
    Json kept = Json::object();
    if (parameters.is_object()) {
        for (auto it = parameters.begin(); it != parameters.end(); ++it) {
            if (!it.value().is_null())
                kept[it.key()] = it.value();
        }
    }
    WPlatformServices::analyticsSink()->logEvent(name, kept);
    co_return;
}

QString FirebaseUtils::analyticsUserId(const QString& loginId)
{
    // No login id must stay an empty user id; hashing it would give all signed-out users one
    // common, real-looking id.
    if (loginId.isEmpty())
        return QString();
    return QString::fromLatin1(WCryptoPrimitives::sha256Hex(loginId.toUtf8()));
}

QCoro::Task<void> FirebaseUtils::setUser()
{
    if (!enabled())
        co_return;
    // Read from storage on each call, so call this again after the login id changes.
    const QString loginId = WStorageUtils::getString(QStringLiteral("login_id")).value_or(QString());
    WPlatformServices::analyticsSink()->setUserId(analyticsUserId(loginId));
}

void FirebaseUtils::resetForTests()
{
    m_started = false;
    resetState();
}

QCoro::Task<FirebaseUser> FirebaseUtils::signInWithGoogle()
{
    co_return co_await GoogleSignIn::instance().signIn();
}

QCoro::Task<void> FirebaseUtils::signOutWithGoogle()
{
    co_await GoogleSignIn::instance().signOut();
}
