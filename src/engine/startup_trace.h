#pragma once

#include <QtGlobal>

#include <chrono>

// With OSTREL_STARTUP_TRACE=1 in the environment, marks that start-up reached `phase` with a line
// "ostrel.startup <phase> <ns>" on the log, the monotonic clock's reading in nanoseconds, so
// that whoever launched the process measures each phase against its own launch moment. Without
// it nothing is printed. Used by the executable and the application library alike.
inline void traceStartup(const char* phase)
{
    static const bool enabled = qEnvironmentVariableIntValue("OSTREL_STARTUP_TRACE") == 1;
    if (!enabled)
        return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    qInfo("ostrel.startup %s %lld", phase,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}
