#pragma once

#include "kit/w_timer.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

// The home page's background poll of the user's recorded calls: finished calls become notebooks
// in the library without the call page. It runs until no call needs attention, and stops with
// its owner.
class PhoneCallPoll : public QObject {
    Q_OBJECT
public:
    // Calls older than this at the poll's start are left alone unless finished.
    static constexpr qint64 kRecentMs = 43200000;

    // `now` gives milliseconds since the epoch; the period and the most handlings of one call
    // come from the remote configuration unless given.
    struct Options {
        std::function<qint64()> now {};
        std::optional<qint64> intervalMs {};
        std::optional<qint64> maxRefreshCount {};
    };
    explicit PhoneCallPoll(QObject* parent = nullptr);
    PhoneCallPoll(Options options, QObject* parent);

    // Starts afresh: new counts, no failed calls.
    void start();
    void stop() { m_timer.clear(); }
    bool isRunning() const { return m_timer.isActive(); }
    bool isBusy() const { return m_busy; }
    int refreshCount(qint64 callId) const { return m_refreshCounts.value(callId); }
    const QSet<QString>& failedRemoteIds() const { return m_failedRemoteIds; }

signals:
    // A finished call's notebook and source are in the library.
    void notebookFetched();

private:
    QCoro::Task<void> tick();

    Options m_options;
    WTimer m_timer;
    qint64 m_startMs = 0;
    QHash<qint64, int> m_refreshCounts;
    QSet<QString> m_failedRemoteIds;
    bool m_busy = false;
};
