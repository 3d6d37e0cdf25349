/*
 * Measuring helpers shared by the benchmarks: CPU time of the process, a percentile over samples,
 * and the machine's load average printed for context.
 */
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace pv::bench {

// CPU time of the whole process (every thread), for "cores used" figures.
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank with rounding: for 5 values and p = 0.95, 0.95 * 4 + 0.5 = 4.3 gives index 4,
    // the maximum; p = 0.5 gives 2.5 and index 2. An empty list reports 0.
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

inline void printLoad()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("machine load average (1/5/15 min): %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

}  // namespace pv::bench
