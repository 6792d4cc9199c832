/*
 * Converts alert templates between JSON and the struct, and decides which ones are acceptable.
 * Reading, writing and key lookup all follow the field table in the header's Record, while the
 * limits live apart in the validator, so a decoded template can still be refused.
 */
#include "models/alert_template.hpp"

#include <cmath>

#include "models/event.hpp"
#include "models/record_field_id.hpp"

namespace vornalith {

namespace {

constexpr std::size_t kMaxTextChars = 500;

// Both ends count as valid: 0.0 and 1.0 pass, 1.01 and NaN do not.
bool is_valid_volume(double volume) { return std::isfinite(volume) && volume >= 0.0 && volume <= 1.0; }

}  // namespace

Result<AlertTemplate> alert_template_from_json(std::string_view text) {
    return json::decode_text<AlertTemplate>(text);
}

Result<AlertTemplate> alert_template_from_value(const Json& value) { return json::decode_value<AlertTemplate>(value); }

Result<std::size_t> alert_template_field_id(std::string_view key) { return record_field_id<AlertTemplate>(key); }

Json alert_template_to_value(const AlertTemplate& alert) { return json::encode_value(alert); }

Json alert_templates_to_value(const std::vector<AlertTemplate>& alerts) { return json::encode_value(alerts); }

Status validate_alert_template(const AlertTemplate& alert) {
    VORNALITH_TRY_STATUS(check_uuid(alert.id));
    VORNALITH_TRY_STATUS(check_name(alert.name));
    if (!is_event_kind(alert.kind)) return fail("Evento inválido");
    // Both duration ends are allowed: 500 passes, 499 fails. Cooldown and priority are unsigned,
    // so an upper bound is enough.
    if (alert.duration_ms < 500 || alert.duration_ms > 30000 || alert.cooldown_secs > 3600 || alert.priority > 10)
        return fail("Duración, prioridad o cooldown inválidos");
    if (count_chars(alert.text) > kMaxTextChars || !is_hex_color(alert.color) || !is_valid_volume(alert.volume))
        return fail("Diseño inválido");
    // Tested before it is dereferenced, so a template without a sound is accepted.
    if (alert.sound_id) VORNALITH_TRY_STATUS(check_uuid(*alert.sound_id));
    if (alert.image_id) VORNALITH_TRY_STATUS(check_uuid(*alert.image_id));
    return {};
}

}  // namespace vornalith
