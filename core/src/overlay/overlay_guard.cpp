/*
 * Checks the Host and Origin of a request before passing it to the next handler, then sets the
 * security headers on whatever that handler returns.
 */
#include "overlay/overlay_guard.hpp"

#include <string>

#include "overlay/overlay_server.hpp"

namespace vornalith {

std::string_view guard_header_text(std::optional<std::string_view> value) {
    if (!value) return {};
    for (char ch : *value) {
        auto c = static_cast<unsigned char>(ch);
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return {};
    }
    return *value;
}

bool overlay_request_allowed(const OverlayRequest& request, std::uint16_t port) {
    const std::string_view host = guard_header_text(request.host);
    const std::string port_text = std::to_string(port);
    if (host != "127.0.0.1:" + port_text && host != "localhost:" + port_text) return false;
    // Pages may call the server only from the very host form they were loaded from.
    if (request.origin && guard_header_text(request.origin) != "http://" + std::string(host)) return false;
    return true;
}

void add_security_headers(OverlayResponse& response) {
    for (const auto& [name, value] : kOverlaySecurityHeaders) response.set_header(name, value);
}

OverlayResponse overlay_request_guard(const OverlayServerState& state, const OverlayRequest& request,
                                      const OverlayHandler& next) {
    if (!overlay_request_allowed(request, state.port)) return empty_response(403);
    OverlayResponse response = next(request);
    // Runs after the handler so that these values win over headers of the same name the handler
    // has set.
    add_security_headers(response);
    return response;
}

}  // namespace vornalith
