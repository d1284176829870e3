#pragma once

#include <QtGlobal>

#include <qcorotask.h>

// Haptic pulses; this machine has no haptic hardware, so the default does nothing.
class WHaptics {
public:
    virtual ~WHaptics() = default;
    virtual void heavyImpact() { }
};

// The application's page of the system settings; none exists here, so the default only notes
// the request in the log.
class WAppSettingsPane {
public:
    virtual ~WAppSettingsPane() = default;
    virtual QCoro::Task<void> open()
    {
        qInfo("WAppSettingsPane: this system has no settings page for the application");
        co_return;
    }
};
