#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <memory>

// One analytics tracker: its identity and the two calls the sign-in reports go through.
class ITracker {
public:
    virtual ~ITracker() = default;
    virtual QString provider() const = 0;
    virtual QString storageKey() const = 0;
    virtual bool enabled() const = 0;
    virtual QCoro::Task<void> logEvent(QString name, nlohmann::ordered_json parameters) = 0;
    virtual QCoro::Task<void> setUser() = 0;
    // Forgets the signed-out user.
    virtual QCoro::Task<void> clearUser() { co_return; }
};

// The analytics facade: forwards each report to every registered, enabled tracker in the order
// they were added. A tracker's failure is logged; no report ever fails its caller.
class CombineTracker {
public:
    static constexpr const char* kRegisterEvent = "sign_up";
    static constexpr const char* kLoginEvent = "login";

    static CombineTracker& instance();

    // A tracker of a provider already registered takes its place.
    void add(std::shared_ptr<ITracker> tracker);
    QList<std::shared_ptr<ITracker>> trackers() const { return m_trackers; }

    QCoro::Task<void> reportRegister();
    QCoro::Task<void> reportLogin();
    QCoro::Task<void> setUser();
    QCoro::Task<void> clearUser();

    void resetForTests() { m_trackers.clear(); }

private:
    CombineTracker() = default;
    QCoro::Task<void> logEvent(QString name);

    QList<std::shared_ptr<ITracker>> m_trackers;
};
