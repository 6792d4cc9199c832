// Events per second from EventSub notifications on a loopback WSS (TLS, the connector's session:
// frame, JSON, mapping) through to ingest_event, against calling ingest_event directly with the
// same events on a worker of the same runtime, each on a store that already holds 5000 events.
// Prints the rate ratio measured in this run. The store lives in TMPDIR: on a tmpfs the ratio shows
// the connector's own cost, on a disk the commits' flushes weigh on both.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "automation/intake.hpp"
#include "context/core_context.hpp"
#include "json/writer.hpp"
#include "obs/handle.hpp"
#include "bench_store.hpp"
#include "rate_ratios.hpp"
#include "secrets/secret_store.hpp"
#include "store/store.hpp"
#include "store/store_testing.hpp"
#include "twitch/eventsub_mapping.hpp"
#include "twitch/fake_twitch_server.hpp"

namespace {

using namespace vornalith;
using bench::BenchStore;
using namespace vornalith::testing;

constexpr int kBatch = 200;  // notifications per benchmark iteration
std::atomic<long> next_event{0};

Json follow_event() {
    return Json{{"user_id", "1234"}, {"user_login", "cool_user"}, {"user_name", "Cool_User"},
                {"broadcaster_user_id", kUserId}, {"broadcaster_user_login", "cooler_user"},
                {"broadcaster_user_name", "Cooler_User"}, {"followed_at", "2020-07-15T18:16:11.17106713Z"}};
}

std::string next_notification() {
    return json::write(notification("channel.follow", "bench-" + std::to_string(next_event++), follow_event()));
}

Runtime& runtime() {
    static Runtime* shared = new Runtime(Runtime::Options{2, 1, "bench"});
    return *shared;
}

// A clock whose monotonic time moves a second at every reading, so the intake's rate window never
// holds an event back, whichever thread ingests it and whenever.
class SteppingClock final : public Clock {
public:
    std::int64_t now_ms() const override { return 1'700'000'000'000 + ticks_.load() * 1000; }
    SteadyInstant steady_now() const override { return SteadyInstant{} + std::chrono::seconds(++ticks_); }

private:
    mutable std::atomic<std::int64_t> ticks_{0};
};

// A context whose OBS is not connected, on the stepping clock. One bus reader stands for the
// page's bridge and counts what arrives.
struct BenchContext {
    explicit BenchContext(std::shared_ptr<Store> store)
        : ctx(new_core_context(store,
                               ObsHandle{target.first, control.first, status.second, store, nullptr,
                                         std::make_shared<std::atomic<std::uint64_t>>(0), runtime().executor(), {}},
                               EventBus(), clock, runtime().executor())),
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

    std::shared_ptr<SteppingClock> clock = std::make_shared<SteppingClock>();
    std::pair<WatchSender<std::optional<ObsConfig>>, WatchReceiver<std::optional<ObsConfig>>> target =
        make_watch<std::optional<ObsConfig>>(std::nullopt);
    std::pair<WatchSender<ObsStatus>, WatchReceiver<ObsStatus>> status = make_watch<ObsStatus>(ObsStatus{});
    std::pair<ObsControlSender, ObsControlReceiver> control = make_obs_control_queue();
    CoreContext ctx;
    BusReceiver bridge;
};

void BM_IngestDirect(benchmark::State& state) {
    BenchStore bench;
    BenchContext context(bench.store);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Event> events;
        for (int i = 0; i < kBatch; ++i)
            events.push_back(**eventsub_notification_to_event(json::parse_json(next_notification()).value(), *context.clock));
        state.ResumeTiming();
        // On a worker of the runtime, where the session's intake runs too.
        bool failed = block_on(runtime(), [&]() -> Task<bool> {
            bool any_failed = false;
            for (const auto& event : events) {
                auto ingested = ingest_event(context.ctx, event);
                if (!ingested || !*ingested) any_failed = true;
            }
            co_return any_failed;
        });
        if (failed) state.SkipWithError("ingest_event failed");
        while (context.bridge.try_recv().is_message()) {
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_EventSubToIngest(benchmark::State& state) {
    BenchStore bench;
    BenchContext context(bench.store);
    FakeTwitch fake;
    auto secrets = std::make_shared<MemorySecretStore>();
    TwitchServiceOptions options;
    options.endpoints = fake.endpoints();
    options.net = fake.server().net_config();
    auto service = new_twitch_service(bench.store, secrets, context.ctx, options);
    if (!service) std::abort();
    if (!bench.store->set_setting_text(kTwitchConfigKey, R"({"client_id":"abc123clientid","features":["follow"]})"))
        std::abort();
    fake.grant({"moderator:read:followers"});
    if (!secrets->set_secret(secret_keys::kTwitchTokens,
                             R"({"access_token":"a","refresh_token":"r","expires_at":9000000000000})"))
        std::abort();
    fake.script(0, {FakeTwitch::send(welcome_message("bench", Json(600)))});
    if (!twitch_resume(*service)) std::abort();
    for (int tries = 0; twitch_status(**service).state != "connected"; ++tries) {
        if (tries > 3000) std::abort();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The frames are made before the timing starts; the server writes them as one step.
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> frames;
        for (int i = 0; i < kBatch; ++i) frames.push_back(next_notification());
        state.ResumeTiming();
        fake.push(0, [frames = std::move(frames)](FakeWsPeer& peer) {
            for (const auto& frame : frames) peer.write_text(frame);
        });
        if (!context.wait_events(kBatch)) state.SkipWithError("the events did not arrive");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    (*service)->session().stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

BENCHMARK(BM_IngestDirect)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EventSubToIngest)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    auto rates = vornalith::bench::run_interleaved(argc, argv);
    const double direct = rates["BM_IngestDirect"];
    const double wss = rates["BM_EventSubToIngest"];
    if (direct > 0 && wss > 0) std::printf("EventSub over WSS / ingest_event rate ratio: %.3f (goal >= 0.90)\n", wss / direct);
    return 0;
}
