#pragma once
// A whole automation context on real parts: a store in a temp dir, a real bus with a reader, a
// manual clock, and an OBS handle whose status and control queue the test plays itself (nothing
// answers the queue unless the test does, as with an OBS that is not there).
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "automation/intake.hpp"
#include "context/core_context.hpp"
#include "json/writer.hpp"
#include "models/fixtures.hpp"
#include "obs/disconnected_obs.hpp"
#include "runtime/event_bus.hpp"
#include "runtime/runtime.hpp"
#include "store/store.hpp"
#include "store/store_fixture.hpp"

namespace vornalith::testing {

// Rule jobs may outlive a test by a moment; the runtime lives as long as the process.
inline Runtime& shared_runtime() {
    static Runtime* runtime = new Runtime(Runtime::Options{4, 2, "automation-test"});
    return *runtime;
}

inline constexpr std::chrono::seconds kPatience{20};  // a safety net for waits, never a measure

class AutomationTest : public ::testing::Test {
protected:
    AutomationTest() = default;

    ~AutomationTest() override {
        // No job may still hold this test's store when it goes.
        cancel_all_and_wait();
    }

    std::shared_ptr<Store> open_test_store() {
        auto opened = open_store(dir.file("vornalith.db"), StoreOptions{.clock = clock});
        if (!opened) throw std::runtime_error(opened.error());
        return *opened;
    }

    // ---- documents ----
    void save(std::string_view bucket, const Json& document) {
        auto saved = store->save_document(bucket, document);
        ASSERT_TRUE(saved) << saved.error();
        clock->advance(std::chrono::milliseconds(1));  // distinct updated_at, newest last
    }
    void save_alert(const AlertTemplate& alert) { save("alerts", alert_template_to_value(alert)); }
    void save_rule(const Rule& rule) { save("rules", rule_to_value(rule)); }
    void save_overlay(const Overlay& overlay) { save("overlays", overlay_to_value(overlay)); }
    // A body the gate would refuse, written straight into the table.
    void save_raw(std::string_view bucket, std::string_view id, const std::string& body) {
        ASSERT_EQ(db.exec("INSERT OR REPLACE INTO documents VALUES(" + sql_text(std::string(bucket)) + "," +
                          sql_text(std::string(id)) + "," + sql_text(body) + "," + std::to_string(clock->now_ms()) + ")"),
                  "");
        clock->advance(std::chrono::milliseconds(1));
    }
    void save_asset(std::string_view id, std::string_view mime) {
        ASSERT_EQ(db.exec("INSERT INTO assets VALUES(" + sql_text(std::string(id)) + "," + sql_text(std::string(mime)) +
                          ",x'00','a')"),
                  "");
    }
    void grant(std::string_view capability) { ASSERT_TRUE(store->set_permission(capability, true)); }

    // ---- events ----
    Event event(std::string kind = "chat") {
        Event e = valid_event();
        e.id = "test:" + std::to_string(++event_counter);
        e.kind = std::move(kind);
        return e;
    }
    // A live chat message from the viewer with actor id `actor`.
    Event chat(std::string message, std::string actor = "42", std::string user = "Ana") {
        Event e = event("chat");
        e.message = std::move(message);
        e.actor_id = std::move(actor);
        e.user = std::move(user);
        return e;
    }
    bool ingest(const Event& e) {
        auto result = ingest_event(ctx, e);
        EXPECT_TRUE(result) << result.error();
        return result && *result;
    }

    // ---- bus ----
    // Every message published so far and not yet taken, in order, as written text.
    std::vector<std::string> drain() {
        std::vector<std::string> out;
        for (const auto& message : take_all()) out.push_back(json::write(message));
        return out;
    }
    std::vector<Json> drain_of_type(std::string_view type) {
        std::vector<Json> out;
        for (auto& message : take_all())
            if (bus::type_of(message) == type) out.push_back(std::move(message));
        return out;
    }
    // Waits for the next message of `type`; the others stay for drain(). Null after the safety net.
    Json next_of_type(std::string_view type) {
        for (auto it = skipped.begin(); it != skipped.end(); ++it) {
            if (bus::type_of(*it) != type) continue;
            Json found = std::move(*it);
            skipped.erase(it);
            return found;
        }
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            BusRead read = rx.recv_blocking(std::chrono::milliseconds(200));
            if (!read.is_message()) continue;
            if (bus::type_of(read.message()) == type) return read.message();
            skipped.push_back(read.message());
        }
        ADD_FAILURE() << "no " << type << " message";
        return nullptr;
    }
    // Waits until `count` jobs have ended; returns their statuses in order of ending.
    std::vector<std::string> wait_jobs(std::size_t count) {
        std::vector<std::string> statuses;
        while (statuses.size() < count) {
            Json ended = next_of_type(bus::kExecution);
            if (ended.is_null()) break;
            statuses.push_back(ended["status"].get<std::string>());
        }
        return statuses;
    }
    void wait_until_no_jobs() {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (active_job_count(ctx) > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The slot goes back right after the registry entry.
        while (ctx.rule_slots.available() < kRuleSlots && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void cancel_all_and_wait() {
        ctx.rule_jobs.cancel_all();
        wait_until_no_jobs();
    }

    std::vector<Json> take_all() {
        std::vector<Json> out(std::make_move_iterator(skipped.begin()), std::make_move_iterator(skipped.end()));
        skipped.clear();
        for (BusRead read = rx.try_recv(); read.is_message(); read = rx.try_recv()) out.push_back(read.message());
        return out;
    }

    // ---- execution rows, in the order written: "rule_id|event_id|status|detail" ----
    std::vector<std::string> executions() {
        std::vector<std::string> out;
        const long long n = db.number("SELECT count(*) FROM executions");
        for (long long i = 0; i < n; ++i)
            out.push_back(db.text("SELECT rule_id||'|'||event_id||'|'||status||'|'||detail FROM executions ORDER BY rowid "
                                  "LIMIT 1 OFFSET " +
                                  std::to_string(i)));
        return out;
    }

    // ---- OBS ----
    void set_obs(std::string_view state, bool live) {
        ObsStatus status;
        status.state = std::string(state);
        status.live = live;
        status_tx.send(status);
    }

    TempDir dir;
    RawDb db{dir.file("vornalith.db")};
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(1'700'000'000'000, SteadyInstant{} + std::chrono::hours(1));
    std::shared_ptr<Store> store = open_test_store();
    EventBus events;
    BusReceiver rx = events.subscribe();
    DisconnectedObs obs;
    WatchSender<ObsStatus>& status_tx = obs.status.first;
    ObsControlReceiver& control_rx = obs.control.second;
    CoreContext ctx = new_core_context(store, obs.handle(store, shared_runtime().executor()), events, clock);
    int event_counter = 0;
    std::vector<Json> skipped;  // bus messages passed over by next_of_type
};

}  // namespace vornalith::testing
