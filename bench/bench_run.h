#pragma once

#include "engine/process_time_zone.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>

// The calling thread's own running time, in ms: what the machine's other processes take does not
// count.
inline double benchThreadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The goals of a benchmark program. Each goal is checked once it is measured and printed as one
// line that starts with "GOAL" and says met or MISSED; the program exits non-zero when a goal was
// missed, a benchmark stopped with an error, or nothing at all was checked. A goal is a ratio to
// a reference measured in the same run wherever such a reference exists.
//
// OSTREL_BENCH_GOAL_SCALE (default 1) multiplies every "at most" limit and divides every "at
// least" one: a small value (0.01) makes every goal stricter than any machine meets, which shows
// that each program fails when a goal is missed.
namespace benchgoals {

struct Tally {
    int met = 0;
    int missed = 0;
    bool filtered = false; // the command line chose some benchmarks only
};

inline Tally& tally()
{
    static Tally state;
    return state;
}

inline double scale()
{
    static const double factor = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("OSTREL_BENCH_GOAL_SCALE").toDouble(&ok);
        return ok && value > 0 ? value : 1.0;
    }();
    return factor;
}

// A figure as people read it: more digits for small ones.
inline std::string figure(double value)
{
    char text[32];
    const double magnitude = std::fabs(value);
    std::snprintf(text, sizeof text, magnitude >= 100 ? "%.0f" : magnitude >= 10 ? "%.1f" : magnitude >= 0.1 ? "%.2f" : "%.3g",
        value);
    return text;
}

// A time in ms as people read it: in us below a tenth of a ms.
inline std::string duration(double ms)
{
    return std::fabs(ms) < 0.1 ? figure(ms * 1000) + " us" : figure(ms) + " ms";
}

inline void line(bool met, const std::string& what, const std::string& verdict, const std::string& detail)
{
    std::printf("GOAL %s | %s: %s %s%s%s\n", program_invocation_short_name, what.c_str(), verdict.c_str(),
        met ? "met" : "MISSED", detail.empty() ? "" : " | ", detail.c_str());
    std::fflush(stdout);
    ++(met ? tally().met : tally().missed);
}

// `value` (in `unit`: "x" for a ratio, "ms", "MB" ...) must be at most `limit`; `detail` names the
// reference and the figures it came from.
inline bool atMost(const std::string& what, double value, double limit, const std::string& unit,
    const std::string& detail = {})
{
    const double goal = limit * scale();
    const bool met = std::isfinite(value) && value <= goal;
    line(met, what, figure(value) + unit + " (at most " + figure(goal) + unit + ")", detail);
    return met;
}

// `value` must be at least `limit`.
inline bool atLeast(const std::string& what, double value, double limit, const std::string& unit,
    const std::string& detail = {})
{
    const double goal = limit / scale();
    const bool met = std::isfinite(value) && value >= goal;
    line(met, what, figure(value) + unit + " (at least " + figure(goal) + unit + ")", detail);
    return met;
}

// A goal that could not be measured counts as missed.
inline void unmeasured(const std::string& what, const std::string& why)
{
    line(false, what, "not measured (" + why + ")", {});
}

// The program's exit status: `status` of its own, then 1 for a missed goal, or for no goal
// checked in a run of every benchmark.
inline int exitStatus(int status = 0)
{
    const Tally& state = tally();
    if (state.met + state.missed == 0 && !state.filtered) {
        unmeasured("every goal", "no benchmark checked one");
    }
    std::printf("%s: %d goal%s met, %d missed\n", program_invocation_short_name, state.met, state.met == 1 ? "" : "s",
        state.missed);
    return status != 0 || state.missed > 0 ? 1 : 0;
}

// Per benchmark run ("BM_Name/arg"): its measured wall time per iteration, in ms (the paused parts
// left out; manual time where the benchmark sets it).
inline std::map<std::string, double>& results()
{
    static std::map<std::string, double> measured;
    return measured;
}

// Per benchmark run: the benchmark thread's own running time per iteration, in ms (what the
// machine's other processes take does not count).
inline std::map<std::string, double>& cpuResults()
{
    static std::map<std::string, double> measured;
    return measured;
}

// The time of `name` ("BM_Name/arg"; what the library adds after it, such as "/real_time", may be
// left out) in `from`, when it ran.
inline std::optional<double> msOf(const std::string& name, const std::map<std::string, double>& from = results())
{
    for (const auto& [run, ms] : from) {
        if (run == name || run.rfind(name + "/", 0) == 0)
            return ms;
    }
    return std::nullopt;
}

// `name`'s time against `reference`'s, when both ran.
inline void ratioAtMost(const std::string& what, const std::string& name, const std::string& reference, double limit)
{
    const std::optional<double> ms = msOf(name);
    const std::optional<double> against = msOf(reference);
    if (ms && against)
        atMost(what, *ms / *against, limit, "x", duration(*ms) + " against " + duration(*against));
}

// The same by the benchmark thread's running time, for work done on that thread alone; the
// wall-clock figures are printed beside it.
inline void cpuRatioAtMost(const std::string& what, const std::string& name, const std::string& reference, double limit)
{
    const std::optional<double> ms = msOf(name, cpuResults());
    const std::optional<double> against = msOf(reference, cpuResults());
    const std::optional<double> wallMs = msOf(name);
    const std::optional<double> wallAgainst = msOf(reference);
    if (ms && against && wallMs && wallAgainst)
        atMost(what + " (thread CPU)", *ms / *against, limit, "x",
            duration(*ms) + " against " + duration(*against) + "; wall-clock " + duration(*wallMs) + " against "
                + duration(*wallAgainst));
}

// Prints as the console does, keeps every run's time, and counts a benchmark that stopped with an
// error as a missed goal.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                line(false, run.benchmark_name(), "stopped: " + run.error_message, {});
                continue;
            }
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                results()[run.benchmark_name()] = run.real_accumulated_time * 1000 / double(run.iterations);
                cpuResults()[run.benchmark_name()] = run.cpu_accumulated_time * 1000 / double(run.iterations);
            }
        }
    }
};

} // namespace benchgoals

// Runs the benchmarks the command line selects; 1 when it holds an argument the library does not know.
// Benchmarks measure under the time-zone set-up the app runs with.
inline int runSpecifiedBenchmarks(int& argc, char** argv)
{
    pinProcessTimeZone();
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0)
            benchgoals::tally().filtered = true;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchgoals::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
