/*
 * Moves events to and from JSON and checks the limits an event must meet. Decoding settles only
 * keys and types, so a decoded event can still fail the validator, which reports the first rule
 * broken.
 */
#include "models/event.hpp"

#include <algorithm>

#include "json/checks.hpp"
#include "models/record_field_id.hpp"

namespace vornalith {

namespace {

constexpr std::size_t kMaxIdBytes = 200;
constexpr std::size_t kMaxUserChars = 160;
constexpr std::size_t kMaxMessageChars = 2000;

}  // namespace

bool is_event_kind(std::string_view kind) {
    return std::find(kEventKinds.begin(), kEventKinds.end(), kind) != kEventKinds.end();
}

Result<Event> event_from_json(std::string_view text) { return json::decode_text<Event>(text); }

Result<Event> event_from_value(const Json& value) { return json::decode_value<Event>(value); }

Json event_to_value(const Event& event) { return json::encode_value(event); }

std::string event_to_json(const Event& event) { return json::encode_text(event); }

Result<std::size_t> event_field_id(std::string_view key) { return record_field_id<Event>(key); }

// Puts no range on `value` or `at`, so code that uses a validated event must cope with negative
// numbers.
Status validate_event(const Event& event) {
    // The id limit is in bytes: it is the store's key.
    if (event.id.empty() || event.id.size() > kMaxIdBytes) return fail("Evento inválido");
    // Counted in characters, unlike the id: a user of exactly 160 passes, 161 fails.
    if (count_chars(event.user) > kMaxUserChars) return fail("Evento demasiado grande");
    if (count_chars(event.message) > kMaxMessageChars) return fail("Evento demasiado grande");
    if (!is_event_kind(event.kind)) return fail("Tipo de evento no soportado");
    return {};
}

}  // namespace vornalith
