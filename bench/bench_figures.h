// How every benchmark reports: each figure with its target and whether it
// holds, against a baseline taken in the same run where there is one. A
// benchmark that cannot measure says so with cannot_measure(); a figure that
// misses its target is printed as such and counted (miss_target() for a
// figure printed in a form of its own). Either makes the program's status
// (bench_status()) 1, so bench/run.sh fails.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using BENCHCLOCK = std::chrono::steady_clock;

inline double ms_since(BENCHCLOCK::time_point t)
{
    return std::chrono::duration<double, std::milli>(BENCHCLOCK::now() - t).count();
}

// CPU time of the calling thread, in ms.
inline double thread_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// ---- results ---------------------------------------------------------------

inline int& bench_failures()
{
    static int failures = 0;
    return failures;
}

// The benchmark could not take this figure: said on standard output, and
// the program's status becomes 1.
inline void cannot_measure(const char* topic, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void cannot_measure(const char* topic, const char* format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    std::printf("%s  CANNOT MEASURE: %s\n", topic, text);
    std::fflush(stdout);
    ++bench_failures();
}

inline int bench_status() { return bench_failures() == 0 ? 0 : 1; }

// Counts a target that does not hold; returns holds.
inline bool count_target(bool holds)
{
    if (!holds) ++bench_failures();
    return holds;
}

inline const char* holds_text(bool holds) { return holds ? "holds" : "DOES NOT HOLD"; }

// A figure with an absolute target: at most (or, with at_least, at least)
// limit.
inline bool print_figure(const char* topic, const std::string& what, double value, const char* unit, double limit,
                         bool at_least = false)
{
    bool holds = at_least ? value >= limit : value <= limit;
    std::printf("%s  %s: %.3f %s (target %s %.3f %s): %s\n", topic, what.c_str(), value, unit,
                at_least ? "at least" : "at most", limit, unit, holds_text(holds));
    std::fflush(stdout);
    return count_target(holds);
}

// A figure against a baseline taken in the same run: their ratio is held to
// at most (or, with at_least, at least) limit.
inline bool print_ratio(const char* topic, const std::string& what, double value, const std::string& baseline_name,
                        double baseline, const char* unit, double limit, bool at_least = false)
{
    double ratio = baseline > 0 ? value / baseline : 0;
    bool holds = baseline > 0 && (at_least ? ratio >= limit : ratio <= limit);
    std::printf("%s  %s: %.3f %s; %s %.3f %s; ratio %.2f (target %s %.2f): %s\n", topic, what.c_str(), value, unit,
                baseline_name.c_str(), baseline, unit, ratio, at_least ? "at least" : "at most", limit,
                holds_text(holds));
    std::fflush(stdout);
    return count_target(holds);
}

// A figure that other figures are held against; it has no target itself.
inline void print_baseline(const char* topic, const std::string& what, double value, const char* unit)
{
    std::printf("%s  %s: %.3f %s (baseline)\n", topic, what.c_str(), value, unit);
    std::fflush(stdout);
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}
