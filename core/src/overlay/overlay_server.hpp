#pragma once
// The local overlay server: HTTP and WebSocket on 127.0.0.1 and the configured port, from which
// OBS browser sources load overlay pages, the renderer script, assets and the live feed.
//
// Request targets carry read keys: nothing here logs a target, a path or a key.
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "overlay/overlay_http.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/event_bus.hpp"
#include "runtime/runtime.hpp"
#include "runtime/semaphore.hpp"

namespace vornalith {

class Store;

inline constexpr std::size_t kOverlayClientSlotCount = 8;
// The largest message a page may send on its feed (it sends none).
inline constexpr std::size_t kFeedMessageLimit = 1024;

// What the guard, the handlers and the feed sessions share. Copies share the store, the bus and
// the slots; nothing in it changes after start-up.
struct OverlayServerState {
    std::shared_ptr<Store> store;
    EventBus events;
    Semaphore overlay_clients{kOverlayClientSlotCount};
    std::uint16_t port = 0;
};

// Limits of the HTTP side. Feed sessions, once switched, have no timeout of their own.
struct OverlayServerLimits {
    // Reading one request's header (and the wait for the next request on a kept-alive connection).
    std::chrono::milliseconds header_read_timeout{30'000};
    // Writing one response, and completing a WebSocket switch.
    std::chrono::milliseconds write_timeout{30'000};
    std::size_t header_limit = 8 * 1024;
    // HTTP connections open at once; one more is closed as soon as it is accepted. Connections
    // switched to a feed no longer count. The server itself sets no cap.
    std::size_t max_connections = std::numeric_limits<std::size_t>::max();
};

// The route table behind the guard, with the state attached.
class OverlayRouter {
public:
    explicit OverlayRouter(OverlayServerState state) : state_(std::move(state)) {}

    // The response to one request: the guard, then the route's handler or the 404 and 405
    // answers. An admitted upgrade comes back as a response carrying its admission.
    OverlayResponse handle(const OverlayRequest& request) const;

    const OverlayServerState& state() const { return state_; }

private:
    OverlayResponse route(const OverlayRequest& request) const;
    OverlayServerState state_;
};

OverlayRouter build_overlay_router(OverlayServerState state);

// One request's bytes as a connection reads them (the same parser limits, the router, the wire form
// of the answer), with no socket: the bytes of the answer, or none when the bytes hold no whole
// request (a connection would wait or close). An admitted upgrade answers with the status line of
// the switch only, and its slot is given back at once.
std::optional<std::string> overlay_reply_for_bytes(const OverlayRouter& router, std::string_view bytes,
                                                   const OverlayServerLimits& limits = {});

// Serves the bound listener until `stop` is cancelled; then stops accepting, lets every HTTP
// connection finish its exchange, waits until they have closed and ends. Feed sessions are not
// touched. Never throws; a failed accept affects only that connection.
Task<void> serve_overlays(boost::asio::ip::tcp::acceptor listener, OverlayRouter router, CancellationToken stop,
                          OverlayServerLimits limits = {});

}  // namespace vornalith
