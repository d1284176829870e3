/*
 * Resolves a picture's store path to something loadable, preferring a bundled asset over the
 * store's address; it keeps no state and reads the deployment setting only when no asset matches.
 */
#include "outputs/slides/slide_static_store.h"

#include "kit/w_deployment_settings.h"
#include "ui_kit/controls/w_svg_picture.h"

#include <QFile>

namespace SlideStaticStore {

namespace {

constexpr QLatin1StringView kStaticFolder("app/navopa/static/");

} // namespace

QString url(const QString& path)
{
    // Leading slashes are dropped so that "/app/navopa/static/a.png" matches the folder and is
    // looked up as "images/static/a.png".
    QString relative = path;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    if (relative.startsWith(kStaticFolder)) {
        const QString asset = QStringLiteral("images/static/") + relative.mid(kStaticFolder.size());
        if (QFile::exists(wAssetPath(asset)))
            return asset;
    }
    QString base = WDeploymentSettings::load().text("static_store_base");
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty())
        return path;
    return base + QLatin1Char('/') + path;
}

} // namespace SlideStaticStore
