/*
 * Keeps the app's identity in one process-wide value, derives the service addresses from its base
 * URL, and wipes stored data on request. identityFrom builds the value and setIdentity installs
 * it; the address getters read it on each call, so they follow a later setIdentity.
 */
#include "kit/app_config.h"

#include "kit/store/w_box_store.h"
#include "kit/store/w_disk_store.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_deployment_settings.h"

#include <exception>

namespace {

const QString kPlainScheme = QStringLiteral("http://");

// Strips all trailing slashes, since the getters append paths that begin with one.
QString apiBaseWithoutTrailingSlash(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// Runs a task to its end and keeps its failure instead of throwing it.
QCoro::Task<void> keepFailure(QCoro::Task<void> task, std::exception_ptr* failure)
{
    try {
        co_await task;
    } catch (...) {
        *failure = std::current_exception();
    }
}

} // namespace

AppConfig::Identity& AppConfig::identity()
{
    static Identity value;
    return value;
}

QString AppConfig::apiBaseUrl()
{
    return apiBase() + QStringLiteral("/rest");
}

QString AppConfig::apiHost()
{
    return apiBase().mid(apiBase().startsWith(kPlainScheme) ? 7 : 8);
}

QString AppConfig::wsBaseUrl()
{
    const QString scheme = apiBase().startsWith(kPlainScheme) ? QStringLiteral("ws://") : QStringLiteral("wss://");
    return scheme + apiHost() + QStringLiteral("/ws");
}

AppConfig::Identity AppConfig::identityFrom(const WDeploymentSettings& settings)
{
    Identity value;
    value.appName = settings.text("app_name");
    value.storeAppId = settings.text("store_app_id");
    value.privacyPolicyUrl = settings.text("privacy_policy_url");
    value.termsUrl = settings.text("terms_url");
    value.supportEmail = settings.text("support_email");
    value.websiteUrl = settings.text("website_url");
    const QString overridden = qEnvironmentVariable("OSTREL_API_BASE");
    // The environment variable wins over the settings; set but empty, it counts as unset.
    value.apiBase = apiBaseWithoutTrailingSlash(overridden.isEmpty() ? settings.text("api_base") : overridden);
    return value;
}

void AppConfig::setIdentity(Identity value)
{
    identity() = std::move(value);
}

QCoro::Task<void> AppConfig::clearCache()
{
    for (const QString& name : WDiskStoreBase::boxes()) {
        try {
            WBoxStore::instance().box(name)->deleteFromDisk();
        } catch (...) {
            // Already closed or gone: the full wipe below covers it.
        }
    }
    std::exception_ptr prefsFailure;
    std::exception_ptr boxesFailure;
    // Both wipes are started before either is awaited, and keepFailure lets each run to its end
    // even if the other fails. The tasks write into the two local pointers, so both must be
    // awaited before this function leaves.
    auto prefs = keepFailure([]() -> QCoro::Task<void> { co_await WStorageUtils::clear(); }(), &prefsFailure);
    auto boxes = keepFailure(WBoxStore::instance().deleteAllFromDisk(), &boxesFailure);
    co_await prefs;
    co_await boxes;
    // If both wipes failed, only the preferences failure is thrown.
    if (prefsFailure)
        std::rethrow_exception(prefsFailure);
    if (boxesFailure)
        std::rethrow_exception(boxesFailure);
}
