/*
 * Takes the app from launch() to a visible root widget and reports failures that nobody waited
 * for. launch() spawns main(), which awaits init() before it builds any interface; init() runs the
 * prepare steps in order, then starts the trackers and connects error reporting and configuration.
 * Trackers run beside the rest and do not hold up the first window. handleError() drops known
 * noise and repeats before it sends a report.
 */
#include "shell/startup/app_start.h"

#include "engine/startup_trace.h"

#include "data/cache/user_defaults_utils.h"
#include "data/catalog/data_resources.h"
#include "data/db/db_migrations.h"
#include "data/net/signed_url/upload_apis.h"
#include "kit/async/spawn.h"
#include "kit/async/w_uncaught_errors.h"
#include "kit/config/w_config_provider.h"
#include "kit/init_app.h"
#include "kit/net/common_apis.h"
#include "kit/store/w_storage_utils.h"
#include "kit/theme/w_font_provider.h"
#include "kit/theme/w_screen_util.h"
#include "kit/ui/w_core_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_device_utils.h"
#include "kit/w_exception.h"
#include "kit/w_i18n_wrapper.h"
#include "kit/w_interface_start.h"
#include "kit/w_logger.h"
#include "kit/w_map_utils.h"
#include "shell/analytics/combine_tracker.h"
#include "shell/analytics/w_skan.h"
#include "shell/startup/app_root.h"
#include "shell/startup/app_view.h"
#include "shell/startup/first_show.h"
#include "shell/startup/start_steps.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QLayout>
#include <QSet>

namespace {

// The app's handling of failures nobody waited for; one at a time, however often start-up runs.
QMetaObject::Connection& uncaughtErrorsConnection()
{
    static QMetaObject::Connection connection;
    return connection;
}

QSet<QString>& handleErrorFilters()
{
    static QSet<QString> filters;
    return filters;
}

QString stackOf(std::exception_ptr error)
{
    // An exception_ptr cannot be inspected directly, so it is rethrown to reach its type. A null
    // pointer, or an exception that is not a WException, gives an empty stack.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const WException& exception) {
        return exception.stacktrace.value_or(QString());
    } catch (...) {
    }
    return {};
}

// Runs one prepare step; its failure never stops start-up.
QCoro::Task<void> guarded(const StartSteps::Step& step)
{
    try {
        co_await step.run();
    } catch (...) {
        // Only the database step logs, and it does so itself; the others drop their failure.
        WLogger::dev(StartSteps::name(step.id) + QStringLiteral(" failed: ") + describeError(std::current_exception()));
    }
}

// What the configuration catalogue and the object store read of the running app.
void wireConfiguration()
{
    // These are callbacks rather than copied values because the user and config providers are
    // created by AppRoot, which main() builds only after init(). Each call looks them up again and
    // copes with finding none.
    ConfigEnvironment& environment = ConfigEnvironment::global();
    environment.userState = [] {
        ConfigUserState state;
        WUserProvider* users = WUserProvider::find();
        state.holderMounted = users != nullptr;
        if (users && users->user()) {
            const WUser& user = *users->user();
            state.user = ConfigUser { user.id, user.region, user.createdTime };
        }
        return state;
    };
    environment.deviceCountry = [] {
        const auto& device = WDeviceUtils::deviceData();
        return device ? device->country : QString();
    };
    environment.preferenceText = [](const QString& key) { return WStorageUtils::getString(key); };
    UploadApis::instance().setConfigSource([]() -> const nlohmann::ordered_json* {
        WConfigProvider* config = WConfigProvider::find();
        // Points into the provider's own configuration, so the result is good only while that
        // provider lives; null stands for no configuration.
        return config ? &config->config() : nullptr;
    });
}

} // namespace

QCoro::Task<void> AppStart::startTrackers()
{
    QCoro::Task<void> starting = CombineTracker::instance().init();
    co_await starting;
    // The login id is read when the frame has been drawn, not when the callback is queued, so a
    // login stored in between counts.
    WCoreUtils::addPostFrameCallback([](qint64) {
        const std::optional<QString> loginId = WStorageUtils::getString(QStringLiteral("login_id"));
        if (loginId && !loginId->isEmpty())
            spawn(CombineTracker::instance().setUser(), QStringLiteral("AppStart.setUser"));
    });
    // An idle window draws nothing: ask for the frame the callback waits for.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            window->update();
    }
}

QList<QStringList>& AppStart::noiseSignatures()
{
    // Errors known to be harmless; none of this toolkit's is known yet.
    static QList<QStringList> signatures;
    return signatures;
}

void AppStart::resetForTests()
{
    // Without this, an error reported in one test would be swallowed as a repeat in the next.
    handleErrorFilters().clear();
    QObject::disconnect(uncaughtErrorsConnection());
    FirstShow::instance().resetForTests();
}

void AppStart::launch(QWidget* rootHost, engine::BinaryMessenger* messenger, RootReady rootReady)
{
    // The app's own fonts are read while the stores open; the first text waits for them.
    WFontProvider::loadAhead();
    // Both messengers are set before main() is spawned, so they are in place for whatever start-up
    // runs.
    UserDefaultsUtils::instance().setMessenger(messenger);
    WSkan::instance().setMessenger(messenger);
    // The host travels as a QPointer because the window may be destroyed while init() is
    // suspended; main() checks it afterwards.
    spawn(main(QPointer<QWidget>(rootHost), std::move(rootReady)), QStringLiteral("main"));
}

QCoro::Task<void> AppStart::init()
{
    initDataResources();
    // These two calls are not guarded like the steps: an exception here leaves init() and ends
    // main() before a root is built.
    co_await initApp();
    co_await initLocalesAndPaths();
    // The steps run one after another. The list has to live in this coroutine, since guarded()
    // holds a reference to its step while suspended.
    const QList<StartSteps::Step> steps = StartSteps::instance().ordered();
    for (const StartSteps::Step& step : steps)
        co_await guarded(step);
    spawn(startTrackers(), QStringLiteral("AppStart.trackers"));
    setDbErrorReporter([](const nlohmann::ordered_json& report) {
        spawn(CommonApis::reportError(report), QStringLiteral("db_error"));
    });
    // Start-up may run again, and a second live connection would handle each failure twice. On the
    // first run the connection is empty and the call does nothing.
    QObject::disconnect(uncaughtErrorsConnection());
    uncaughtErrorsConnection() = QObject::connect(&WUncaughtErrors::instance(), &WUncaughtErrors::reported,
        &WUncaughtErrors::instance(),
        [](std::exception_ptr error, const QString& tag) {
            handleError(tag + QStringLiteral(": ") + describeError(error), stackOf(error));
        },
        Qt::DirectConnection);
    wireConfiguration();
}

QCoro::Task<void> AppStart::main(QPointer<QWidget> rootHost, RootReady rootReady)
{
    co_await init();
    traceStartup("init_done");
    if (!rootHost) {
        // No window will be shown: what waits for its first frame runs now.
        if (rootReady)
            FirstShow::instance().whenReady({});
        co_return;
    }
    WScreenUtil::instance().setTabletLayout(true);
    if (rootReady)
        FirstShow::instance().expect();
    // The wrapper is a child of the host, which therefore deletes it.
    auto* wrapper = new WI18nWrapper([host = rootHost.data()] { return new AppRoot(host); }, rootHost);
    if (QLayout* layout = rootHost->layout())
        layout->addWidget(wrapper);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    wrapper->show();
    traceStartup("root_built");
    if (rootReady)
        FirstShow::instance().whenReady([rootHost, rootReady = std::move(rootReady)] {
            // The callback may run later than this function, so the host is checked once more
            // before it is handed out.
            if (rootHost)
                rootReady(rootHost);
        });
}

void AppStart::handleError(const QString& details, const QString& stack)
{
    for (const QStringList& signature : noiseSignatures()) {
        // Every fragment must occur in the uncut stack: {"a", "b"} does not match a stack holding
        // only "a". all_of is true for an empty list, so without the isEmpty() check an empty
        // signature would silence every error.
        const bool matches = std::all_of(signature.begin(), signature.end(),
            [&](const QString& fragment) { return stack.contains(fragment); });
        if (!signature.isEmpty() && matches)
            return;
    }
    nlohmann::ordered_json report = nlohmann::ordered_json::object();
    report["type"] = "unhandled_exception";
    report["details"] = details.toStdString();
    // At most 1000 characters of the stack are sent, which bounds the report's size.
    report["stack"] = stack.left(1000).toStdString();
    report["login_id"] = WStorageUtils::getString(QStringLiteral("login_id")).value_or(QString()).toStdString();
    const auto& device = WDeviceUtils::deviceData();
    report["device_code"] = device ? device->deviceCode.toStdString() : std::string();
    // Without device data this field is a JSON null, while the device code above becomes an empty
    // string.
    report["device"] = device ? device->toJson() : nlohmann::ordered_json();
    // Taken once every field is filled in, so the key is computed from the login id and device as
    // well as the error.
    const QString key = WMapUtils::getHashKey(report);
    if (handleErrorFilters().contains(key))
        return;
    // Entered before the call goes out, so a report whose sending fails is not tried again when
    // the same error returns.
    handleErrorFilters().insert(key);
    spawn(CommonApis::reportError(std::move(report)), QStringLiteral("handleError"));
}
