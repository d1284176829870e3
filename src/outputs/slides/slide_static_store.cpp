#include "outputs/slides/slide_static_store.h"

#include "kit/w_deployment_settings.h"

namespace SlideStaticStore {

QString url(const QString& path)
{
    QString base = WDeploymentSettings::load().text("static_store_base");
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty())
        return path;
    return base + QLatin1Char('/') + path;
}

} // namespace SlideStaticStore
