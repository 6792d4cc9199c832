#pragma once
// The overlay server's requests and responses as its routes see them, apart from the HTTP
// library: the server turns each parsed request into an OverlayRequest and writes back whatever
// OverlayResponse the router made. Keeping Beast out of the routes keeps them quick to build and
// lets the tests call them directly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/semaphore.hpp"

namespace vornalith {

enum class HttpMethod { get, head, other };

struct OverlayRequest {
    HttpMethod method = HttpMethod::get;
    unsigned version = 11;  // 11 for HTTP/1.1, 10 for HTTP/1.0
    std::string_view target;
    // The first value of each header the server looks at; none when the header is absent.
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> connection;
    std::optional<std::string_view> upgrade;
    std::optional<std::string_view> websocket_key;
    std::optional<std::string_view> websocket_version;
};

// An admitted feed connection: its client slot and the path's overlay id and key, as presented.
struct FeedAdmission {
    Permit slot;
    std::string overlay_id;
    std::string key;
};

struct OverlayResponse {
    unsigned status = 200;
    // Header name and value, in the order they are sent; names in lower case.
    std::vector<std::pair<std::string, std::string>> headers;
    // Either text of the response's own or constant data of the program (never both).
    std::string owned_body;
    std::string_view static_body;
    // Set on an admitted upgrade: the server completes the switch with these headers and hands
    // the connection to the feed session.
    std::optional<FeedAdmission> admission;

    std::string_view body() const { return static_body.empty() ? std::string_view(owned_body) : static_body; }
    // Replaces every header of that name with one holding `value`.
    void set_header(std::string_view name, std::string_view value);
};

OverlayResponse empty_response(unsigned status);
OverlayResponse text_response(unsigned status, std::string_view content_type, std::string body);

}  // namespace vornalith
