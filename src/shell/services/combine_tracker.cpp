/*
 * Passes each report to the registered trackers one after another, awaiting one before asking the
 * next. The list lives in a single process-wide instance, and add() keeps at most one tracker per
 * provider in it. Each report walks its own copy of that list, and whatever a tracker's call
 * throws is caught and logged, so the trackers after it still get the report.
 */
#include "shell/services/combine_tracker.h"

#include "kit/w_exception.h"
#include "kit/w_logger.h"

namespace {

const WLogger& trackerLog()
{
    static const WLogger logger(QStringLiteral("CombineTracker"));
    return logger;
}

QString failureText(std::exception_ptr error)
{
    return WException::from(error).message;
}

} // namespace

CombineTracker& CombineTracker::instance()
{
    static CombineTracker tracker;
    return tracker;
}

void CombineTracker::add(std::shared_ptr<ITracker> tracker)
{
    // Keeps null out of the list, as the loops below dereference entries unchecked.
    if (!tracker)
        return;
    for (std::shared_ptr<ITracker>& registered : m_trackers) {
        if (registered->provider() == tracker->provider()) {
            // The newcomer inherits the old position: with providers A and B registered, adding
            // another A leaves the order A, B.
            registered = std::move(tracker);
            return;
        }
    }
    m_trackers.append(std::move(tracker));
}

QCoro::Task<void> CombineTracker::reportRegister()
{
    return logEvent(QString::fromLatin1(kRegisterEvent));
}

QCoro::Task<void> CombineTracker::reportLogin()
{
    return logEvent(QString::fromLatin1(kLoginEvent));
}

QCoro::Task<void> CombineTracker::logEvent(QString name)
{
    // A copy: a tracker registered while the reports run waits for the next report.
    const QList<std::shared_ptr<ITracker>> trackers = m_trackers;
    for (const std::shared_ptr<ITracker>& tracker : trackers) {
        // Asked when the tracker's turn comes, so one switched off during an earlier await is
        // skipped.
        if (!tracker->enabled())
            continue;
        try {
            // The name is passed as a copy because later trackers and the warning below still need
            // it.
            co_await tracker->logEvent(name, nlohmann::ordered_json::object());
        } catch (...) {
            trackerLog().warning(tracker->provider() + QStringLiteral(" ") + name + QStringLiteral(": ")
                + failureText(std::current_exception()));
        }
    }
}

QCoro::Task<void> CombineTracker::setUser()
{
    // The copy keeps the iteration valid if add() changes the list during an await, and its shared
    // pointers keep a replaced tracker alive until the loop ends.
    const QList<std::shared_ptr<ITracker>> trackers = m_trackers;
    for (const std::shared_ptr<ITracker>& tracker : trackers) {
        if (!tracker->enabled())
            continue;
        try {
            co_await tracker->setUser();
        } catch (...) {
            trackerLog().warning(
                tracker->provider() + QStringLiteral(" setUser: ") + failureText(std::current_exception()));
        }
    }
}

QCoro::Task<void> CombineTracker::clearUser()
{
    const QList<std::shared_ptr<ITracker>> trackers = m_trackers;
    for (const std::shared_ptr<ITracker>& tracker : trackers) {
        if (!tracker->enabled())
            continue;
        try {
            // A tracker that doesn't override clearUser() completes here at once.
            co_await tracker->clearUser();
        } catch (...) {
            trackerLog().warning(
                tracker->provider() + QStringLiteral(" clearUser: ") + failureText(std::current_exception()));
        }
    }
}
