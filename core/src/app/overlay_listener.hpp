#pragma once
// The overlay server's listener: bound on the loopback address at start-up, before the server task
// starts, so a taken port ends start-up with its message.
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <string>

#include "common/result.hpp"
#include "overlay/overlay_server.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

Result<boost::asio::ip::tcp::acceptor> bind_overlay_listener(Executor ex, const std::string& host, std::uint16_t port);

// Starts the overlay server task with the bound listener; it serves until `stop` is cancelled.
void start_overlay_server(Runtime& runtime, OverlayServerState state, boost::asio::ip::tcp::acceptor listener,
                          CancellationToken stop);

}  // namespace vornalith
