#pragma once
// The five handlers of the overlay server and the path rules of its route table.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "overlay/overlay_http.hpp"

namespace vornalith {

struct OverlayServerState;

inline constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
inline constexpr std::string_view kHealthText = "vornalith overlay renderer";

// The path of a target (the query cut off) split into its segments; none when it does not start
// with "/". "/" gives one empty segment.
std::optional<std::vector<std::string_view>> path_segments(std::string_view target);

// A percent-decoded path parameter; none when an escape is malformed or the result is not UTF-8.
std::optional<std::string> decode_path_parameter(std::string_view raw);

OverlayResponse handle_health();
OverlayResponse handle_renderer_js();
OverlayResponse handle_overlay_page(const OverlayServerState& state, std::string_view overlay, std::string_view key);
OverlayResponse handle_overlay_asset(const OverlayServerState& state, std::string_view overlay, std::string_view key,
                                     std::string_view asset);
// Checks the upgrade request, then the key, then takes a slot; an admitted request answers with
// its admission, which the server completes with the 101 answer.
OverlayResponse handle_overlay_ws(const OverlayServerState& state, const OverlayRequest& request,
                                  std::string_view overlay, std::string_view key);

}  // namespace vornalith
