#pragma once

#include <qcorotask.h>

#include <functional>

// Install attribution for the product's server, after a sign-in. One run at a time: a call while
// one runs returns at once; a later call runs again.
class AdUtils {
public:
    using Report = std::function<QCoro::Task<void>()>;

    static QCoro::Task<void> sendIOsAttributionToBackend();
    static bool isRunning();

    // On this platform there is no attribution data: the report has nothing to send. Tests give
    // one that takes its time; an empty one restores the default.
    static void setReportForTests(Report report);
};
