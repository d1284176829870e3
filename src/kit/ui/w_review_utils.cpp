/*
 * Runs three small platform actions as coroutines: asking for a store review, playing a double
 * haptic pulse and opening the system settings. Each class is a function-local static reached
 * through instance(). A review request goes through an availability check, an optional wait and
 * the prompt, and m_busy stays set across these suspensions so that an overlapping call returns
 * false instead of queueing.
 */
#include "kit/ui/w_review_utils.h"

#include "kit/app_config.h"
#include "kit/ui/w_platform_call.h"
#include "kit/ui/w_ui_clock.h"
#include "platform/w_platform_services.h"

WReviewUtils& WReviewUtils::instance()
{
    static WReviewUtils utils;
    return utils;
}

QCoro::Task<bool> WReviewUtils::requestReview(int delayMs)
{
    if (m_busy)
        co_return false;
    m_busy = true;
    try {
        const std::shared_ptr<WReviewService> service = WPlatformServices::reviewService();
        QCoro::Task<bool> availability = wPlatformCall(service->isAvailable());
        const bool available = co_await availability;
        if (!available) {
            m_busy = false;
            co_return false;
        }
        if (delayMs > 0) {
            QCoro::Task<void> wait = WUiClock::instance().delay(delayMs);
            co_await wait;
        }
        QCoro::Task<void> request = wPlatformCall(service->requestReview());
        co_await request;
    } catch (...) {
        // The flag is cleared on failure too; otherwise one failed platform call would turn away
        // later requests for good.
        m_busy = false;
        throw;
    }
    m_busy = false;
    co_return true;
}

QCoro::Task<void> WReviewUtils::toStoreReview()
{
    WPlatformServices::reviewService()->openStoreListing(AppConfig::storeAppId());
    co_return;
}

WHapticUtils& WHapticUtils::instance()
{
    static WHapticUtils utils;
    return utils;
}

QCoro::Task<void> WHapticUtils::heavyImpact()
{
    for (int pulse = 0; pulse < 2; ++pulse) {
        WPlatformServices::haptics()->heavyImpact();
        QCoro::Task<void> pause = WUiClock::instance().delay(100);
        co_await pause;
    }
}

WSettingsUtils& WSettingsUtils::instance()
{
    static WSettingsUtils utils;
    return utils;
}

QCoro::Task<void> WSettingsUtils::openAppSettings()
{
    QCoro::Task<void> open = wPlatformCall(WPlatformServices::appSettings()->open());
    co_await open;
}
