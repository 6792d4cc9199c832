/*
 * Reads and writes overlays as JSON and checks that a canvas and its layers can be accepted. The
 * JSON side follows the Record tables in the header and applies no limits. Validation works from
 * the outside in: first the overlay's own fields, then each layer's id, then the layer's content
 * measured against the canvas. The first failure ends it, so one message comes back even when
 * several layers are wrong.
 */
#include "models/overlay.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "json/checks.hpp"
#include "models/record_field_id.hpp"

namespace vornalith {

namespace {

constexpr std::array<std::string_view, 7> kElementKinds = {"text",  "chat",    "image",   "timer",
                                                           "alert", "counter", "progress"};
constexpr std::array<std::string_view, 4> kAnimations = {"none", "fade", "slide", "pulse"};
constexpr std::size_t kMaxElements = 100;
constexpr double kMinElementSide = 20.0;
constexpr std::size_t kMaxElementTextChars = 2000;
constexpr std::uint32_t kMaxDurationSecs = 86400;

// N is deduced, so the tables of kinds and animations share this lookup despite their different
// lengths.
template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view text) {
    return std::find(names.begin(), names.end(), text) != names.end();
}

// Expects the canvas size to be checked already, since the layer's edges are compared with it. On
// a canvas 1920 wide, a layer of width 20 at x 1901 ends at 1921 and passes; at x 1902 it is
// refused.
Status check_element(const Element& e, const Overlay& canvas) {
    if (!is_one_of(kElementKinds, e.kind)) return fail("Tipo de capa no permitido");
    // Must come before the bounds test: that test looks for values out of range, and NaN compares
    // false each time, so it would get through. For `value` and `goal` this is the only check.
    for (double number : {e.x, e.y, e.width, e.height, e.value, e.goal})
        if (!std::isfinite(number)) return fail("Coordenadas inválidas");
    // A layer may reach one pixel beyond the canvas edge.
    if (e.x < 0.0 || e.y < 0.0 || e.width < kMinElementSide || e.height < kMinElementSide ||
        e.x + e.width > double(canvas.width) + 1.0 || e.y + e.height > double(canvas.height) + 1.0)
        return fail("Capa fuera del lienzo");
    if (count_chars(e.text) > kMaxElementTextChars || e.font_size < 8 || e.font_size > 200 ||
        e.duration_secs > kMaxDurationSecs)
        return fail("Contenido de capa fuera de límites");
    if (!is_hex_color(e.color) || !is_hex_color(e.background)) return fail("Color no válido");
    if (!is_one_of(kAnimations, e.animation)) return fail("Animación no válida");
    if (e.asset_id) VORNALITH_TRY_STATUS(check_uuid(*e.asset_id));
    return {};
}

}  // namespace

Result<Overlay> overlay_from_json(std::string_view text) { return json::decode_text<Overlay>(text); }

Result<Overlay> overlay_from_value(const Json& value) { return json::decode_value<Overlay>(value); }

Result<std::vector<Element>> element_from_value(const Json& value) {
    return json::decode_value<std::vector<Element>>(value);
}

Result<std::size_t> overlay_field_id(std::string_view key) { return record_field_id<Overlay>(key); }

Result<std::size_t> element_field_id(std::string_view key) { return record_field_id<Element>(key); }

Status validate_overlay(const Overlay& overlay) {
    VORNALITH_TRY_STATUS(check_uuid(overlay.id));
    VORNALITH_TRY_STATUS(check_name(overlay.name));
    // The layer limit is applied here, before the loop, so the set below holds at most 100 ids.
    if (overlay.width < 320 || overlay.width > 3840 || overlay.height < 180 || overlay.height > 2160 ||
        overlay.elements.size() > kMaxElements)
        return fail("Dimensiones o capas fuera de límites");
    // Holds views into the overlay's own id strings, not copies, so the elements must stay
    // unchanged while the set is in use.
    std::unordered_set<std::string_view> seen;
    seen.reserve(overlay.elements.size());
    for (const auto& element : overlay.elements) {
        VORNALITH_TRY_STATUS(check_uuid(element.id));
        // Exact text: two spellings of one UUID are two different layers.
        if (!seen.insert(element.id).second) return fail("Capa duplicada");
        VORNALITH_TRY_STATUS(check_element(element, overlay));
    }
    return {};
}

std::string overlay_to_json(const Overlay& overlay) { return json::encode_text(overlay); }

Json overlay_to_value(const Overlay& overlay) { return json::encode_value(overlay); }

Json overlays_to_value(const std::vector<Overlay>& overlays) { return json::encode_value(overlays); }

}  // namespace vornalith
