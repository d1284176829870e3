#pragma once

#include <QString>

#include <qcorotask.h>

class WDeploymentSettings;

// The product's identity settings, assigned once by initApp. Apart from the short code they are
// product data from the deployment settings; env OSTREL_API_BASE overrides the server address.
class AppConfig {
public:
    struct Identity {
        QString appName;
        QString storeAppId;
        QString privacyPolicyUrl;
        QString termsUrl;
        QString supportEmail;
        QString websiteUrl;
        // Scheme and host of the product server, without a trailing slash.
        QString apiBase;
    };

    static inline const QString appCode = QStringLiteral("zub");

    static const QString& appName() { return identity().appName; }
    static const QString& storeAppId() { return identity().storeAppId; }
    static const QString& privacyPolicyUrl() { return identity().privacyPolicyUrl; }
    static const QString& termsUrl() { return identity().termsUrl; }
    static const QString& supportEmail() { return identity().supportEmail; }
    static const QString& websiteUrl() { return identity().websiteUrl; }
    static const QString& apiBase() { return identity().apiBase; }

    // apiBase + "/rest".
    static QString apiBaseUrl();
    // apiBase without "http://" or "https://".
    static QString apiHost();
    // "ws://" or "wss://" + apiHost + "/ws".
    static QString wsBaseUrl();

    // Reads the identity from the deployment settings (keys "app_name", "store_app_id",
    // "privacy_policy_url", "terms_url", "support_email", "website_url", "api_base") and env
    // OSTREL_API_BASE.
    static Identity identityFrom(const WDeploymentSettings& settings);
    static void setIdentity(Identity identity);

    // Deletes every recorded box, all preferences and every box on disk.
    static QCoro::Task<void> clearCache();

private:
    static Identity& identity();
};
