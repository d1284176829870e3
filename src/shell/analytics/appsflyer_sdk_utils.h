#pragma once

#include "shell/analytics/i_tracker.h"

#include <memory>

// The AppsFlyer tracker. No AppsFlyer client exists on this platform: events are composed with
// their names and parameters and sent nowhere.
class AppsflyerSdkUtils : public ITracker {
public:
    static std::shared_ptr<AppsflyerSdkUtils> instance();

    TrackerProvider provider() const override { return TrackerProvider::appsflyer; }
    QString storageKey() const override { return QStringLiteral("fk_af"); }
    QCoro::Task<void> logEvent(QString name, Json parameters, std::optional<double> valueToSum = std::nullopt) override;

    // {"uid": the stored login id or "", "device_code": the device code or null}.
    static Json accountParameters();

    void resetForTests() { resetState(); }

protected:
    QString registerEventName() const override { return QStringLiteral("signup"); }
    QString loginEventName() const override { return QStringLiteral("login"); }
    Json registerParameters() const override { return accountParameters(); }
    Json loginParameters() const override { return accountParameters(); }

private:
    AppsflyerSdkUtils() = default;
};
