#pragma once
// The automation operations of the page, past their input reading: the test alert, the simulated
// event, and (used directly) simulate_rule and cancel_rule_jobs of matching.hpp.
#include <string_view>

#include "common/result.hpp"
#include "context/core_context.hpp"
#include "json/value.hpp"

namespace vornalith {

// Plays the stored template for a manual test event of its kind by "Streamer", with a cooldown of
// at least 1 s; {"played": true} when published, {"played": false} while in cooldown. The test
// event is neither stored nor published.
Result<Json> test_alert(const CoreContext& ctx, std::string_view template_id);

// A manual test event of `kind` by "Usuario de prueba" through the intake: stored, published,
// counted in the rate window and firing matching alerts, but reaching no interaction and no rule.
// An unknown kind fails in the intake's validation.
Status simulate_event(const CoreContext& ctx, std::string_view kind);

}  // namespace vornalith
