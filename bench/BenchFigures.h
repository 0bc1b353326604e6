#pragma once

// What every benchmark reports the same way: the median of its rounds, and
// the BENCH line scripts/bench reads (figure, baseline, unit and goal), beside
// a line for the reader with both absolute figures and their ratio.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sched.h>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The middle value of the rounds (the upper of the two middles for an even
// count); 0 when there are none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// CPU time in milliseconds of the calling thread, or of the whole process.
// Work that runs on the CPU alone is judged by it: on a loaded machine the
// wall clock also counts the time other programs held the core, which a
// quiet phone would not.
inline double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

inline double processCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

inline double wallMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The CPUs this process may run on, lowest first; empty where it cannot be read.
inline std::vector<int> allowedCpus()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    return cpus;
}

// Keeps the calling thread, and every thread it starts from then on, on one
// CPU (the last it may use); says so where it could not. For
// benchmarks whose figure and baseline are the same work done one thread at a
// time: the cores of one machine can differ in speed (a phone's big and little
// ones; on the shared host these benchmarks run on, one JPEG decode took 5.2 ms
// on two of the eight CPUs and 7.4 ms on the others), and a ratio of work done
// on two different cores measures the cores, not the code.
inline void keepOnOneCpu()
{
    const std::vector<int> cpus = allowedCpus();
    cpu_set_t one;
    CPU_ZERO(&one);
    if (!cpus.empty())
        CPU_SET(cpus.back(), &one);
    if (cpus.empty() || sched_setaffinity(0, sizeof one, &one) != 0)
        std::printf("could not keep the program on one CPU: its two sides may meet cores of different speeds\n");
}

// Both clocks of one timed piece of work.
struct Timing
{
    double wallMs = 0;
    double cpuMs = 0;
};

// Times `work` on this thread's CPU clock and on the wall clock.
template<typename Work>
Timing timeOnThread(Work &&work)
{
    const double wall = wallMs();
    const double cpu = threadCpuMs();
    work();
    return {wallMs() - wall, threadCpuMs() - cpu};
}

// Runs both sides of one round of interleaved rounds, the first side first
// in even rounds and last in odd ones, so that neither always meets the
// machine just after the other.
template<typename First, typename Second>
void alternate(int round, First &&first, Second &&second)
{
    if (round % 2 == 0) {
        first();
        second();
    } else {
        second();
        first();
    }
}

// One headline figure. A figure with a baseline is judged by `limit`, the
// largest ratio figure / baseline accepted (baseline / figure for a rate);
// one without (or beside the ratio) by `budget`, an absolute bound in its
// unit: at most that for a time, at least that for a rate.
struct Figure
{
    std::string name; // one word, e.g. media.decode-720p
    std::string label; // for the reader
    double figure = 0;
    std::optional<double> baseline;
    std::string unit; // ms, s, fps, req/s ...
    std::optional<double> limit;
    std::optional<double> budget;
    int decimals = 2;
    // Further "key=value" fields for the reader, shown by scripts/bench and
    // never judged, e.g. an at-rest budget beside a ratio judged under any load.
    std::string extra;

    [[nodiscard]] bool isRate() const
    {
        return unit == "fps" || (unit.size() > 2 && unit.compare(unit.size() - 2, 2, "/s") == 0);
    }
    // Above 1: that many times slower than the baseline.
    [[nodiscard]] std::optional<double> ratio() const
    {
        if (!baseline || *baseline <= 0 || figure <= 0)
            return std::nullopt;
        return isRate() ? *baseline / figure : figure / *baseline;
    }
    [[nodiscard]] bool isTime() const { return unit == "ms" || unit == "s" || unit == "us" || unit == "ns"; }
    [[nodiscard]] bool met() const
    {
        if (!limit && !budget)
            return false;
        if ((isTime() || isRate()) && !(figure > 0))
            return false;
        const auto r = ratio();
        if (limit && (!r || *r > *limit))
            return false;
        if (budget && (isRate() ? figure < *budget : figure > *budget))
            return false;
        return true;
    }
};

// Prints the reader's line and the BENCH line; answers whether the goals are
// met. A figure with neither a limit nor a budget, and a time or a rate of
// zero (the work never ran), never pass.
inline bool report(const Figure &f)
{
    const int d = f.decimals;
    std::printf("  %-40s %.*f %s", f.label.c_str(), d, f.figure, f.unit.c_str());
    if (f.baseline)
        std::printf(", baseline %.*f %s", d, *f.baseline, f.unit.c_str());
    if (const auto r = f.ratio())
        std::printf(", ratio %.3f", *r);
    if (f.limit)
        std::printf(" (limit %.2f)", *f.limit);
    if (f.budget)
        std::printf(" (budget %.*f %s)", d, *f.budget, f.unit.c_str());
    const bool ok = f.met();
    std::printf(": %s\n", ok ? "OK" : "MISSED");
    std::printf("BENCH %s figure=%.*f", f.name.c_str(), d, f.figure);
    if (f.baseline)
        std::printf(" baseline=%.*f", d, *f.baseline);
    else
        std::printf(" baseline=-");
    std::printf(" unit=%s", f.unit.c_str());
    if (f.limit)
        std::printf(" limit=%.2f", *f.limit);
    if (f.budget)
        std::printf(" budget=%.*f", d, *f.budget);
    if (!f.extra.empty())
        std::printf(" %s", f.extra.c_str());
    std::printf("\n");
    std::fflush(stdout);
    return ok;
}

// The pass rule of a benchmark timed beside a baseline in the same rounds:
// the medians of both sides, their ratio judged by `limit`.
inline bool reportMedians(std::string name, std::string label, const std::vector<double> &ours,
                          const std::vector<double> &baseline, std::string unit, double limit, int decimals)
{
    Figure f;
    f.name = std::move(name);
    f.label = std::move(label);
    f.figure = median(ours);
    f.baseline = median(baseline);
    f.unit = std::move(unit);
    f.limit = limit;
    f.decimals = decimals;
    return report(f);
}

} // namespace bench
