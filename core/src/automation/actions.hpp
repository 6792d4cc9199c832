#pragma once
// What each action of a rule does when its job runs it: alerts, OBS scene and source changes,
// sounds, waits, log lines and overlay counters.
#include <cstdint>
#include <string_view>

#include "common/result.hpp"
#include "context/core_context.hpp"
#include "models/action.hpp"
#include "models/event.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

inline constexpr std::string_view kObsCapability = "automation.obs";
inline constexpr std::string_view kAudioCapability = "automation.audio";
inline constexpr double kCounterLimit = 1'000'000'000.0;

// The capability the streamer must grant before the action may run; empty when it needs none.
std::string_view action_capability(const Action& action);

// True for the actions that wait (the OBS requests and "delay"); the others finish in the step
// that starts them.
bool action_waits(const Action& action);

// Carries out one action for the job's event. The references must outlive the returned task.
Task<Status> run_action(const CoreContext& ctx, const Action& action, const Event& event);

// Adds `amount` to the value of one counter or progress layer of a stored overlay, clamped to
// ±1e9, in one store transaction; publishes "overlay.updated" after the commit. A failure leaves
// the overlay as it was.
Status apply_counter(const CoreContext& ctx, std::string_view overlay_id, std::string_view element_id,
                     std::int64_t amount);

}  // namespace vornalith
