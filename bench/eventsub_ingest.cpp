// Events per second from EventSub notifications on a loopback WSS (TLS, the connector's session:
// frame, JSON, mapping) through to ingest_event, against calling ingest_event directly with the
// same events on a worker of the same runtime, each on a store that already holds 5000 events.
// Both sides wait for their batch on the bridge alike. Prints the rate ratio measured in this run;
// each side also counts the context switches per event of the threads but the benchmark's own
// ("switches/item"), where the hand-offs between threads show. The store lives in TMPDIR: on a
// tmpfs the ratio shows the connector's own cost, on a disk the commits' flushes weigh on both.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "automation/intake.hpp"
#include "bench_store.hpp"
#include "ingest_fixture.hpp"
#include "json/writer.hpp"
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

// The context and its bridge on the stepping clock, with the runtime's workers for its jobs.
using EventSubContext = bench::IngestContext<SteppingClock>;

void BM_IngestDirect(benchmark::State& state) {
    BenchStore bench;
    EventSubContext context(bench.store, runtime().executor());
    std::atomic<bool> failed{false};
    bench::SwitchCount switches;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Event> events;
        for (int i = 0; i < kBatch; ++i)
            events.push_back(**eventsub_notification_to_event(json::parse_json(next_notification()).value(), *context.clock));
        state.ResumeTiming();
        // On a worker of the runtime, where the session's intake runs too; the events are awaited
        // on the bridge as the session's are.
        spawn(runtime().executor(), "direct intake", [&context, &failed, events = std::move(events)]() -> Task<void> {
            for (const auto& event : events) {
                auto ingested = ingest_event(context.ctx, event);
                if (!ingested || !*ingested) failed = true;
            }
            co_return;
        });
        if (!context.wait_events(kBatch)) state.SkipWithError("the events did not arrive");
        if (failed) state.SkipWithError("ingest_event failed");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    switches.report(state, state.iterations() * kBatch);
}

void BM_EventSubToIngest(benchmark::State& state) {
    BenchStore bench;
    EventSubContext context(bench.store, runtime().executor());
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
    bench::SwitchCount switches;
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
    switches.report(state, state.iterations() * kBatch);
    (*service)->session().stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

BENCHMARK(BM_IngestDirect)->UseRealTime()->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_EventSubToIngest)->UseRealTime()->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return vornalith::bench::run_ingest_ratios(argc, argv, {"BM_IngestDirect", "ingest_event"},
                                               {{"BM_EventSubToIngest", "EventSub over WSS", 0.90}});
}
