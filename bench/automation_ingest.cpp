// Events per second through ingest_event, with no rule and with 20 enabled rules of the event's
// kind whose conditions do not hold, against the store's record_event alone, each on a store that
// already holds 5000 events. Prints the two rate ratios measured in this run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "automation/intake.hpp"
#include "bench_store.hpp"
#include "ingest_fixture.hpp"
#include "json/checks.hpp"
#include "store/store.hpp"

namespace {

using namespace vornalith;
using bench::BenchStore;
using bench::IngestContext;

std::atomic<long> next_event{0};

Event chat_event() {
    const long n = next_event++;
    return Event{"bench:" + std::to_string(n), "twitch", "chat", "viewer", "hola a todos", 1, 1'000'000 + n,
                 false, false, "", ""};
}

void save_unmatched_rules(Store& store, int count) {
    for (int i = 0; i < count; ++i) {
        auto id = new_uuid_v4();
        if (!id) std::abort();
        Rule rule{*id, "Regla " + std::to_string(i), true, "chat", std::uint8_t(i % 11), 0,
                  {UserCondition{"nadie"}}, {LogAction{"hola"}}};
        if (!store.save_document("rules", rule_to_value(rule))) std::abort();
    }
}

void BM_RecordEvent(benchmark::State& state) {
    BenchStore bench;
    for (auto _ : state) {
        auto recorded = bench.store->record_event(chat_event());
        if (!recorded || !*recorded) state.SkipWithError("record_event failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void run_intake(benchmark::State& state, int rules) {
    BenchStore bench;
    save_unmatched_rules(*bench.store, rules);
    // The clock moves one second per event, so the rate window never refuses one.
    IngestContext<ManualClock> context(bench.store);  // no executor: no job starts
    for (auto _ : state) {
        context.clock->advance(std::chrono::seconds(1));
        auto ingested = ingest_event(context.ctx, chat_event());
        if (!ingested || !*ingested) state.SkipWithError("ingest_event failed");
    }
    if (active_job_count(context.ctx) != 0) state.SkipWithError("a rule started");
    state.SetItemsProcessed(state.iterations());
}

void BM_IngestNoRules(benchmark::State& state) { run_intake(state, 0); }
void BM_Ingest20Rules(benchmark::State& state) { run_intake(state, 20); }

BENCHMARK(BM_RecordEvent)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_IngestNoRules)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Ingest20Rules)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return vornalith::bench::run_ingest_ratios(argc, argv, {"BM_RecordEvent", "record_event"},
                                               {{"BM_IngestNoRules", "BM_IngestNoRules"},
                                                {"BM_Ingest20Rules", "BM_Ingest20Rules"}});
}
