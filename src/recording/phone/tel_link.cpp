/*
 * Asks the desktop for its telephone handler and passes numbers on as tel addresses. canOpen only
 * queries, through a child process; open launches directly and does not call canOpen first.
 */
#include "recording/phone/tel_link.h"

#include "platform/w_platform_services.h"

#include <QProcess>

#include <qcoroprocess.h>

#include <chrono>

QUrl TelLink::urlOf(const QString& number)
{
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(number);
    return url;
}

QCoro::Task<bool> TelLink::canOpen()
{
    QProcess process;
    process.setProgram(QStringLiteral("xdg-mime"));
    process.setArguments(
        { QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/tel") });
    auto running = qCoro(process);
    if (!co_await running.start())
        co_return false;
    // Suspends the coroutine instead of blocking the thread; a query that takes over ten seconds
    // counts as no handler.
    if (!co_await running.waitForFinished(std::chrono::seconds(10)))
        co_return false;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return false;
    // xdg-mime can succeed and print nothing, which means that no handler is set.
    co_return !process.readAllStandardOutput().trimmed().isEmpty();
}

QCoro::Task<bool> TelLink::open(QString number)
{
    const std::shared_ptr<WUrlLauncher> launcher = WPlatformServices::urlLauncher();
    QCoro::Task<bool> launching = launcher->launch(urlOf(number), WLaunchMode::externalApplication);
    co_return co_await launching;
}
