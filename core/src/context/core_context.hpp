#pragma once
// The shared context: a cheaply copied bundle of handles that every service and background task
// holds its own copy of. Copies refer to the same store, OBS channels, bus, maps, set, list,
// semaphore and lock.
//
// Lock order: `event_lock` is the outermost lock; the store's mutex and the context's own mutexes
// are taken inside it, never the other way round. The map, set and list mutexes are leaf locks.
// Publishing on the bus never blocks and may happen under any lock.
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "obs/handle.hpp"
#include "runtime/clock.hpp"
#include "runtime/event_bus.hpp"
#include "runtime/semaphore.hpp"
#include "runtime/shared_state.hpp"

namespace vornalith {

class Store;

inline constexpr std::size_t kRuleSlots = 4;

struct CoreContext {
    std::shared_ptr<Store> store;
    ObsHandle obs;
    EventBus events;
    // Cooldown key ("alert:{id}", "rule:{id}") to the instant it last fired.
    Shared<std::map<std::string, SteadyInstant, std::less<>>> cooldowns;
    RuleJobs rule_jobs;
    Semaphore rule_slots{kRuleSlots};
    // The instants of the events that took effect in the last 60 s.
    Shared<std::deque<SteadyInstant>> event_window;
    LiveSources live_sources;
    EventOrderLock event_lock;
    // Wall and monotonic time for everything that stamps or measures; the real clock by default.
    std::shared_ptr<const Clock> clock;
    // The core's worker pool, where background jobs (rule jobs) run.
    Executor executor;
};

CoreContext new_core_context(std::shared_ptr<Store> store, ObsHandle obs, EventBus events,
                             std::shared_ptr<const Clock> clock = nullptr, Executor executor = {});
CoreContext clone_core_context(const CoreContext& ctx);

// Adds the source to the live sources with `live` set, removes it otherwise.
void set_live_source(const CoreContext& ctx, std::string_view source, bool live);
// OBS streaming, or else any source live.
bool is_live(const CoreContext& ctx);
// The number of running rule jobs.
std::size_t active_job_count(const CoreContext& ctx);

}  // namespace vornalith
