#pragma once
// The intake: the one door through which every event (from a platform, a simulation or the
// backlog) enters the automation engine. It runs on the caller's task and never waits for a rule.
#include <chrono>
#include <cstddef>
#include <string_view>

#include "common/result.hpp"
#include "context/core_context.hpp"
#include "models/event.hpp"

namespace vornalith {

// At most this many events take effect (alerts, interactions, rules) in any window; the rest are
// only stored and published.
inline constexpr std::size_t kEventWindowLimit = 120;
inline constexpr std::chrono::seconds kEventWindowLength{60};
inline constexpr std::string_view kEventLimitDetail = "Límite de 120 eventos por minuto; evento registrado sin efectos";

// Stores the event and publishes it in one order across all sources, follows the live sources,
// then (for events that are not historical, within the rate limit) fires the matching alerts and,
// for live events, hands chat to the interactions and starts the matching rules.
// True: the event was new. False: its id was already stored, and nothing else happened.
// An error is the text of the step that failed; the steps before it stay done.
Result<bool> ingest_event(const CoreContext& ctx, const Event& event);

}  // namespace vornalith
