#pragma once
// The console reporter of the benchmark programs that compare rates within one run: it prints as
// usual and keeps the median items-per-second of each benchmark by its function name.
#include <benchmark/benchmark.h>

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

}  // namespace vornalith::bench
