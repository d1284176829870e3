#include "kit/crypto/w_object_store_settings.h"

#include "kit/w_deployment_settings.h"

namespace {

struct State {
    std::optional<QString> overridden;
    std::optional<QString> configured;
};

State& state()
{
    static State value;
    return value;
}

QString withoutTrailingSlash(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

} // namespace

QString WObjectStoreSettings::requestBase()
{
    State& s = state();
    if (s.overridden)
        return *s.overridden;
    if (!s.configured) {
        const QString fromEnv = qEnvironmentVariable("OSTREL_OBJECT_STORE_BASE");
        s.configured
            = withoutTrailingSlash(fromEnv.isEmpty() ? WDeploymentSettings::load().text("object_store_base") : fromEnv);
    }
    return *s.configured;
}

void WObjectStoreSettings::setRequestBase(std::optional<QString> base)
{
    if (base)
        base = withoutTrailingSlash(*base);
    state().overridden = std::move(base);
}

QString WObjectStoreSettings::hostOf(const QUrl& url)
{
    const int port = url.port();
    return port < 0 ? url.host() : url.host() + QLatin1Char(':') + QString::number(port);
}
