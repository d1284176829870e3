#pragma once

#include "account/firebase/google_sign_in.h"
#include "account/firebase/identity_rest_client.h"
#include "kit/w_exception.h"
#include "shell/analytics/i_tracker.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <functional>
#include <memory>

// The gateway to the identity and analytics services: starts them, checks e-mail/password
// accounts, and is the analytics sink among the app's trackers.
class FirebaseUtils : public ITracker {
public:
    static FirebaseUtils& instance();
    static std::shared_ptr<FirebaseUtils> shared();

    // The remote configuration's "enable_firebase". Before the configuration holder is mounted
    // (at start-up) the configuration the previous run stored decides; true when neither has it.
    bool enabled() const override;
    // When enabled: reads the identity service's address of the deployment and, when the
    // deployment names an "analytics_collector_url" (http or https), makes it the platform's
    // analytics sink. Nothing otherwise: analytics then go nowhere.
    QCoro::Task<void> initApp();
    bool started() const { return m_started; }

    // The account of an address and password, verified. Fails with a WException whose type is
    // "invalid-email", "user-not-found", "wrong-password", "invalid-credential",
    // "network-request-failed", "email-not-verified", or what WException::from makes of others.
    QCoro::Task<IdentityAccount> signInWithEmailAndPassword(QString email, QString password);
    // The interactive Google sign-in in the browser; the cancellation error when it was closed.
    QCoro::Task<FirebaseUser> signInWithGoogle();
    // Signs the Google account of this process's last Google sign-in out; never fails.
    QCoro::Task<void> signOutWithGoogle();

    // The event with the parameters whose values are not null, to the platform's analytics sink.
    QCoro::Task<void> logEvent(
        QString name, nlohmann::ordered_json parameters, std::optional<double> valueToSum = std::nullopt) override;
    // When enabled: the analytics user id becomes the SHA-256 (hex) of the stored "login_id", ""
    // when none. The login id signs requests in, so it never leaves for analytics as it is.
    QCoro::Task<void> setUser() override;
    TrackerProvider provider() const override { return TrackerProvider::firebase; }
    QString storageKey() const override { return QStringLiteral("fk_firebase"); }

    // The analytics user id of a login id.
    static QString analyticsUserId(const QString& loginId);
    // Tests: not started, the initial tracker state.
    void resetForTests();

    // The error an identity-service code stands for.
    static WException exceptionFor(const QString& code);

private:
    FirebaseUtils();

    bool m_started = false;
};
