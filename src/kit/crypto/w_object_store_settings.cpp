/*
 * Picks the base address for object-store requests: an explicit override wins, then the
 * environment variable, then the deployment setting. It also formats a URL's host for use in
 * requests.
 */
#include "kit/crypto/w_object_store_settings.h"

#include "kit/w_deployment_settings.h"

namespace {

struct State {
    std::optional<QString> overridden;
    std::optional<QString> configured;
};

State& objectStoreState()
{
    static State value;
    return value;
}

QString objectStoreBaseWithoutTrailingSlash(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

} // namespace

QString WObjectStoreSettings::requestBase()
{
    State& s = objectStoreState();
    // An override holding an empty string still counts as set, so it skips the environment and
    // deployment values.
    if (s.overridden)
        return *s.overridden;
    // Even an empty result is cached, so later environment changes go unnoticed.
    if (!s.configured) {
        const QString fromEnv = qEnvironmentVariable("OSTREL_OBJECT_STORE_BASE");
        s.configured
            = objectStoreBaseWithoutTrailingSlash(fromEnv.isEmpty() ? WDeploymentSettings::load().text("object_store_base") : fromEnv);
    }
    return *s.configured;
}

void WObjectStoreSettings::setRequestBase(std::optional<QString> base)
{
    if (base)
        base = objectStoreBaseWithoutTrailingSlash(*base);
    objectStoreState().overridden = std::move(base);
}

QString WObjectStoreSettings::hostOf(const QUrl& url)
{
    const int port = url.port();
    return port < 0 ? url.host() : url.host() + QLatin1Char(':') + QString::number(port);
}
