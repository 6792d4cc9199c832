#pragma once
// The guard in front of every route of the overlay server: the request must name the loopback
// interface with the server's own port in its Host header, and an Origin header, when sent, must be
// that same host over http. Refused requests get a bare 403 before any handler runs; every other
// response leaves with the four security headers.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "overlay/overlay_http.hpp"

namespace vornalith {

struct OverlayServerState;

inline constexpr std::string_view kOverlayContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'unsafe-inline'; img-src 'self'; media-src 'self'; "
    "connect-src 'self'; base-uri 'none'; frame-ancestors 'none'";

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kOverlaySecurityHeaders{{
    {"cache-control", "no-store"},
    {"referrer-policy", "no-referrer"},
    {"x-content-type-options", "nosniff"},
    {"content-security-policy", kOverlayContentSecurityPolicy},
}};

// A header value as the guard compares it: the value when every byte is a tab or visible ASCII
// (0x20 to 0x7E), otherwise (and when absent) the empty text.
std::string_view guard_header_text(std::optional<std::string_view> value);

// The Host and Origin rule alone.
bool overlay_request_allowed(const OverlayRequest& request, std::uint16_t port);

// Sets the four security headers, each replacing any value of that name.
void add_security_headers(OverlayResponse& response);

using OverlayHandler = std::function<OverlayResponse(const OverlayRequest&)>;

// The refusal (403, empty body, no headers at all) or `next`'s response with the security headers.
OverlayResponse overlay_request_guard(const OverlayServerState& state, const OverlayRequest& request,
                                      const OverlayHandler& next);

}  // namespace vornalith
