#pragma once

#include "bench_run.h"

#include "kit/theme/app_theme.h"

#include <QApplication>

#include <functional>

// Runs the selected benchmarks of views: an offscreen application (unless a platform was asked
// for) with the light theme; `warmUp` runs before the first measurement.
inline int runViewBenchmarks(int& argc, char** argv, const std::function<void()>& warmUp = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::instance().init(false);
    if (warmUp)
        warmUp();
    return runSpecifiedBenchmarks(argc, argv);
}
