#pragma once

#include <benchmark/benchmark.h>

// Runs the benchmarks the command line selects; 1 when it holds an argument the library does not know.
inline int runSpecifiedBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
