#pragma once
// The record of one thing that happened on a stream (a chat message, a follow, a gift, the
// stream going on line...), as every event source hands it to the automation intake, the store
// keeps it and the bus carries it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/decode.hpp"
#include "json/value.hpp"

namespace vornalith {

struct Event {
    std::string id;       // the store keeps one row per id
    std::string source;   // "twitch", "youtube", "tiktok", "manual"; any text is accepted
    std::string kind;     // one of kEventKinds once validated
    std::string user;     // display name, may be empty
    std::string message;  // empty when there is none
    std::int64_t value = 0;
    std::int64_t at = 0;  // milliseconds since 1970
    bool simulated = false;
    bool historical = false;  // backlog: recorded and published without effects
    std::string actor_id;     // the platform's id of the person, empty when none
    std::string reward_id;    // channel-points reward of a redemption, empty when none

    bool operator==(const Event&) const = default;
};

// The closed list of event kinds; templates and rules name one of them in their `kind`.
inline constexpr std::array<std::string_view, 13> kEventKinds = {
    "gift",   "chat",       "poll",       "share",        "cheer",         "follow",        "custom",
    "minecraft", "redemption", "prediction", "subscription", "stream.online", "stream.offline"};

// Byte-for-byte membership in kEventKinds.
bool is_event_kind(std::string_view kind);

// Decoding from JSON text (a stored body; messages carry the position) and from a parsed value.
// Neither validates: callers run validate_event.
Result<Event> event_from_json(std::string_view text);
Result<Event> event_from_value(const Json& value);

// The eleven keys as a generic object (sorted when written).
Json event_to_value(const Event& event);
// Compact text with the eleven keys in declared order: the body the store keeps.
std::string event_to_json(const Event& event);

// "id" 0 ... "reward_id" 10, or the unknown-field message listing the eleven keys.
Result<std::size_t> event_field_id(std::string_view key);

// The gate for events: "Evento inválido", "Evento demasiado grande" or "Tipo de evento no soportado".
Status validate_event(const Event& event);

}  // namespace vornalith

namespace vornalith::json {

template <>
struct Record<Event> {
    static constexpr std::string_view name = "Event";
    static auto fields() {
        using E = Event;
        return std::make_tuple(required("id", &E::id), required("source", &E::source), required("kind", &E::kind),
                               required("user", &E::user), required("message", &E::message),
                               required("value", &E::value), required("at", &E::at),
                               required("simulated", &E::simulated), defaulted("historical", &E::historical, false),
                               defaulted("actor_id", &E::actor_id, std::string()),
                               defaulted("reward_id", &E::reward_id, std::string()));
    }
};

}  // namespace vornalith::json
