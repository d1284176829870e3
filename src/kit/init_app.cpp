#include "kit/init_app.h"

#include "kit/app_config.h"
#include "kit/async/spawn.h"
#include "kit/links/w_app_links.h"
#include "kit/net/w_tls_trust.h"
#include "kit/store/w_box_store.h"
#include "kit/store/w_instance_lock.h"
#include "kit/store/w_storage_utils.h"
#include "kit/w_day_utils.h"
#include "kit/w_deployment_settings.h"
#include "kit/w_device_utils.h"
#include "kit/w_kit_resources.h"
#include "kit/w_logger.h"
#include "kit/w_package_utils.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

using Failures = std::vector<std::exception_ptr>;

// Runs one start step to its end, recording its failure in the order failures happen.
template <typename T> QCoro::Task<void> step(QCoro::Task<T> task, std::shared_ptr<Failures> failures)
{
    try {
        co_await task;
    } catch (...) {
        failures->push_back(std::current_exception());
    }
}

// The four steps together; once all have finished, the first failure is thrown.
QCoro::Task<void> openStores()
{
    auto failures = std::make_shared<Failures>();
    auto prefs = step(WStorageUtils::init(), failures);
    auto boxes = step(WBoxStore::instance().init(), failures);
    auto package = step(WPackageUtils::init(), failures);
    auto device = step(WDeviceUtils::init(), failures);
    co_await prefs;
    co_await boxes;
    co_await package;
    co_await device;
    if (!failures->empty())
        std::rethrow_exception(failures->front());
}

// Two instances would each rewrite the preferences from their own memory and fight over the
// databases' locks. The first one takes links and files from later starts; a later start hands
// its own over (to a running instance of this user only) and leaves.
QCoro::Task<void> ensureSoleInstance()
{
    const WHandover handover = WAppLinks::handoverFromArguments(QCoreApplication::arguments());
    if (WInstanceLock::acquire()) {
        // The store's file opens on another thread while the other stores read theirs.
        WBoxStore::instance().openAhead();
        // Without the socket this instance runs on; later starts then keep what they were given.
        WAppLinks::instance().listen();
        if (handover.link)
            WAppLinks::instance().setLaunchLink(*handover.link);
        WAppLinks::instance().setLaunchFiles(handover.files);
        co_return;
    }
    if (!handover.isEmpty() && !co_await WAppLinks::forward(handover))
        WLogger(QStringLiteral("initApp"))
            .warning(QStringLiteral("the running instance did not take what this start was given"));
    const WAppAlreadyRunning error;
    std::fprintf(stderr, "%s\n", qPrintable(error.message));
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    throw error;
}

QCoro::Task<void> runInitApp()
{
    co_await ensureSoleInstance();
    initKitResources();

    const WDeploymentSettings deployment = WDeploymentSettings::load();
    AppConfig::setIdentity(AppConfig::identityFrom(deployment));
    WTlsTrust::addFromDeployment(deployment);

    try {
        co_await openStores();
        // The overlay style and screen orientations have no meaning on this platform.
    } catch (...) {
        WLogger::dev(QStringLiteral("err: ") + describeError(std::current_exception()));
    }

    // ICU reads its locale data on demand: there are no date symbols to load ahead.
    WDayUtils::setDefaultLocale(WDeviceUtils::locale().name());

    WLogger::dev(QStringLiteral("initApp done: locale=") + WDeviceUtils::locale().name());
}

} // namespace

WAppAlreadyRunning::WAppAlreadyRunning()
    : WException(QStringLiteral("already_running"),
        (QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Ostrel") : QCoreApplication::applicationName())
            + QStringLiteral(" is already running."))
{ }

QCoro::Task<void> initApp()
{
    try {
        co_await runInitApp();
    } catch (const WAppAlreadyRunning&) {
        throw;
    } catch (...) {
        WLogger::dev(QStringLiteral("err: ") + describeError(std::current_exception()));
    }
}
