#pragma once
// An alert template: which events fire an on-screen alert, and how it looks and sounds.
// The documents of the bucket "alerts".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "json/checks.hpp"  // is_hex_color
#include "json/decode.hpp"
#include "json/value.hpp"

namespace vornalith {

struct AlertTemplate {
    std::string id;
    std::string name;
    bool enabled = false;
    std::string kind;  // the event kind that fires it
    std::string text;  // may hold "{user}", "{value}", "{message}"
    std::string color;
    std::uint64_t duration_ms = 0;
    std::uint64_t cooldown_secs = 0;
    std::uint8_t priority = 0;
    double volume = 0.0;
    std::optional<std::string> sound_id;  // none and "" differ: "" is present (and invalid)
    std::optional<std::string> image_id;
    std::int64_t min_value = 0;  // fires for events whose value is at least this

    bool operator==(const AlertTemplate&) const = default;
};

// Decoding does not validate; every path that stores or plays a template runs the validator.
Result<AlertTemplate> alert_template_from_json(std::string_view text);
Result<AlertTemplate> alert_template_from_value(const Json& value);

// "id" 0 ... "min_value" 12, or the unknown-field message listing the thirteen keys.
Result<std::size_t> alert_template_field_id(std::string_view key);

// All thirteen keys as a generic object: none for `sound_id` or `image_id`, and a `volume` that
// is not finite, are written as null.
Json alert_template_to_value(const AlertTemplate& alert);
// A JSON array of alert_template_to_value, in list order.
Json alert_templates_to_value(const std::vector<AlertTemplate>& alerts);

Status validate_alert_template(const AlertTemplate& alert);

}  // namespace vornalith

namespace vornalith::json {

template <>
struct Record<AlertTemplate> {
    static constexpr std::string_view name = "AlertTemplate";
    static auto fields() {
        using A = AlertTemplate;
        return std::make_tuple(required("id", &A::id), required("name", &A::name), required("enabled", &A::enabled),
                               required("kind", &A::kind), required("text", &A::text), required("color", &A::color),
                               required("duration_ms", &A::duration_ms), required("cooldown_secs", &A::cooldown_secs),
                               required("priority", &A::priority), required("volume", &A::volume),
                               optional("sound_id", &A::sound_id), optional("image_id", &A::image_id),
                               required("min_value", &A::min_value));
    }
};

}  // namespace vornalith::json
