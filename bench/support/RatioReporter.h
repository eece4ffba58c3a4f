#pragma once

// Console reporter that also remembers each benchmark's real time, so a run
// can close with ratios between benchmarks measured in that same run. With
// repetitions, a ratio is that of the medians of the repetitions; the
// aggregate rows (mean, median, deviation, variation) are not figures of it.

#include "bench/support/Measure.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace BenchSupport {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints "<what>: <label> = <time of a / time of b>"; nothing when either
    // benchmark did not run.
    void printRatio(const char* what, const std::string& a, const std::string& b, const std::string& label) const
    {
        const auto x = m_times.find(a);
        const auto y = m_times.find(b);
        if (x == m_times.end() || y == m_times.end())
            return;
        const double denominator = median(y->second);
        if (denominator <= 0.0)
            return;
        std::printf("%s: %s = %.2f\n", what, label.c_str(), median(x->second) / denominator);
    }

    void printRatio(const char* what, const std::string& a, const std::string& b) const
    {
        printRatio(what, a, b, a + " / " + b);
    }

private:
    std::map<std::string, std::vector<double>> m_times;
};

// Runs the benchmarks given on the command line with a RatioReporter and
// returns false when the arguments were not understood.
inline bool runWithRatios(int& argc, char** argv, RatioReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

} // namespace BenchSupport
