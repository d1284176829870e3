#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <deque>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Where the app's own analytics events go. Logging never waits and never fails its caller.
class WAnalyticsSink {
public:
    virtual ~WAnalyticsSink() = default;
    virtual void logEvent(const QString& name, const nlohmann::ordered_json& parameters) = 0;
    // The id later events carry; empty: none.
    virtual void setUserId(const QString& userId) = 0;
};

// No analytics service is configured: events go nowhere.
class WNoAnalyticsSink : public WAnalyticsSink {
public:
    void logEvent(const QString&, const nlohmann::ordered_json&) override { }
    void setUserId(const QString&) override { }
};

// POSTs each event to a collector as JSON {"name", "parameters", "user_id"} ("user_id" null when
// none was set). One request at a time; events wait in a queue of at most `maxQueued` and newer
// ones are dropped while it is full, so an unreachable or silent collector costs a bounded amount
// of memory and never holds up the app. Failed sends are dropped, never repeated.
class WCollectorAnalyticsSink : public WAnalyticsSink {
public:
    static constexpr int kDefaultMaxQueued = 64;
    static constexpr int kTransferTimeoutMs = 15000;

    explicit WCollectorAnalyticsSink(QUrl collector, int maxQueued = kDefaultMaxQueued);
    ~WCollectorAnalyticsSink() override;

    void logEvent(const QString& name, const nlohmann::ordered_json& parameters) override;
    void setUserId(const QString& userId) override;

    const QUrl& collector() const { return m_state->collector; }
    // Events waiting behind the one being sent.
    int queued() const { return int(m_state->queue.size()); }
    // Events refused because the queue was full.
    int dropped() const { return m_state->dropped; }

private:
    // Shared with the replies in flight, which may finish after the sink is gone.
    struct State {
        QUrl collector;
        int maxQueued = kDefaultMaxQueued;
        std::deque<QByteArray> queue;
        bool sending = false;
        int dropped = 0;
        QPointer<QNetworkAccessManager> network;
    };
    static void sendNext(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    std::optional<QString> m_userId;
};
