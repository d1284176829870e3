#pragma once

#include "kit/async/completer.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <optional>

// The analytics sinks, in this order; the lower-case name is the provider's name in diagnostics.
enum class TrackerProvider { facebook, firebase, appsflyer, tiktok, unknown };
QString trackerProviderName(TrackerProvider provider);

// One analytics sink. Each keeps a small state map that survives restarts in the preferences under
// `storageKey`; it starts as {"isFirstLaunch": whether no login id was stored} and is replaced by
// the stored map at `init`. No operation fails on a storage problem.
class ITracker {
public:
    using Json = nlohmann::ordered_json;

    virtual ~ITracker() = default;

    // When false, init, reportRegister and reportLogin do nothing.
    virtual bool enabled() const { return true; }
    virtual TrackerProvider provider() const = 0;
    virtual QString storageKey() const = 0;

    // When enabled: initStorage.
    virtual QCoro::Task<void> init();
    // The stored state map, when the preference holds a JSON object; otherwise the state stays.
    void initStorage();
    virtual QCoro::Task<void> setUser() { co_return; }
    virtual QCoro::Task<void> clearUser() { co_return; }
    // When enabled: the sign-up event with its parameters.
    virtual QCoro::Task<void> reportRegister();
    // When enabled: the login event with its parameters.
    virtual QCoro::Task<void> reportLogin();
    virtual QCoro::Task<void> logEvent(QString name, Json parameters, std::optional<double> valueToSum = std::nullopt)
        = 0;

    // Sets one state value and stores the whole map behind the writes already queued, so writes
    // land in call order and never overlap. Completes when this write is done; never fails.
    QCoro::Task<void> setData(QString key, Json value);
    const Json& state() const { return m_state; }

    // "skip" for a guest signed in from this device, else "apple" (also without a user holder).
    static QString loginMethod();

protected:
    ITracker();

    virtual QString registerEventName() const { return QStringLiteral("xx_register"); }
    virtual QString loginEventName() const { return QStringLiteral("xx_login"); }
    virtual Json registerParameters() const;
    virtual Json loginParameters() const;
    // One write of the state text under `storageKey`.
    virtual QCoro::Task<void> writeState(QString text);

    // Tests: the initial state again, no write pending.
    void resetState();

private:
    static Json initialState();

    Json m_state;
    Completer<void> m_writeChain;
};
