/*
 * Supplies small documents that pass validation as they stand, with helpers that turn texts and
 * results into something a test can compare directly.
 */
#pragma once
// Valid documents of every kind, for tests that change one thing and look at what fails.
#include <string>
#include <string_view>

#include "json/reader.hpp"
#include "json/value.hpp"
#include "models/alert_template.hpp"
#include "models/event.hpp"
#include "models/overlay.hpp"
#include "models/rule.hpp"

namespace vornalith::testing {

inline constexpr const char* kUuid1 = "8d3c6a52-1f0e-4c2b-9a7d-3e5f6a7b8c9d";
// Differs from kUuid1, which the overlay carries, and serves as the default layer id. Layer ids
// must be distinct within an overlay.
inline constexpr const char* kUuid2 = "0f1e2d3c-4b5a-4968-8776-655443322110";
inline constexpr const char* kUuid3 = "11111111-2222-4333-8444-555555555555";

// Counts units, not bytes: 100 times a two-byte letter gives 200 bytes.
inline std::string repeat(std::string_view unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// A broken test input becomes a JSON string holding the parse error, so it shows up in the failing
// comparison.
inline Json parse(std::string_view text) {
    auto value = json::parse_json(text);
    return value ? *value : Json("unparsable test input: " + value.error());
}

inline Event valid_event() {
    return Event{"twitch:abc", "twitch", "chat", "Ana", "hola", 5, 1700000000000, false, false, "42", ""};
}

inline AlertTemplate valid_alert() {
    return AlertTemplate{kUuid1, "Seguidor", true, "follow", "¡Gracias {user}!", "#A393E8", 5000, 0, 5, 0.8,
                         std::nullopt, std::nullopt, 0};
}

inline Rule valid_rule() {
    return Rule{kUuid1, "Regla", true, "chat", 1, 0, {}, {LogAction{"hola"}}};
}

// Takes the id so that a test can add a second layer without making a duplicate.
inline Element valid_element(std::string id = kUuid2) {
    return Element{std::move(id), "text", 0, 0, 200, 50, "{user}", "#FFFFFF", "#000000", 32, 0, 0,
                   std::nullopt, "none", 0};
}

inline Overlay valid_overlay() { return Overlay{kUuid1, "Escena", 1920, 1080, {valid_element()}}; }

// The message of a failed result, or "ok".
template <class T>
std::string outcome(const Result<T>& result) {
    return result ? std::string("ok") : result.error();
}

}  // namespace vornalith::testing
