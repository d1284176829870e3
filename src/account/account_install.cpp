#include "account/account_install.h"

#include "account/account_services_impl.h"
#include "account/firebase/firebase_utils.h"
#include "account/login/google_login.h"
#include "account/login/login_page.h"
#include "account/login/macos_apple_web_login.h"
#include "shell/services/services.h"
#include "shell/startup/root_pages.h"
#include "shell/startup/start_steps.h"

#include "kit/async/spawn.h"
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

// One sign-in through a control's state. The state belongs to the sign-in, not to the page: a
// successful sign-in replaces the page while the state is still closing its overlay.
template <typename State>
LoginPage::SignInRoad signInRoad(const char* tag)
{
    return [tag](QWidget*, std::function<void(WAuthData)> onSuccess) {
        auto* state = new State([onSuccess](const WAuthData& data) { onSuccess(data); });
        spawn(
            [](State* state) -> QCoro::Task<void> {
                co_await state->handleLogin();
                state->deleteLater();
            }(state),
            QString::fromLatin1(tag));
    };
}

} // namespace

void install()
{
    initAccountResources();
    RootPages::setLoginFactory([](QWidget* parent) { return new LoginPage(parent); });
    LoginPage::setAppleSignIn(signInRoad<MacosAppleWebLoginState>("LoginPage.apple"));
    LoginPage::setGoogleSignIn(signInRoad<GoogleLoginState>("LoginPage.google"));
    StartSteps::instance().add(
        { PrepareStep::firebase, StartPhase::openDatabase, {}, [] { return prepareFirebase(); } });
    Services::set<AccountServices>(std::make_shared<AccountServicesImpl>());
}

} // namespace account
