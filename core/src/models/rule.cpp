/*
 * Reads and writes automation rules as JSON, checks their limits, and tests a rule's conditions
 * against an event. Validation covers the rule's own fields and list sizes, then hands the actions
 * to their own validator. Matching is separate: it works on a bare condition list and does not
 * validate it.
 */
#include "models/rule.hpp"

#include <type_traits>

#include "json/checks.hpp"
#include "models/record_field_id.hpp"

namespace vornalith {

namespace {

constexpr std::uint8_t kMaxPriority = 10;
constexpr std::uint64_t kMaxCooldownSecs = 86400;
constexpr std::size_t kMaxConditions = 10;
constexpr std::size_t kMaxActions = 20;

// `live` comes from the caller because the event does not carry that state; the other conditions
// read only the event.
bool condition_holds(const Condition& condition, const Event& event, bool live) {
    return std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            // The branch is chosen at compile time for each alternative. The final else takes
            // whatever type is left, so a new condition that has a `name` would compile and be
            // compared with the user unless it gets its own branch.
            if constexpr (std::is_same_v<C, LiveCondition>) return live;
            else if constexpr (std::is_same_v<C, MinValueCondition>) return event.value >= c.value;
            else if constexpr (std::is_same_v<C, RewardCondition>) return event.reward_id == c.id;
            else return equals_ignoring_ascii_case(event.user, c.name);
        },
        condition);
}

}  // namespace

Result<Rule> rule_from_json(std::string_view text) { return json::decode_text<Rule>(text); }

Result<Rule> rule_from_value(const Json& value) { return json::decode_value<Rule>(value); }

Result<std::size_t> rule_field_id(std::string_view key) { return record_field_id<Rule>(key); }

Result<std::vector<Condition>> condition_from_value(const Json& value) {
    return json::decode_value<std::vector<Condition>>(value);
}

Json rule_to_value(const Rule& rule) { return json::encode_value(rule); }

Json rules_to_value(const std::vector<Rule>& rules) { return json::encode_value(rules); }

Status validate_rule(const Rule& rule) {
    VORNALITH_TRY_STATUS(check_uuid(rule.id));
    VORNALITH_TRY_STATUS(check_name(rule.name));
    if (!is_event_kind(rule.kind)) return fail("Evento inválido");
    // A rule needs 1 to 20 actions but may have no conditions at all.
    if (rule.priority > kMaxPriority || rule.cooldown_secs > kMaxCooldownSecs ||
        rule.conditions.size() > kMaxConditions || rule.actions.empty() || rule.actions.size() > kMaxActions)
        return fail("Regla fuera de límites");
    // Runs last, so the action list it receives is already known to be neither empty nor over the
    // limit.
    return validate_actions(rule.actions);
}

// Sees neither the rule's kind, its enabled flag nor its cooldown, so true means only that the
// conditions hold.
bool conditions_match(const std::vector<Condition>& conditions, const Event& event, bool live) {
    for (const auto& condition : conditions)
        if (!condition_holds(condition, event, live)) return false;
    return true;
}

}  // namespace vornalith
