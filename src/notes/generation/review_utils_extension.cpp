/*
 * Decides when finished work leads to a review prompt. One process-wide timer drives the first
 * prompt; countAndReview raises the process count and schedules either that first prompt or one
 * chosen by the configured counts. The stored "first_review" flag keeps setupReview from starting
 * the timer again, but does not hold back the counted prompts.
 */
#include "notes/generation/review_utils_extension.h"

#include "data/config/config_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/store/w_storage_utils.h"
#include "kit/ui/w_review_utils.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/user/w_user_provider.h"
#include "kit/w_keys.h"
#include "shell/services/account_services.h"

#include <QPointer>

namespace {

WUiTimer& reviewFirstTimer()
{
    static WUiTimer timer;
    return timer;
}

bool reviewFirstDone()
{
    // Storage that is not ready, or holds no value, reads as not done.
    return WStorageUtils::isReady() && WStorageUtils::getBool(QStringLiteral("first_review")).value_or(false);
}

void reviewAskFirst()
{
    // The flag is stored without waiting for the prompt's outcome.
    spawn(WReviewUtils::instance().requestReview(), QStringLiteral("ReviewUtilsExtension.review"));
    if (WStorageUtils::isReady())
        spawn(WStorageUtils::putBool(QStringLiteral("first_review"), true), QStringLiteral("ReviewUtilsExtension.firstReview"));
}

} // namespace

bool ReviewUtilsExtension::isActive()
{
    return reviewFirstTimer().isActive();
}

void ReviewUtilsExtension::setupReview()
{
    if (reviewFirstDone() || isActive())
        return;
    const qint64 delayMs = ConfigProviderExtension::inForce().firstReviewDelayMs();
    reviewFirstTimer() = WUiClock::instance().singleShot(delayMs, nullptr, [] {
        // Checked again on firing, since the flag may have been stored while the timer ran.
        if (!reviewFirstDone())
            reviewAskFirst();
    });
}

void ReviewUtilsExtension::clearSetupReview()
{
    reviewFirstTimer().cancel();
}

void ReviewUtilsExtension::clearSetupAndReviewNow()
{
    clearSetupReview();
    reviewAskFirst();
}

void ReviewUtilsExtension::showCustomizeReview(QWidget* context)
{
    spawn(Services::get<AccountServices>().showCustomizeReview(context),
        QStringLiteral("ReviewUtilsExtension.showCustomizeReview"));
}

namespace {

QCoro::Task<void> reviewCountAndPrompt(bool timerWasPending, qint64 pendingDelayMs, qint64 delayMs)
{
    if (WUserProvider* user = WKeys::find<WUserProvider>())
        co_await user->increaseProcessCount();
    else
        co_await WStorageUtils::increaseProcessCount();
    if (timerWasPending) {
        // The finished work has been counted even here, but the configured counts are not
        // consulted.
        WUiClock::instance().singleShot(pendingDelayMs, nullptr, [] { ReviewUtilsExtension::clearSetupAndReviewNow(); });
        co_return;
    }
    const qint64 count = WStorageUtils::processCount();
    const ConfigProviderExtension config = ConfigProviderExtension::inForce();
    // The count tested already includes this piece of work. A number in both lists, say 3, takes
    // the first branch and gets the system prompt.
    if (config.showBuiltinReviewDialogProcessCount().contains(count)) {
        WUiClock::instance().singleShot(delayMs, nullptr,
            [] { spawn(WReviewUtils::instance().requestReview(), QStringLiteral("ReviewUtilsExtension.review")); });
    } else if (config.showCustomizedReviewDialogOnProcessCount().contains(count)) {
        WUiClock::instance().singleShot(delayMs, nullptr, [] {
            ReviewUtilsExtension::showCustomizeReview(WKeys::instance().navigatorKey.currentWidget());
        });
    }
}

} // namespace

void ReviewUtilsExtension::countAndReview(bool timerWasPending, qint64 pendingDelayMs, qint64 delayMs)
{
    spawn(reviewCountAndPrompt(timerWasPending, pendingDelayMs, delayMs), QStringLiteral("ReviewUtilsExtension"));
}
