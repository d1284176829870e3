#include "account/account_install.h"

#include "account/firebase/firebase_utils.h"
#include "account/login/login_page.h"
#include "shell/services/combine_tracker.h"
#include "shell/startup/root_pages.h"
#include "shell/startup/start_steps.h"

#include "kit/w_exception.h"
#include "kit/w_logger.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void initAccountResources()
{
    Q_INIT_RESOURCE(account_assets);
}

namespace account {

namespace {

// Its failure is logged here; start-up goes on either way.
QCoro::Task<void> prepareFirebase()
{
    try {
        co_await FirebaseUtils::instance().initApp();
    } catch (...) {
        WLogger::dev(QStringLiteral("Failed to init firebase: ") + WException::from(std::current_exception()).message);
    }
}

} // namespace

void install()
{
    initAccountResources();
    RootPages::setLoginFactory([](QWidget* parent) { return new LoginPage(parent); });
    StartSteps::instance().add(
        { PrepareStep::firebase, StartPhase::openDatabase, {}, [] { return prepareFirebase(); } });
    CombineTracker::instance().add(FirebaseUtils::shared());
}

} // namespace account
