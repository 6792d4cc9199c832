#pragma once
// The overlay feed: the WebSocket that an overlay page keeps open to the server. The session sends
// the page its model, forwards the bus messages a page can show and resends the model when the
// overlay changes; nothing the page sends is read. Only the feed's translation unit instantiates
// the WebSocket code.
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <string>

#include "overlay/overlay_http.hpp"
#include "overlay/overlay_server.hpp"
#include "runtime/runtime.hpp"
#include "runtime/semaphore.hpp"

namespace vornalith {

using OverlayWebSocket = boost::beast::websocket::stream<boost::beast::tcp_stream>;
using OverlayUpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;

// Completes the switch that the router admitted (`switching` carries the admission and the
// headers of the 101 answer) and runs the session to its end. When the switch fails the slot is
// given back and nothing is published.
Task<void> accept_overlay_feed(OverlayServerState state, boost::beast::tcp_stream stream, OverlayUpgradeRequest request,
                               OverlayResponse switching, std::chrono::milliseconds handshake_timeout);

// One connected page, from its first model to the end of the connection. Publishes
// {"type":"overlay.client"} when it starts and, after giving the slot back, when it ends.
Task<void> run_overlay_session(OverlayServerState state, OverlayWebSocket& ws, std::string overlay_id, std::string key,
                               Permit slot);

}  // namespace vornalith
