#pragma once
// What the ingest benchmarks share: a core context over a bench store whose OBS is not
// connected, on a clock of the benchmark's choosing, with one bus reader standing for the page's
// bridge; and the main that prints the rate of each of our benchmarks over a base one.
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <memory>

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

    // Waits until `count` events were published (the intake publishes each one it stores).
    bool wait_events(int count) {
        int seen = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (seen < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            BusRead read = bridge.recv_blocking(std::chrono::milliseconds(100));
            if (read.is_message() && bus::type_of(read.message()) == bus::kEvent) ++seen;
        }
        return true;
    }

    std::shared_ptr<ClockType> clock = std::make_shared<ClockType>();
    testing::DisconnectedObs obs;
    CoreContext ctx;
    BusReceiver bridge;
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
