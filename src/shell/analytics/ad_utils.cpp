/*
 * Runs at most one attribution report at a time. A flag shared through a function-local static
 * goes up before the report starts and comes down once it has finished or thrown.
 */
#include "shell/analytics/ad_utils.h"

#include "kit/async/spawn.h"
#include "kit/w_logger.h"

namespace {

struct AdState {
    bool running = false;
    AdUtils::Report report;
};

AdState& adState()
{
    static AdState state;
    return state;
}

QCoro::Task<void> adNothingToReport()
{
    co_return;
}

} // namespace

bool AdUtils::isRunning()
{
    return adState().running;
}

void AdUtils::setReportForTests(Report report)
{
    adState().report = std::move(report);
}

QCoro::Task<void> AdUtils::sendIOsAttributionToBackend()
{
    if (adState().running)
        co_return;
    adState().running = true;
    try {
        QCoro::Task<void> report = adState().report ? adState().report() : adNothingToReport();
        co_await report;
    } catch (...) {
        // The exception ends here, so control still reaches the line that lowers the flag.
        WLogger::dev(QStringLiteral("sendIOsAttributionToBackend: ") + describeError(std::current_exception()));
    }
    adState().running = false;
}
