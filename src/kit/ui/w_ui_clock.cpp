/*
 * Runs one-shot actions on Qt's event loop or, in manual mode, from a list that advance works
 * through. Either way the clock and the WUiTimer handle share one Entry, whose done flag keeps a
 * cancelled or fired action from running. delay is built on singleShot and so follows the current
 * mode.
 */
#include "kit/ui/w_ui_clock.h"

#include "kit/async/completer.h"
#include "kit/async/spawn.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <limits>

struct WUiTimer::Entry {
    qint64 due = 0;
    quint64 sequence = 0;
    std::function<void()> action;
    QPointer<QObject> context;
    // Tells "no context given" from "context destroyed": the QPointer is null in both cases.
    bool hasContext = false;
    bool done = false;

    void fire()
    {
        if (done)
            return;
        // Set before the action runs, so the action can arm a new timer into the same handle, as
        // WUiAnimation::step does.
        done = true;
        if (hasContext && !context)
            return;
        // Moved out so that a cancel from inside the action clears an empty member and not the
        // running function.
        auto run = std::move(action);
        try {
            run();
        } catch (...) {
            reportUncaughtError(std::current_exception(), QStringLiteral("WUiClock"));
        }
    }
};

void WUiTimer::cancel()
{
    if (m_entry) {
        m_entry->done = true;
        m_entry->action = nullptr;
    }
}

bool WUiTimer::isActive() const
{
    return m_entry && !m_entry->done && (!m_entry->hasContext || m_entry->context);
}

WUiClock& WUiClock::instance()
{
    static WUiClock clock;
    return clock;
}

WUiTimer WUiClock::singleShot(qint64 ms, QObject* context, std::function<void()> action)
{
    auto entry = std::make_shared<WUiTimer::Entry>();
    entry->action = std::move(action);
    entry->context = context;
    entry->hasContext = context != nullptr;
    entry->sequence = m_sequence++;
    if (m_manual) {
        entry->due = m_now + std::max<qint64>(0, ms);
        m_pending.push_back(entry);
        return WUiTimer(entry);
    }
    QObject* receiver = context ? context : QCoreApplication::instance();
    // Qt's timers count in int milliseconds: a longer wait is capped rather than wrapped.
    const qint64 wait = std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max());
    QTimer::singleShot(std::chrono::milliseconds(wait), receiver, [entry]() { entry->fire(); });
    return WUiTimer(entry);
}

QCoro::Task<void> WUiClock::delay(qint64 ms)
{
    Completer<void> done;
    singleShot(ms, nullptr, [done]() mutable { done.complete(); });
    QCoro::Task<void> wait = done.future();
    co_await wait;
}

void WUiClock::setManual(bool manual)
{
    m_manual = manual;
    m_now = 0;
    // Marked done as well as dropped, so handles still held report inactive. Timers already given
    // to Qt are not in this list and still fire.
    for (auto& entry : m_pending)
        entry->done = true;
    m_pending.clear();
}

int WUiClock::pendingCount() const
{
    return int(std::count_if(m_pending.begin(), m_pending.end(), [](const auto& e) { return !e->done; }));
}

void WUiClock::drainEvents()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

void WUiClock::advance(qint64 ms)
{
    const qint64 end = m_now + std::max<qint64>(0, ms);
    drainEvents();
    for (;;) {
        // Searched afresh each round, because an action may add or cancel timers. With
        // advance(50), an action that re-arms itself every 16 ms runs at 16, 32 and 48, and the
        // time ends at 50.
        std::erase_if(m_pending, [](const auto& e) { return e->done; });
        auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const auto& a, const auto& b) {
            return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
        });
        if (next == m_pending.end() || (*next)->due > end)
            break;
        // Copied and erased before firing: the action may add to m_pending, which would invalidate
        // the iterator.
        const std::shared_ptr<WUiTimer::Entry> entry = *next;
        m_pending.erase(next);
        // Timers armed by the action count from its due time, not from the end of the span.
        m_now = entry->due;
        entry->fire();
        drainEvents();
    }
    m_now = end;
    drainEvents();
}
