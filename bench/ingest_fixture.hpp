#pragma once
// What the ingest benchmarks share: a core context over a bench store whose OBS is not
// connected, on a clock of the benchmark's choosing, with one bus reader standing for the page's
// bridge; a count of the threads' context switches; and the main that prints the rate of each of
// our benchmarks over a base one.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <thread>

#include "context/core_context.hpp"
#include "obs/disconnected_obs.hpp"
#include "rate_ratios.hpp"
#include "runtime/event_bus.hpp"
#include "runtime/runtime.hpp"
#include "store/store.hpp"

namespace vornalith::bench {

template <class ClockType>
struct IngestContext {
    // `executor` runs the context's jobs and the OBS handle's blocking calls; with none, no job
    // may start.
    explicit IngestContext(std::shared_ptr<Store> store, Executor executor = {})
        : ctx(new_core_context(store, obs.handle(store, executor), EventBus(), clock, executor)),
          bridge(ctx.events.subscribe()) {}

    // Waits until `count` events were published (the intake publishes each one it stores). The
    // bus is read every 100 µs instead of waiting on it: a reader woken by every message would
    // add its wake-ups to the intake it measures.
    bool wait_events(int count) {
        int seen = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (seen < count) {
            BusRead read = bridge.try_recv();
            if (read.is_message()) {
                if (bus::type_of(read.message()) == bus::kEvent) ++seen;
                continue;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }

    std::shared_ptr<ClockType> clock = std::make_shared<ClockType>();
    testing::DisconnectedObs obs;
    CoreContext ctx;
    BusReceiver bridge;
};

// Counts the context switches (waiting for another thread, being woken, being preempted) of the
// process's threads but the one that made it, the benchmark's own, from its construction: a
// hand-off between threads costs one or two.
class SwitchCount {
public:
    SwitchCount() : start_(now()) {}
    // Sets the benchmark's counter "switches/item" over `items` items.
    void report(benchmark::State& state, std::int64_t items) const {
        if (items > 0) state.counters["switches/item"] = double(now() - start_) / double(items);
    }

private:
    static long now() {
        rusage process{};
        rusage own{};
        ::getrusage(RUSAGE_SELF, &process);
        ::getrusage(RUSAGE_THREAD, &own);
        return process.ru_nvcsw + process.ru_nivcsw - own.ru_nvcsw - own.ru_nivcsw;
    }
    long start_;
};

// One printed ratio: the rate of `benchmark` over the base rate, named `label`, with its goal
// when it has one.
struct RateLine {
    const char* benchmark;
    const char* label;
    double goal = 0.0;
};

// The whole main of an ingest benchmark: runs the benchmarks interleaved, then prints
// "<label> / <base label> rate ratio: R" for each line, followed by " (goal >= G)" where set.
inline int run_ingest_ratios(int argc, char** argv, RateLine base, std::initializer_list<RateLine> lines) {
    auto rates = run_interleaved(argc, argv);
    const double base_rate = rates[base.benchmark];
    for (const RateLine& line : lines) {
        const double rate = rates[line.benchmark];
        if (rate <= 0 || base_rate <= 0) continue;
        std::printf("%s / %s rate ratio: %.3f", line.label, base.label, rate / base_rate);
        if (line.goal > 0) std::printf(" (goal >= %.2f)", line.goal);
        std::printf("\n");
    }
    return 0;
}

}  // namespace vornalith::bench
