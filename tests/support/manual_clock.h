#pragma once

#include "kit/ui/w_ui_clock.h"

#include <chrono>

namespace testsupport {

// Freezes the kit's clock for the life of a test: timers and delays run only when `advance`
// moves time on, so results never depend on how busy the machine is.
class ManualClock {
public:
    ManualClock() { WUiClock::instance().setManual(true); }
    ~ManualClock() { WUiClock::instance().setManual(false); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void advance(std::chrono::milliseconds span) { WUiClock::instance().advance(span.count()); }
    qint64 now() const { return WUiClock::instance().now(); }
};

} // namespace testsupport
