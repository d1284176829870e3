#pragma once

#include "shell/analytics/i_tracker.h"

#include <memory>

// The Facebook App Events tracker. No App Events client exists on this platform: logging an event
// fails, which the facade catches; user calls do nothing.
class FacebookSdkUtils : public ITracker {
public:
    static std::shared_ptr<FacebookSdkUtils> instance();

    TrackerProvider provider() const override { return TrackerProvider::facebook; }
    QString storageKey() const override { return QStringLiteral("fk_facebook"); }
    QCoro::Task<void> logEvent(QString name, Json parameters, std::optional<double> valueToSum = std::nullopt) override;

    void resetForTests() { resetState(); }

private:
    FacebookSdkUtils() = default;
};
