/*
 * Opens addresses through the desktop after filtering out those that cannot succeed: launch()
 * checks the address, then the mode, then for mail the handler query, and only then calls the
 * opener.
 */
#include "platform/w_url_launcher.h"

#include <QDesktopServices>
#include <QProcess>

#include <qcoroprocess.h>

// An empty function selects the xdg-mime query, so m_hasHandler can be called without a check.
WDesktopUrlLauncher::WDesktopUrlLauncher(HandlerQuery hasHandler)
    : m_hasHandler(hasHandler ? std::move(hasHandler) : HandlerQuery(&WDesktopUrlLauncher::xdgHasHandler))
{ }

bool WDesktopUrlLauncher::canLaunch(const QUrl& url)
{
    return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> WDesktopUrlLauncher::xdgHasHandler(QString scheme)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), { QStringLiteral("query"), QStringLiteral("default"),
                                                QStringLiteral("x-scheme-handler/") + scheme });
    auto process = qCoro(query);
    // A missing xdg-mime program fails to start and counts as no handler.
    if (!co_await process.waitForStarted() || !co_await process.waitForFinished())
        co_return false;
    // The output must be checked too, since a query that finds no handler can exit normally and
    // print nothing.
    co_return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
        && !query.readAllStandardOutput().trimmed().isEmpty();
}

QCoro::Task<bool> WDesktopUrlLauncher::launch(QUrl url, WLaunchMode mode)
{
    if (!canLaunch(url))
        co_return false;
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (mode == WLaunchMode::externalNonBrowserApplication && web)
        co_return false;
    if (scheme == QLatin1String("mailto")) {
        QCoro::Task<bool> asking = m_hasHandler(scheme);
        if (!co_await std::move(asking))
            co_return false;
    }
    co_return QDesktopServices::openUrl(url);
}
