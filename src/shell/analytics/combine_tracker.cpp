/*
 * Fans each analytics call out to the current trackers. The public calls differ only in the lambda
 * and the log text they pass to combineEach, which awaits one tracker before it starts the next,
 * so a slow tracker delays those behind it.
 */
#include "shell/analytics/combine_tracker.h"

#include "kit/async/spawn.h"
#include "kit/w_logger.h"
#include "shell/analytics/appsflyer_sdk_utils.h"
#include "shell/analytics/facebook_sdk_utils.h"
#include "shell/services/account_services.h"

#include <functional>

namespace {

// Runs `operation` on every tracker in turn; a failure becomes a debug line ("[provider]: piece
// error") and the next tracker runs.
QCoro::Task<void> combineEach(const char* piece, std::function<QCoro::Task<void>(ITracker&)> operation)
{
    // The local list holds shared pointers, so each tracker stays alive while its operation is
    // suspended.
    const QList<std::shared_ptr<ITracker>> trackers = CombineTracker::trackers();
    for (const std::shared_ptr<ITracker>& tracker : trackers) {
        try {
            // The operation is called inside the try as well as awaited there, so a tracker that
            // throws before it returns a task is caught too.
            QCoro::Task<void> running = operation(*tracker);
            co_await running;
        } catch (...) {
            // The piece closes the bracket opened here: a failing Facebook event logs "[facebook]:
            // logEvent error: " and then the error.
            WLogger::dev(QStringLiteral("[") + trackerProviderName(tracker->provider()) + QString::fromLatin1(piece)
                + describeError(std::current_exception()));
        }
    }
}

} // namespace

CombineTracker& CombineTracker::instance()
{
    static CombineTracker tracker;
    return tracker;
}

QList<std::shared_ptr<ITracker>> CombineTracker::trackers()
{
    QList<std::shared_ptr<ITracker>> list { FacebookSdkUtils::instance(), AppsflyerSdkUtils::instance() };
    if (std::shared_ptr<ITracker> firebase = Services::get<AccountServices>().firebaseTracker())
        list.append(std::move(firebase));
    return list;
}

QCoro::Task<void> CombineTracker::init()
{
    return combineEach("]: init error: ", [](ITracker& tracker) { return tracker.init(); });
}

QCoro::Task<void> CombineTracker::setUser()
{
    return combineEach("]: setUser error: ", [](ITracker& tracker) { return tracker.setUser(); });
}

QCoro::Task<void> CombineTracker::clearUser()
{
    return combineEach("]: clearUser error: ", [](ITracker& tracker) { return tracker.clearUser(); });
}

QCoro::Task<void> CombineTracker::reportRegister()
{
    return combineEach("]: reportRegister error: ", [](ITracker& tracker) { return tracker.reportRegister(); });
}

QCoro::Task<void> CombineTracker::reportLogin()
{
    return combineEach("]: reportLogin error: ", [](ITracker& tracker) { return tracker.reportLogin(); });
}

QCoro::Task<void> CombineTracker::logEvent(QString name, Json parameters, std::optional<double> valueToSum)
{
    // The arguments are captured by value because later trackers may run after this function has
    // returned its task.
    return combineEach("]: logEvent error: ",
        [name, parameters, valueToSum](ITracker& tracker) { return tracker.logEvent(name, parameters, valueToSum); });
}
