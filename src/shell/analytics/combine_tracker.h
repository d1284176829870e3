#pragma once

#include "shell/analytics/i_tracker.h"

#include <QList>

#include <memory>

// The analytics facade: each call goes to the Facebook, AppsFlyer and Firebase trackers in this
// order, one after the other. A tracker's failure is caught and the next one still runs; no call
// ever fails its caller, and nothing is de-duplicated.
class CombineTracker : public ITracker {
public:
    static CombineTracker& instance();

    TrackerProvider provider() const override { return TrackerProvider::unknown; }
    QString storageKey() const override { return QString(); }

    // Taken afresh for every call: the Firebase tracker is the account subsystem's, none until
    // it is installed.
    static QList<std::shared_ptr<ITracker>> trackers();

    QCoro::Task<void> init() override;
    QCoro::Task<void> setUser() override;
    QCoro::Task<void> clearUser() override;
    QCoro::Task<void> reportRegister() override;
    QCoro::Task<void> reportLogin() override;
    QCoro::Task<void> logEvent(QString name, Json parameters, std::optional<double> valueToSum = std::nullopt) override;

private:
    CombineTracker() = default;
};
