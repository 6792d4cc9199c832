// The only translation unit that instantiates the feed's WebSocket code.
#include "overlay/overlay_feed.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "json/writer.hpp"
#include "models/overlay.hpp"
#include "overlay/read_key.hpp"
#include "runtime/event_bus.hpp"
#include "store/store.hpp"

namespace vornalith {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// Bus messages that reach every page unchanged.
bool forwarded_to_pages(std::string_view type) {
    return type == bus::kAlert || type == bus::kSound || type == bus::kEvent || type == bus::kChatReset;
}

std::string model_message(const Overlay& overlay) {
    return json::write(Json{{"type", "overlay"}, {"model", overlay_to_value(overlay)}});
}

Task<bool> send_text(OverlayWebSocket& ws, const std::string& text) {
    ws.text(true);
    auto [ec, written] = co_await ws.async_write(asio::buffer(text), as_result);
    (void)written;
    co_return !ec;
}

// Ends the connection at once: a pending read or write of the other half fails and returns.
void drop(OverlayWebSocket& ws) {
    beast::get_lowest_layer(ws).close();
}

bool names_overlay(const BusMessage& message, std::string_view overlay_id) {
    auto id = message.find("id");
    return id != message.end() && id->is_string() && id->get_ref<const std::string&>() == overlay_id;
}

// The receiving half. The WebSocket layer answers pings with pongs of the same payload and skips
// pongs while it reads; anything else from the page (a message, a close frame, a message above the
// limit, an error, the end of the connection) ends the session.
Task<void> read_from_page(OverlayWebSocket& ws) {
    beast::flat_buffer buffer;
    auto [ec, read] = co_await ws.async_read(buffer, as_result);
    (void)ec;
    (void)read;
    drop(ws);
}

// The sending half: every bus item is preceded by a fresh key check, so a rotated key or a deleted
// overlay ends the session at the next message of any kind.
Task<void> follow_bus(const OverlayServerState& state, OverlayWebSocket& ws, BusReceiver& rx,
                      const std::string& overlay_id, const std::string& key) {
    for (;;) {
        BusRead item = co_await rx.recv();
        if (!read_key_matches(*state.store, overlay_id, key)) break;
        if (item.is_closed()) break;
        // Lost messages are gone for good; the model is not resent on their account.
        if (!item.is_message()) continue;
        const BusMessage& message = item.message();
        const std::string_view type = bus::type_of(message);
        if (type == bus::kOverlayUpdated) {
            if (!message.is_object() || !names_overlay(message, overlay_id)) continue;
            auto overlay = state.store->get_overlay(overlay_id);
            if (!overlay) break;
            if (!co_await send_text(ws, model_message(*overlay))) break;
        } else if (forwarded_to_pages(type)) {
            if (!co_await send_text(ws, json::write(message))) break;
        }
    }
    drop(ws);
}

}  // namespace

Task<void> run_overlay_session(OverlayServerState state, OverlayWebSocket& ws, std::string overlay_id, std::string key,
                               Permit slot) {
    using namespace asio::experimental::awaitable_operators;
    BusReceiver rx = state.events.subscribe();
    state.events.publish(bus::overlay_client());
    // Without a loadable overlay the page keeps the model its HTML carried until the next update.
    if (auto overlay = state.store->get_overlay(overlay_id)) (void)co_await send_text(ws, model_message(*overlay));
    co_await (read_from_page(ws) || follow_bus(state, ws, rx, overlay_id, key));
    // The slot is free before the message goes out, so a reader counting slots sees it free.
    slot.release();
    state.events.publish(bus::overlay_client());
}

Task<void> accept_overlay_feed(OverlayServerState state, beast::tcp_stream stream, OverlayUpgradeRequest request,
                               OverlayResponse switching, std::chrono::milliseconds handshake_timeout) {
    FeedAdmission admission = std::move(*switching.admission);
    stream.expires_never();
    OverlayWebSocket ws(std::move(stream));
    ws.read_message_max(kFeedMessageLimit);
    // A switched feed has no idle limit and the server sends no keep-alive pings of its own.
    ws.set_option(websocket::stream_base::timeout{handshake_timeout, websocket::stream_base::none(), false});
    ws.set_option(websocket::stream_base::decorator(
        [headers = std::move(switching.headers)](websocket::response_type& response) {
            for (const auto& [name, value] : headers) response.set(name, value);
        }));
    // The router has checked the upgrade by its own rule, which takes any Connection value holding
    // "upgrade"; the WebSocket layer wants the token itself, so it is handed just that.
    request.set(beast::http::field::connection, "upgrade");
    auto [ec] = co_await ws.async_accept(request, as_result);
    if (ec) co_return;  // the admission goes out of scope here, and its slot with it
    co_await run_overlay_session(std::move(state), ws, std::move(admission.overlay_id), std::move(admission.key),
                                 std::move(admission.slot));
}

}  // namespace vornalith
