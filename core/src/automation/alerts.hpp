#pragma once
// Alert firing: checks a template, applies its cooldown, fills the placeholders of its text and
// publishes one "alert" message. The cooldown map is shared with the rules ("rule:{id}" keys), and
// the manual test events of the test alert and the simulated event are built here.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "context/core_context.hpp"
#include "models/alert_template.hpp"
#include "models/event.hpp"

namespace vornalith {

inline constexpr std::string_view kAlertCooldownPrefix = "alert:";
inline constexpr std::string_view kRuleCooldownPrefix = "rule:";
// Cooldown entries whose age in whole seconds exceeds this are dropped.
inline constexpr std::int64_t kCooldownMemorySecs = 86'400;

// True when the alert was published, false when its cooldown refused it (nothing published); an
// error when the template fails its validation (the cooldown is then left untouched). The
// cooldown applied is the larger of the template's and `min_cooldown_secs`.
Result<bool> fire_alert(const CoreContext& ctx, const AlertTemplate& alert, const Event& event,
                        std::uint8_t min_cooldown_secs);

// Every occurrence of `placeholder` in `text` replaced by `with`, left to right; inserted text is
// not scanned again. Alert texts and the chat bot's replies fill their placeholders with it.
std::string replace_all(std::string_view text, std::string_view placeholder, std::string_view with);

// Check-and-set on the context's cooldown map: true means the caller may fire now and the key's
// instant is now. Ages compare in whole seconds; a cooldown of 0 never refuses, and a refusal
// leaves the old instant in place.
bool cooldown_ready(const CoreContext& ctx, std::string key, std::uint64_t cooldown_secs);

// The simulated event of a test alert or a simulated event: source "manual", value 1, stamped now.
// The kind is not checked here (the intake's validation does that). Fails only when no id can be
// made.
Result<Event> manual_test_event(const CoreContext& ctx, std::string_view kind, std::string_view user);

}  // namespace vornalith
