#pragma once

#include "engine/process_time_zone.h"

#include <benchmark/benchmark.h>

// Runs the benchmarks the command line selects; 1 when it holds an argument the library does not know.
// Benchmarks measure under the time-zone set-up the app runs with.
inline int runSpecifiedBenchmarks(int& argc, char** argv)
{
    pinProcessTimeZone();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
