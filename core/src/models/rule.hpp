#pragma once
// An automation rule (the documents of the bucket "rules"): when an event of its kind arrives
// and all its conditions hold, its actions run in order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.hpp"
#include "json/decode.hpp"
#include "json/value.hpp"
#include "models/action.hpp"
#include "models/event.hpp"

namespace vornalith {

struct LiveCondition {  // the stream is live
    bool operator==(const LiveCondition&) const = default;
};
struct MinValueCondition {  // the event's value is at least `value`
    std::int64_t value = 0;
    bool operator==(const MinValueCondition&) const = default;
};
struct RewardCondition {  // the event's reward_id is exactly `id`
    std::string id;
    bool operator==(const RewardCondition&) const = default;
};
struct UserCondition {  // the event's user is `name`, ignoring ASCII letter case
    std::string name;
    bool operator==(const UserCondition&) const = default;
};

// Alternatives in the order of their tags: "live", "min_value", "reward", "user".
using Condition = std::variant<LiveCondition, MinValueCondition, RewardCondition, UserCondition>;

struct Rule {
    std::string id;
    std::string name;
    bool enabled = false;
    std::string kind;
    std::uint8_t priority = 0;  // higher first among the rules one event matches
    std::uint64_t cooldown_secs = 0;
    std::vector<Condition> conditions;  // all must hold; none always holds
    std::vector<Action> actions;        // run in list order

    bool operator==(const Rule&) const = default;
};

Result<Rule> rule_from_json(std::string_view text);
Result<Rule> rule_from_value(const Json& value);

// "id" 0 ... "actions" 7, or the unknown-field message listing the eight keys.
Result<std::size_t> rule_field_id(std::string_view key);

// The "conditions" value of a rule: a JSON array of conditions.
Result<std::vector<Condition>> condition_from_value(const Json& value);

Json rule_to_value(const Rule& rule);
// A JSON array of rule_to_value, in list order.
Json rules_to_value(const std::vector<Rule>& rules);

Status validate_rule(const Rule& rule);

// True when every condition holds for the event, tested in list order; `live` is the state
// the Live condition asks about.
bool conditions_match(const std::vector<Condition>& conditions, const Event& event, bool live);

}  // namespace vornalith

namespace vornalith::json {

template <>
struct Record<LiveCondition> {
    static constexpr std::string_view name = "Condition::Live";
    static auto fields() { return std::make_tuple(); }
};
template <>
struct Record<MinValueCondition> {
    static constexpr std::string_view name = "Condition::MinValue";
    static auto fields() { return std::make_tuple(required("value", &MinValueCondition::value)); }
};
template <>
struct Record<RewardCondition> {
    static constexpr std::string_view name = "Condition::Reward";
    static auto fields() { return std::make_tuple(required("id", &RewardCondition::id)); }
};
template <>
struct Record<UserCondition> {
    static constexpr std::string_view name = "Condition::User";
    static auto fields() { return std::make_tuple(required("name", &UserCondition::name)); }
};
template <>
struct Union<Condition> {
    static constexpr std::string_view name = "Condition";
    static constexpr std::array<std::string_view, 4> tags = {"live", "min_value", "reward", "user"};
};
template <>
struct Record<Rule> {
    static constexpr std::string_view name = "Rule";
    static auto fields() {
        return std::make_tuple(required("id", &Rule::id), required("name", &Rule::name), required("enabled", &Rule::enabled),
                               required("kind", &Rule::kind), required("priority", &Rule::priority),
                               required("cooldown_secs", &Rule::cooldown_secs), required("conditions", &Rule::conditions),
                               required("actions", &Rule::actions));
    }
};

}  // namespace vornalith::json
