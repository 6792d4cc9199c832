#pragma once
// The console reporter of the benchmark programs that compare rates within one run: it prints as
// usual and keeps the median items-per-second of each benchmark by its function name.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vornalith::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.aggregate_name != "median") continue;
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end()) rates[run.run_name.function_name] = items->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

// Runs the registered benchmarks with their repetitions interleaved, so a change of machine load
// (the disk's sync time above all) falls on every side alike, and gives each one's median rate.
inline std::map<std::string, double> run_interleaved(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.rates;
}

// The whole main of a ratio program: runs the benchmarks as above, then prints
// "<label> rate ratio: R (goal >= G)" for the rate of `ours` over the rate of `raw`.
inline int run_rate_ratio(int argc, char** argv, const char* ours, const char* raw, const char* label, double goal) {
    auto rates = run_interleaved(argc, argv);
    const double ours_rate = rates[ours];
    const double raw_rate = rates[raw];
    if (ours_rate > 0 && raw_rate > 0)
        std::printf("%s rate ratio: %.3f (goal >= %.2f)\n", label, ours_rate / raw_rate, goal);
    return 0;
}

}  // namespace vornalith::bench
