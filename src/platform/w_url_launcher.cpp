#include "platform/w_url_launcher.h"

#include <QDesktopServices>

bool WDesktopUrlLauncher::canLaunch(const QUrl& url)
{
    return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> WDesktopUrlLauncher::launch(QUrl url, WLaunchMode mode)
{
    if (!canLaunch(url))
        co_return false;
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (mode == WLaunchMode::externalNonBrowserApplication && web)
        co_return false;
    co_return QDesktopServices::openUrl(url);
}
