/*
 * Builds the root widget around the page RootPages picks and starts the jobs that need the state
 * holders. The constructor only launches them: the profile and configuration coroutines run
 * detached and resume on later event-loop turns, so each keeps a QPointer to the object it needs
 * and checks it after waiting. The configuration job is a chain of fetch, delay, a connectivity
 * listener when nothing was fetched, and the first-launch record. Both delays come from one
 * process-wide Timings value, so tests set it before they build an App.
 */
#include "shell/startup/app_view.h"

#include "data/config/config_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/config/w_config_provider.h"
#include "kit/links/w_app_links.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_loading_utils.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_event_emitter.h"
#include "kit/w_interface_start.h"
#include "kit/w_string_utils.h"
#include "shell/analytics/w_skan.h"
#include "shell/links/deeplink_handler.h"
#include "shell/startup/root_pages.h"

#include <qcorotimer.h>

#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

App::Timings& timings()
{
    static App::Timings value;
    return value;
}

} // namespace

void App::setTimingsForTests(Timings value) { timings() = value; }

App::App(QWidget* parent)
    : QWidget(parent)
    , m_subscriberId(WStringUtils::randomString())
{
    setObjectName(QStringLiteral("App"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // build also records this widget as the root; since the page sits in this layout, a later swap
    // can replace it in place.
    layout->addWidget(RootPages::build(this));

    // None of these waits for another, except the first-launch record after the configuration.
    initEvents();
    spawn(initUser(), QStringLiteral("App.initUser"));
    spawn(initConfig(), QStringLiteral("App.initConfig"));
    initDeeplink();
    initTheme();
}

App::~App()
{
    // The event name ends in this instance's random id, so another App's subscription is
    // untouched.
    WEventEmitter::global().off(QStringLiteral("shortcut_intent_triggered") + m_subscriberId);
    WEventEmitter::offAppLifecycleStateChanged(m_subscriberId);
}

void App::initEvents()
{
    // Shortcut intents do not exist on this platform; the subscription keeps the name taken.
    WEventEmitter::global().on(QStringLiteral("shortcut_intent_triggered") + m_subscriberId, [](const std::any&) {});
}

QCoro::Task<void> App::initUser()
{
    WUserProvider* users = WUserProvider::find();
    if (!users || !RootPages::signedIn() || !users->shouldInit())
        co_return;
    // The provider may be destroyed while the request is suspended, so it is used again only
    // through this guard.
    QPointer<WUserProvider> guard(users);
    const std::optional<WUser> user = co_await users->getProfile();
    if (!guard || !user)
        co_return;
    WConfigProvider* config = WConfigProvider::find();
    // Without a configuration provider the language check counts as switched on.
    const bool checkLanguage = config ? ConfigProviderExtension(config->config()).checkUserLanguage() : true;
    const QString tag = startInterfaceLanguageTag();
    // A profile without a language compares as empty text: with the tag "de", a missing language
    // or "en" is updated, while "de" sends nothing.
    if (checkLanguage && !tag.isEmpty() && user->lang.value_or(QString()) != tag)
        spawn(guard->updateLang(tag), QStringLiteral("App.updateLang"));
}

QCoro::Task<void> App::initConfig()
{
    QPointer<App> self(this);
    try {
        if (WConfigProvider* config = WConfigProvider::find())
            co_await config->initConfig();
        co_await QCoro::sleepFor(std::chrono::milliseconds(timings().configRefreshDelayMs));
        // Only a failed fetch needs the network's return: the platform's reachability backend
        // (with the libraries it loads) is not started for nothing.
        const WConfigProvider* config = WConfigProvider::find();
        if (self && !(config && config->fetched()))
            self->registerConnectivityListener();
    } catch (...) {
        // Reporting the error here instead of letting it leave the coroutine lets the first-launch
        // record below still run.
        reportUncaughtError(std::current_exception(), QStringLiteral("App.initConfig"));
    }
    if (self)
        co_await self->initFirstInstall();
}

void App::registerConnectivityListener()
{
    m_connectivity = ConnectivitySource::createDefault();
    connect(m_connectivity.get(), &ConnectivitySource::changed, this, [this](bool reachable) {
        // Losing the network is ignored; a return to reachable retries the fetch.
        if (reachable)
            spawn(refreshConfigOnConnectivity(), QStringLiteral("App.refreshConfig"));
    });
}

QCoro::Task<void> App::refreshConfigOnConnectivity()
{
    // Only repairs a fetch that failed: once one succeeded, initConfig does nothing.
    if (WConfigProvider* config = WConfigProvider::find())
        co_await config->initConfig();
}

QCoro::Task<void> App::initFirstInstall()
{
    // Read before the launch is recorded, since the record is what ends the first launch.
    const bool first = WStorageUtils::firstLaunch();
    co_await WStorageUtils::setFirstLaunch();
    if (first && ConfigProviderExtension::inForce().enabledSkan())
        spawn(reportInstall(), QStringLiteral("App.reportInstall"));
}

QCoro::Task<void> App::reportInstall()
{
    try {
        QCoro::Task<WRecorderMethodChannelResult> reporting = WSkan::instance().updateConversionValue();
        co_await reporting;
    } catch (...) {
        // No plug-in answers the channel on this platform.
    }
}

void App::initDeeplink()
{
    DeeplinkHandler::instance().listen(WAppLinks::instance(), this);
}

void App::initTheme()
{
    // With this view as the timer's context, the call is dropped if the view is destroyed first.
    QTimer::singleShot(timings().themeStyleDelayMs, this, [] { WLoadingUtils::updateStyleForTheme(); });
}
