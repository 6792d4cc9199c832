#pragma once
// An overlay: one browser-source page, a canvas of fixed pixel size with an ordered list of
// layers (the documents of the bucket "overlays").
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "json/decode.hpp"
#include "json/value.hpp"

namespace vornalith {

// One layer. Every layer carries all fields whatever its kind; only asset_id may be absent.
struct Element {
    std::string id;    // unique within its overlay (exact text)
    std::string kind;  // "text", "chat", "image", "timer", "alert", "counter", "progress"
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    std::string text;  // may hold "{user}", "{value}", "{message}"
    std::string color;
    std::string background;
    std::uint32_t font_size = 0;
    double value = 0.0;  // shown by counter and progress layers
    double goal = 0.0;   // target of a progress layer, line count of a chat layer
    std::optional<std::string> asset_id;
    std::string animation;  // "none", "fade", "slide", "pulse"
    std::uint32_t duration_secs = 0;  // length of a timer

    bool operator==(const Element&) const = default;
};

struct Overlay {
    std::string id;
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Element> elements;  // drawing order: a later layer covers an earlier one

    bool operator==(const Overlay&) const = default;
};

// Readers; neither validates (every writer runs validate_overlay before it stores).
Result<Overlay> overlay_from_json(std::string_view text);
Result<Overlay> overlay_from_value(const Json& value);
// The "elements" value of an overlay: a JSON array of layers.
Result<std::vector<Element>> element_from_value(const Json& value);

// "id" 0 ... "elements" 4 / "id" 0 ... "duration_secs" 14, or the unknown-field message.
Result<std::size_t> overlay_field_id(std::string_view key);
Result<std::size_t> element_field_id(std::string_view key);

Status validate_overlay(const Overlay& overlay);

// Compact text in declared order (the page's embedded model, the body written back).
std::string overlay_to_json(const Overlay& overlay);
// A generic object (sorted when written); a list as an array of them.
Json overlay_to_value(const Overlay& overlay);
Json overlays_to_value(const std::vector<Overlay>& overlays);

}  // namespace vornalith

namespace vornalith::json {

template <>
struct Record<Element> {
    static constexpr std::string_view name = "Element";
    // A layer list reserves room for at most this many layers ahead, whatever its length.
    static constexpr std::size_t reserve_limit = 4681;
    static auto fields() {
        using E = Element;
        return std::make_tuple(required("id", &E::id), required("kind", &E::kind), required("x", &E::x),
                               required("y", &E::y), required("width", &E::width), required("height", &E::height),
                               required("text", &E::text), required("color", &E::color),
                               required("background", &E::background), required("font_size", &E::font_size),
                               required("value", &E::value), required("goal", &E::goal),
                               optional("asset_id", &E::asset_id), required("animation", &E::animation),
                               required("duration_secs", &E::duration_secs));
    }
};
template <>
struct Record<Overlay> {
    static constexpr std::string_view name = "Overlay";
    static auto fields() {
        return std::make_tuple(required("id", &Overlay::id), required("name", &Overlay::name),
                               required("width", &Overlay::width), required("height", &Overlay::height),
                               required("elements", &Overlay::elements));
    }
};

}  // namespace vornalith::json
