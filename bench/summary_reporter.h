// Runs the registered benchmarks, printing the usual table and then a summary worked out
// from their times.
#pragma once

#include <benchmark/benchmark.h>
#include <functional>
#include <map>
#include <string>

namespace kestavo::bench {

/// Times in the benchmark's unit, by function name and then by argument ("" for none).
using Times = std::map<std::string, std::map<std::string, double>>;

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(std::function<void(Times&)> summary) : summary_(std::move(summary)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                times_[r.run_name.function_name][r.run_name.args] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        summary_(times_);
    }

private:
    std::function<void(Times&)> summary_;
    Times times_;
};

/// Runs the benchmarks of this program, then prints the summary.
inline int runBenchmarks(int& argc, char** argv, std::function<void(Times&)> summary) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter(std::move(summary));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace kestavo::bench
