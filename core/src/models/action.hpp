#pragma once
// One step of an automation rule, a tagged union on the key "type". What each step does when a
// rule runs belongs to the automation engine; here are its form and its checks.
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

namespace vornalith {

struct AlertAction {  // fires the alert template `template_id`
    std::string template_id;
    bool operator==(const AlertAction&) const = default;
};
struct ObsSceneAction {  // switches OBS's program scene
    std::string scene;
    bool operator==(const ObsSceneAction&) const = default;
};
struct ObsSourceAction {  // shows or hides one scene item
    std::string scene;
    std::int64_t item_id = 0;
    bool enabled = false;
    bool operator==(const ObsSourceAction&) const = default;
};
struct SoundAction {  // plays a stored audio asset on the overlays
    std::string asset_id;
    double volume = 0.0;
    bool operator==(const SoundAction&) const = default;
};
struct DelayAction {  // waits before the next action
    std::uint64_t ms = 0;
    bool operator==(const DelayAction&) const = default;
};
struct LogAction {  // writes to the execution log
    std::string message;
    bool operator==(const LogAction&) const = default;
};
struct CounterAction {  // adds `amount` to a counter or progress layer
    std::string overlay_id;
    std::string element_id;
    std::int64_t amount = 0;
    bool operator==(const CounterAction&) const = default;
};

// Alternatives in the order of their tags: "alert", "obs_scene", "obs_source", "sound",
// "delay", "log", "counter". A new action is its struct, its alternative here, its Record and its
// tag below; the build then fails until its checks (action.cpp) and its step, capability and wait
// (automation/actions.cpp) are written.
using Action = std::variant<AlertAction, ObsSceneAction, ObsSourceAction, SoundAction, DelayAction, LogAction,
                            CounterAction>;

inline constexpr std::uint64_t kMaxDelayMs = 30000;       // one delay action
inline constexpr std::uint64_t kMaxTotalDelayMs = 60000;  // all delays of one rule

// The variant number of a "type" text, or the unknown-variant message listing the seven tags.
Result<std::size_t> action_tag_id(std::string_view tag);

// One action from a parsed value (keys in byte order, no positions).
Result<Action> action_from_value(const Json& value);
// The "actions" value of a rule: a JSON array of actions.
Result<std::vector<Action>> actions_from_value(const Json& value);

// One action as a generic object holding "type" and its fields; a list as an array of them.
Json actions_to_value(const Action& action);
Json actions_to_value(const std::vector<Action>& actions);

// The per-action checks of a rule, in list order, then the total of the delays.
Status validate_actions(const std::vector<Action>& actions);

}  // namespace vornalith

namespace vornalith::json {

template <>
struct Record<AlertAction> {
    static constexpr std::string_view name = "Action::Alert";
    static auto fields() { return std::make_tuple(required("template_id", &AlertAction::template_id)); }
};
template <>
struct Record<ObsSceneAction> {
    static constexpr std::string_view name = "Action::ObsScene";
    static auto fields() { return std::make_tuple(required("scene", &ObsSceneAction::scene)); }
};
template <>
struct Record<ObsSourceAction> {
    static constexpr std::string_view name = "Action::ObsSource";
    static auto fields() {
        return std::make_tuple(required("scene", &ObsSourceAction::scene), required("item_id", &ObsSourceAction::item_id),
                               required("enabled", &ObsSourceAction::enabled));
    }
};
template <>
struct Record<SoundAction> {
    static constexpr std::string_view name = "Action::Sound";
    static auto fields() {
        return std::make_tuple(required("asset_id", &SoundAction::asset_id), required("volume", &SoundAction::volume));
    }
};
template <>
struct Record<DelayAction> {
    static constexpr std::string_view name = "Action::Delay";
    static auto fields() { return std::make_tuple(required("ms", &DelayAction::ms)); }
};
template <>
struct Record<LogAction> {
    static constexpr std::string_view name = "Action::Log";
    static auto fields() { return std::make_tuple(required("message", &LogAction::message)); }
};
template <>
struct Record<CounterAction> {
    static constexpr std::string_view name = "Action::Counter";
    static auto fields() {
        return std::make_tuple(required("overlay_id", &CounterAction::overlay_id),
                               required("element_id", &CounterAction::element_id),
                               required("amount", &CounterAction::amount));
    }
};
template <>
struct Union<Action> {
    static constexpr std::string_view name = "Action";
    static constexpr std::array<std::string_view, 7> tags = {"alert", "obs_scene", "obs_source", "sound",
                                                             "delay", "log",       "counter"};
};

}  // namespace vornalith::json
