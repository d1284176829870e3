#pragma once

#include <qcorotask.h>

// Haptic pulses; this machine has no haptic hardware, so the default does nothing.
class WHaptics {
public:
    virtual ~WHaptics() = default;
    virtual void heavyImpact() { }
};

// The application's page of the system settings; none exists here, so the default does nothing.
class WAppSettingsPane {
public:
    virtual ~WAppSettingsPane() = default;
    virtual QCoro::Task<void> open() { co_return; }
};
