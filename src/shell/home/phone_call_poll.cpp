/*
 * Works through the call list on a timer: a call with status 3 has its notebook fetched, the other
 * targets are refreshed. start() resets the state and sets the timer, the timer spawns tick(), and
 * tick() clears the timer once it finds no targets. tick() suspends at each request, so m_busy
 * turns away a tick that fires meanwhile.
 */
#include "shell/home/phone_call_poll.h"

#include "data/config/config_provider_extension.h"
#include "kit/async/spawn.h"
#include "kit/w_day_utils.h"
#include "shell/services/recording_services.h"
#include "shell/services/services.h"

#include <QPointer>

#include <chrono>

PhoneCallPoll::PhoneCallPoll(QObject* parent)
    : PhoneCallPoll(Options(), parent)
{ }

PhoneCallPoll::PhoneCallPoll(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (!m_options.now)
        m_options.now = [] { return WDayUtils::now(); };
}

void PhoneCallPoll::start()
{
    m_startMs = m_options.now();
    m_timer.clear();
    m_refreshCounts.clear();
    m_failedRemoteIds.clear();
    m_busy = false;
    const qint64 interval
        = m_options.intervalMs.value_or(ConfigProviderExtension::inForce().phoneCallNotebookRefreshIntervalMs());
    QPointer<PhoneCallPoll> self(this);
    // The timer callback and the coroutine both hold a QPointer, since the owner may delete the
    // poll at any suspension.
    m_timer.setInterval(std::chrono::milliseconds(interval), [self](WPeriodicTimer&) {
        if (self)
            spawn(self->tick(), QStringLiteral("PhoneCallPoll.tick"));
    });
}

QCoro::Task<void> PhoneCallPoll::tick()
{
    QPointer<PhoneCallPoll> self(this);
    const std::shared_ptr<RecordingServices> recording = Services::shared<RecordingServices>();
    QList<CallModel> targets;
    for (const CallModel& call : recording->phoneCalls()) {
        if (m_failedRemoteIds.contains(call.remote_id.value_or(QString())))
            continue;
        // Age is measured from the poll's start, and a call without a creation time counts as new.
        // With a start at 100000000, one created at 60000000 is 40000000 old and kept; one created
        // at 50000000 is kept only with status 3.
        const qint64 created = call.created_time ? call.created_time->millisecondsSinceEpoch() : m_startMs;
        if (call.status == 3 || (call.status != 4 && m_startMs - created < kRecentMs))
            targets.append(call);
    }
    if (m_busy)
        co_return;
    if (targets.isEmpty()) {
        m_timer.clear();
        co_return;
    }
    const qint64 maxCount
        = m_options.maxRefreshCount.value_or(ConfigProviderExtension::inForce().phoneCallNotebookMaxRefreshCount());
    m_busy = true;
    try {
        for (const CallModel& call : targets) {
            // Asked again for each call, because the user may open another one during a request.
            const std::optional<CallModel> current = recording->currentPhoneCall();
            // The call page follows its own call.
            if (current && current->id.value_or(-1) == call.id.value_or(-1))
                continue;
            const qint64 id = call.id.value_or(-1);
            if (m_refreshCounts.value(id) >= maxCount)
                continue;
            // Counted before the request, so one that throws also uses up a try.
            m_refreshCounts[id] += 1;
            if (call.status == 3) {
                const auto fetched = co_await recording->fetchNotebook(call);
                if (!self)
                    co_return;
                if (fetched)
                    emit notebookFetched();
            } else {
                const std::optional<CallModel> fresh = co_await recording->refreshCall(call);
                if (!self)
                    co_return;
                if (!fresh)
                    m_failedRemoteIds.insert(call.remote_id.value_or(QString()));
            }
        }
    } catch (...) {
        // A failing request ends this tick only; the next one starts over.
    }
    // An exception can arrive after the poll is gone, so `self` is checked before the member is
    // written.
    if (self)
        m_busy = false;
}
