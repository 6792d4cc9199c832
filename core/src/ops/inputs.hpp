#pragma once
// The shared ways an operation of the page reads its input and ends (the dispatcher's handlers and
// the core modules that own an operation's body). Every handler reads its inputs through
// these, in the order its operation lists them; the first missing or malformed input ends the call
// before any effect.
#include <string_view>

#include "common/result.hpp"
#include "json/decode.hpp"
#include "json/value.hpp"
#include "runtime/event_bus.hpp"

namespace vornalith {

inline constexpr std::string_view kOperationNotAllowed = "Operación no permitida";

// The text under `key` when the input is an object holding a JSON string there (borrowed, not
// trimmed, possibly empty); otherwise "Falta el campo " followed by the key.
Result<std::string_view> input_text(const Json& input, std::string_view key);

// The value under `key`, or null when the input is not an object or lacks the key.
const Json& input_field(const Json& input, std::string_view key);

// True only when the key holds the JSON value true.
bool input_flag(const Json& input, std::string_view key);
// False only when the key holds the JSON value false (missing, null or any other value: true).
bool input_flag_unless_false(const Json& input, std::string_view key);

// A typed input: the value under `key` (null when missing) decoded strictly as T. The error is the
// decoder's own message.
template <class T>
Result<T> input_record(const Json& input, std::string_view key) {
    return json::decode_value<T>(input_field(input, key));
}

// The whole input decoded strictly as T.
template <class T>
Result<T> input_whole(const Json& input) {
    return json::decode_value<T>(input);
}

// {"ok":true}, the reply of an operation without a value of its own.
Json ok_reply();

// The common ending: {"type":"data.changed"} on the bus, then {"ok":true}. Called only after the
// operation's effects are complete, so a page that reloads on the message sees them.
Result<Json> common_ending(const EventBus& events);

}  // namespace vornalith
