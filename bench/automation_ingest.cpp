// Events per second through ingest_event, with no rule and with 20 enabled rules of the event's
// kind whose conditions do not hold, against the store's record_event alone, each on a store that
// already holds 5000 events. Prints the two rate ratios measured in this run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/store_testing.hpp"
#include "automation/intake.hpp"
#include "bench_store.hpp"
#include "rate_ratios.hpp"
#include "context/core_context.hpp"
#include "json/checks.hpp"
#include "obs/handle.hpp"
#include "store/store.hpp"

namespace {

using namespace vornalith;
using bench::BenchStore;

std::atomic<long> next_event{0};

Event chat_event() {
    const long n = next_event++;
    return Event{"bench:" + std::to_string(n), "twitch", "chat", "viewer", "hola a todos", 1, 1'000'000 + n,
                 false, false, "", ""};
}

// A context over the store whose OBS is not connected and whose clock moves one second per
// event, so the rate window never refuses one. One bus reader stands for the page's bridge.
struct BenchContext {
    explicit BenchContext(std::shared_ptr<Store> store)
        : ctx(new_core_context(store,
                               ObsHandle{target.first, control.first, status.second, store, nullptr,
                                         std::make_shared<std::atomic<std::uint64_t>>(0), io.get_executor(), {}},
                               EventBus(), clock)),
          bridge(ctx.events.subscribe()) {}

    asio::io_context io;  // never run: no job starts
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::pair<WatchSender<std::optional<ObsConfig>>, WatchReceiver<std::optional<ObsConfig>>> target =
        make_watch<std::optional<ObsConfig>>(std::nullopt);
    std::pair<WatchSender<ObsStatus>, WatchReceiver<ObsStatus>> status = make_watch<ObsStatus>(ObsStatus{});
    std::pair<ObsControlSender, ObsControlReceiver> control = make_obs_control_queue();
    CoreContext ctx;
    BusReceiver bridge;
};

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
    BenchContext context(bench.store);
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
    auto rates = vornalith::bench::run_interleaved(argc, argv);
    const double store = rates["BM_RecordEvent"];
    for (const char* name : {"BM_IngestNoRules", "BM_Ingest20Rules"}) {
        const double ours = rates[name];
        if (ours > 0 && store > 0) std::printf("%s / record_event rate ratio: %.3f\n", name, ours / store);
    }
    return 0;
}
