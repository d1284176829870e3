#pragma once

#include <qcorotask.h>

// The store's review prompt, at most one request at a time.
class WReviewUtils {
public:
    static WReviewUtils& instance();

    // True when the prompt was requested; false at once while another request runs or when
    // the platform offers no prompt. Waits `delayMs` before asking.
    QCoro::Task<bool> requestReview(int delayMs = 0);
    // Opens the product's store listing; does not wait for it.
    QCoro::Task<void> toStoreReview();

    bool isBusy() const { return m_busy; }

private:
    WReviewUtils() = default;
    bool m_busy = false;
};

// A strong double haptic pulse.
class WHapticUtils {
public:
    static WHapticUtils& instance();
    // Twice: a heavy impact, then 100 ms.
    QCoro::Task<void> heavyImpact();

private:
    WHapticUtils() = default;
};

// The application's page of the system settings.
class WSettingsUtils {
public:
    static WSettingsUtils& instance();
    QCoro::Task<void> openAppSettings();

private:
    WSettingsUtils() = default;
};
