#pragma once

// Small measuring helpers of the benchmarks: rounds that alternate which side
// runs first, medians of repeated rounds, the process's context switches and
// CPU time, a thread's CPU time, the resident memory, and a clock.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include <algorithm>
#include <chrono>
#include <vector>

namespace BenchSupport {

// Runs both sides once per round; every other round starts with the second,
// so neither side always runs on what the other has just left behind.
template <typename First, typename Second>
void alternateRounds(int rounds, First&& first, Second&& second)
{
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            first();
            second();
        } else {
            second();
            first();
        }
    }
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// Context switches (voluntary and not) and CPU seconds of every thread of
// this process so far.
struct ProcessUsage {
    long switches = 0;
    long involuntary = 0;
    double cpuSeconds = 0.0;

    static ProcessUsage now()
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        ProcessUsage u;
        u.switches = usage.ru_nvcsw + usage.ru_nivcsw;
        u.involuntary = usage.ru_nivcsw;
        u.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                       + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        return u;
    }
};

// Context switches of the calling thread so far: those where it blocked, and
// those where it was preempted.
struct ThreadSwitches {
    long voluntary = 0;
    long involuntary = 0;

    static ThreadSwitches now()
    {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        return ThreadSwitches{usage.ru_nvcsw, usage.ru_nivcsw};
    }
};

// CPU seconds of the calling thread so far.
inline double threadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Bytes of this process resident in memory now.
inline double residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace BenchSupport
