/*
 * Turns a request into a response: the guard runs first, then the raw path is split and matched
 * against fixed shapes, the method is checked, and the parameters, where the route has them, are
 * decoded for its handler. The page, asset and feed handlers check the overlay's read key against
 * the store before they load anything or take a slot. An accepted feed request is not served here:
 * its 101 response carries a client slot with the id and key, and the switch is completed by
 * whoever receives that response.
 */
#include "overlay/overlay_routes.hpp"

#include "json/base64.hpp"
#include "json/checks.hpp"
#include "models/overlay.hpp"
#include "net/url.hpp"
#include "overlay/overlay_assets.hpp"
#include "overlay/overlay_guard.hpp"
#include "overlay/overlay_server.hpp"
#include "overlay/read_key.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

constexpr std::string_view kJavaScript = "text/javascript; charset=utf-8";
constexpr std::string_view kHtml = "text/html; charset=utf-8";

// Decodes each sequence to its code point so that the value can be checked along with the byte
// pattern. For C3 A9 the lead byte gives extra 1 and point 3, and the next byte makes it (3 << 6)
// | 0x29 = 0xE9, which is accepted.
bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t point = 0;
        if (c < 0x80) { ++i; continue; }
        // C0 and C1 are left out because they could only start overlong two-byte forms, which is
        // why the check after the loop has no case for extra == 1.
        if (c >= 0xC2 && c <= 0xDF) { extra = 1; point = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { extra = 2; point = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { extra = 3; point = c & 0x07; }
        else return false;
        // Must come before the loop, which reads up to text[i + extra]: a lone C3 has i + extra =
        // 1 with size 1 and is refused as cut short.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and points beyond U+10FFFF are not UTF-8.
        if ((extra == 2 && point < 0x800) || (extra == 3 && point < 0x10000) || point > 0x10FFFF ||
            (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// A header value that the server may send: no control byte but tab, no DEL.
bool is_header_value(std::string_view value) {
    for (char ch : value) {
        auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

bool contains_upgrade_token(std::string_view value) {
    std::string lowered(value);
    for (char& c : lowered) c = ascii_lower(c);
    // Looks for the word anywhere in the value, so a list such as "keep-alive, Upgrade" passes.
    return lowered.find("upgrade") != std::string::npos;
}


// The first failing condition of a WebSocket upgrade request, answered as the common WebSocket
// servers answer it.
std::optional<OverlayResponse> upgrade_refusal(const OverlayRequest& request) {
    auto refuse = [](unsigned status, std::string_view text) {
        return std::optional(text_response(status, kPlainText, std::string(text)));
    };
    if (request.method != HttpMethod::get) return refuse(405, "Request method must be `GET`");
    if (!request.connection || !contains_upgrade_token(*request.connection))
        return refuse(400, "Connection header did not include 'upgrade'");
    if (!request.upgrade || !equals_ignoring_ascii_case(*request.upgrade, "websocket"))
        return refuse(400, "`Upgrade` header did not include 'websocket'");
    if (!request.websocket_key) return refuse(400, "`Sec-WebSocket-Key` header missing");
    // An absent header is an empty optional, which never equals "13", so it is refused here too.
    if (request.websocket_version != std::optional<std::string_view>("13"))
        return refuse(400, "`Sec-WebSocket-Version` header did not include '13'");
    // Only an HTTP/1.1 connection can switch protocols.
    if (request.version != 11)
        return refuse(426, "WebSocket request couldn't be upgraded since no upgrade state was present");
    return std::nullopt;
}

}  // namespace

// Splits the raw target before any decoding, so a %2F stays inside its segment. "/o/a/k?x=1" gives
// "o", "a" and "k"; "/health/" gives "health" and an empty segment, which matches no route. The
// views point into the target's text and must not outlive it.
std::optional<std::vector<std::string_view>> path_segments(std::string_view target) {
    std::string_view path = target.substr(0, target.find('?'));
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::vector<std::string_view> segments;
    path.remove_prefix(1);
    for (;;) {
        auto slash = path.find('/');
        segments.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return segments;
}

std::optional<std::string> decode_path_parameter(std::string_view raw) {
    auto decoded = percent_decode_exact(raw);
    if (!decoded || !is_utf8(*decoded)) return std::nullopt;
    return decoded;
}

OverlayResponse handle_health() { return text_response(200, kPlainText, std::string(kHealthText)); }

OverlayResponse handle_renderer_js() {
    OverlayResponse response = empty_response(200);
    response.set_header("content-type", kJavaScript);
    response.static_body = renderer_script();
    return response;
}

OverlayResponse handle_overlay_page(const OverlayServerState& state, std::string_view overlay, std::string_view key) {
    if (!read_key_matches(*state.store, overlay, key)) return empty_response(404);
    auto loaded = state.store->get_overlay(overlay);
    if (!loaded) return empty_response(404);
    // The Base64 alphabet has no quotes or angle brackets, so text inside the overlay can't be
    // read as markup in the page.
    return text_response(200, kHtml, overlay_page(base64_encode(overlay_to_json(*loaded))));
}

OverlayResponse handle_overlay_asset(const OverlayServerState& state, std::string_view overlay, std::string_view key,
                                     std::string_view asset) {
    if (!read_key_matches(*state.store, overlay, key)) return empty_response(404);
    // Assets are one library without owners: any of them is served under any valid key.
    auto stored = state.store->get_asset(asset);
    if (!stored) return empty_response(404);
    // The stored type becomes a header value, where a line break would end the header early; such
    // a record answers 500 instead.
    if (!is_header_value(stored->mime)) return empty_response(500);
    return text_response(200, stored->mime, std::string(stored->body.begin(), stored->body.end()));
}

OverlayResponse handle_overlay_ws(const OverlayServerState& state, const OverlayRequest& request,
                                  std::string_view overlay, std::string_view key) {
    // The upgrade checks come first, so a plain GET without the upgrade headers gets 400 whatever
    // its key.
    if (auto refusal = upgrade_refusal(request)) return std::move(*refusal);
    if (!read_key_matches(*state.store, overlay, key)) return empty_response(404);
    // Taken last, so a refused request never uses up a slot. From here the permit travels in the
    // response, and the id and key are copied because the views refer to strings local to route.
    auto slot = state.overlay_clients.try_acquire();
    if (!slot) return empty_response(429);
    OverlayResponse response = empty_response(101);
    response.admission = FeedAdmission{std::move(*slot), std::string(overlay), std::string(key)};
    return response;
}

OverlayRouter build_overlay_router(OverlayServerState state) { return OverlayRouter(std::move(state)); }

OverlayResponse OverlayRouter::handle(const OverlayRequest& request) const {
    return overlay_request_guard(state_, request, [this](const OverlayRequest& r) { return route(r); });
}

OverlayResponse OverlayRouter::route(const OverlayRequest& request) const {
    auto segments = path_segments(request.target);
    if (!segments) return empty_response(404);
    const auto& s = *segments;
    enum class Route { none, health, renderer, page, ws, asset } matched = Route::none;
    // An empty segment is no parameter: "/o//k" splits into three segments and still answers 404.
    auto is_parameter = [](std::string_view segment) { return !segment.empty(); };
    if (s.size() == 1 && s[0] == "health") matched = Route::health;
    else if (s.size() == 1 && s[0] == "renderer.js") matched = Route::renderer;
    else if (s.size() >= 3 && s[0] == "o" && is_parameter(s[1]) && is_parameter(s[2])) {
        if (s.size() == 3) matched = Route::page;
        else if (s.size() == 4 && s[3] == "ws") matched = Route::ws;
        else if (s.size() == 5 && s[3] == "assets" && is_parameter(s[4])) matched = Route::asset;
    }
    if (matched == Route::none) return empty_response(404);
    // Every route serves GET and HEAD; on the feed route HEAD reaches the upgrade checks.
    if (request.method == HttpMethod::other) {
        OverlayResponse refused = empty_response(405);
        refused.set_header("allow", "GET, HEAD");
        return refused;
    }
    if (matched == Route::health) return handle_health();
    if (matched == Route::renderer) return handle_renderer_js();

    auto overlay = decode_path_parameter(s[1]);
    auto key = decode_path_parameter(s[2]);
    // Routes without an asset get an engaged empty string, so the check below fails only on a
    // parameter that was really decoded.
    std::optional<std::string> asset = matched == Route::asset ? decode_path_parameter(s[4]) : std::string();
    if (!overlay || !key || !asset) return empty_response(400);
    if (matched == Route::page) return handle_overlay_page(state_, *overlay, *key);
    if (matched == Route::asset) return handle_overlay_asset(state_, *overlay, *key, *asset);
    return handle_overlay_ws(state_, request, *overlay, *key);
}

}  // namespace vornalith
