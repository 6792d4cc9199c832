/*
 * Turns one line of the connector's output into a ConnectorLine or a failure.
 * decode_connector_line parses the line, chooses a branch by its "type" and passes events to
 * handle_connector_message and statuses to status_line. A missing or bad required member fails the
 * line, while an optional one of the wrong type counts as absent. No state is kept between calls.
 */
#include "tiktok/connector_lines.hpp"

#include "json/reader.hpp"
#include "json/utf8_cut.hpp"

namespace vornalith {

namespace {

// The pointer leads into `object`, so it is good only while that object lives unchanged; null
// stands for a missing member or one that is no string.
const std::string* text_member(const Json& object, std::string_view key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

Result<ConnectorLine> status_line(const Json& message) {
    const std::string* state = text_member(message, "state");
    if (!state || (*state != "connecting" && *state != "connected")) return fail("Estado del conector no válido");
    ConnectorStatusLine status{*state, std::nullopt, std::nullopt};
    // An integer id such as 7312 is kept as the text "7312"; a fraction, a null or another type
    // leaves room_id unset.
    if (auto it = message.find("room_id"); it != message.end()) {
        if (it->is_string()) status.room_id = std::string(cut_utf8(it->get_ref<const std::string&>(), {.bytes = 64}));
        else if (it->is_number_integer()) status.room_id = it->dump();
    }
    if (const std::string* note = text_member(message, "diagnostic"))
        status.diagnostic = std::string(cut_utf8(*note, {.bytes = 500}));
    return ConnectorLine{std::move(status)};
}

}  // namespace

Result<Event> handle_connector_message(const Json& message) {
    auto it = message.is_object() ? message.find("event") : message.end();
    if (!message.is_object() || it == message.end()) return fail("Mensaje del conector sin evento");
    VORNALITH_TRY(Event event, event_from_value(*it));
    if (event.source != "tiktok") return fail("El conector envió un evento de otro origen");
    return event;
}

Result<ConnectorLine> decode_connector_line(std::string_view line) {
    // The splitter cuts at "\n" alone, so a line ended by "\r\n" still carries its "\r" here.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) return ConnectorLine{ConnectorBlankLine{}};
    VORNALITH_TRY(Json message, json::parse_json(line));
    const std::string* type = message.is_object() ? text_member(message, "type") : nullptr;
    if (!type) return fail("Mensaje del conector sin tipo");
    if (*type == "event") {
        VORNALITH_TRY(Event event, handle_connector_message(message));
        return ConnectorLine{ConnectorEventLine{std::move(event)}};
    }
    if (*type == "status") return status_line(message);
    if (*type == "error") {
        const std::string* text = text_member(message, "message");
        if (!text) return fail("Error del conector sin mensaje");
        auto final_member = message.find("final");
        // Only a boolean true is final: "final": 1 or "final": "true" still lets the supervisor
        // start the connector again.
        const bool is_final = final_member != message.end() && final_member->is_boolean() && final_member->get<bool>();
        return ConnectorLine{ConnectorErrorLine{"TikTok: " + std::string(cut_utf8(*text, {.bytes = 300})), is_final}};
    }
    return fail("Tipo de mensaje del conector desconocido");
}

}  // namespace vornalith
