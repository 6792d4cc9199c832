/*
 * Converts actions to and from JSON values and checks lists of them against the limits on their
 * fields. The conversions hand over to the generic templates in json, instantiated for the Action
 * type, while validate_actions visits the list in order, stops at the first failure and carries
 * one running delay total through the checks. Neither decoding function calls validate_actions
 * itself.
 */
#include "models/action.hpp"

#include <cmath>

#include "common/overloaded.hpp"
#include "json/checks.hpp"

namespace vornalith {

namespace {

constexpr std::size_t kMaxLogChars = 500;
constexpr std::int64_t kMaxCounterStep = 10000;

// The checks of one action; a passing delay adds its wait to `total_delay_ms`.
Status check_action(const Action& action, std::uint64_t& total_delay_ms) {
    return std::visit(
        Overloaded{
            [](const AlertAction& a) { return check_uuid(a.template_id); },
            [](const ObsSceneAction& a) { return check_name(a.scene); },
            [](const ObsSourceAction& a) -> Status {
                VORNALITH_TRY_STATUS(check_name(a.scene));
                if (a.item_id < 0) return fail("ID de fuente inválido");
                return {};
            },
            [](const SoundAction& a) -> Status {
                VORNALITH_TRY_STATUS(check_uuid(a.asset_id));
                // NaN makes both range comparisons false, so it takes the isfinite test to refuse
                // it. Exactly 0 and 1 pass.
                if (!std::isfinite(a.volume) || a.volume < 0.0 || a.volume > 1.0) return fail("Volumen inválido");
                return {};
            },
            [&](const DelayAction& a) -> Status {
                if (a.ms > kMaxDelayMs) return fail("Espera máxima 30 s");
                total_delay_ms += a.ms;  // each term is at most kMaxDelayMs: no overflow in any real list
                return {};
            },
            [](const LogAction& a) -> Status {
                if (count_chars(a.message) > kMaxLogChars) return fail("Mensaje muy largo");
                return {};
            },
            [](const CounterAction& a) -> Status {
                VORNALITH_TRY_STATUS(check_uuid(a.overlay_id));
                VORNALITH_TRY_STATUS(check_uuid(a.element_id));
                // Steps may go down as well as up: -10000 and 10000 both pass, 10001 fails.
                if (a.amount < -kMaxCounterStep || a.amount > kMaxCounterStep) return fail("Incremento excesivo");
                return {};
            },
        },
        action);
}

}  // namespace

Result<std::size_t> action_tag_id(std::string_view tag) { return json::union_tag_id<Action>(tag); }

Result<Action> action_from_value(const Json& value) { return json::decode_value<Action>(value); }

Result<std::vector<Action>> actions_from_value(const Json& value) {
    return json::decode_value<std::vector<Action>>(value);
}

Json actions_to_value(const Action& action) { return json::encode_value(action); }

Json actions_to_value(const std::vector<Action>& actions) { return json::encode_value(actions); }

Status validate_actions(const std::vector<Action>& actions) {
    // The sum starts afresh on each call, so the limit applies to one list, and an empty list
    // passes. With the limits the messages state, three waits of 25 s pass singly but their 75 s
    // total is refused, while two of 30 s are accepted.
    std::uint64_t total_delay_ms = 0;
    for (const auto& action : actions) VORNALITH_TRY_STATUS(check_action(action, total_delay_ms));
    // The total is judged only once every action passed its own checks.
    if (total_delay_ms > kMaxTotalDelayMs) return fail("Espera total máxima 60 s");
    return {};
}

}  // namespace vornalith
