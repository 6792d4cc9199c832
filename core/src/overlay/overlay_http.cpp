/*
 * Builds the response values that routes return, keeping one entry for each header name set
 * through set_header.
 */
#include "overlay/overlay_http.hpp"

#include <algorithm>

namespace vornalith {

void OverlayResponse::set_header(std::string_view name, std::string_view value) {
    // Names are compared byte for byte, so callers pass them in lower case; a replaced header
    // moves to the end of the list.
    std::erase_if(headers, [&](const auto& header) { return header.first == name; });
    headers.emplace_back(std::string(name), std::string(value));
}

OverlayResponse empty_response(unsigned status) {
    OverlayResponse response;
    response.status = status;
    return response;
}

OverlayResponse text_response(unsigned status, std::string_view content_type, std::string body) {
    OverlayResponse response = empty_response(status);
    response.set_header("content-type", content_type);
    response.owned_body = std::move(body);
    return response;
}

}  // namespace vornalith
