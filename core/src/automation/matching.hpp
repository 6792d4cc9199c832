#pragma once
// Which rules an event starts, in priority order and under the limit of four jobs at once; the
// side-effect-free simulation of one rule; and the cancellation of every running job.
#include <string_view>

#include "common/result.hpp"
#include "context/core_context.hpp"
#include "json/value.hpp"
#include "models/event.hpp"
#include "models/rule.hpp"

namespace vornalith {

inline constexpr std::string_view kNoFreeSlotDetail = "Máximo de cuatro reglas simultáneas";

// The intake's rule step: the stored rules, highest priority first (equal priorities keep the
// store's newest-first order); each one enabled, of the event's kind, whose conditions hold and
// whose cooldown has run out starts a job when one of the four slots is free, or writes a
// "limited" row when none is. The cooldown is spent before the slot is tried. Errors (the rule
// listing, a "limited" row) end the step; jobs already started keep running.
Status start_matching_rules(const CoreContext& ctx, const Event& event);

// Whether the rule would match the event with the given live state, and what each of its actions
// would need; nothing is stored, published or started. The rule's enabled flag, cooldown and the
// slots are not consulted.
Result<Json> simulate_rule(const CoreContext& ctx, const Rule& rule, const Event& event, bool live);

// Cancels every running job; each one ends at its next step with "cancelled" and removes itself.
void cancel_rule_jobs(const CoreContext& ctx);

}  // namespace vornalith
