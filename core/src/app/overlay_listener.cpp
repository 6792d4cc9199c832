#include "app/overlay_listener.hpp"

#include "app/core_runtime.hpp"

namespace vornalith {

Result<boost::asio::ip::tcp::acceptor> bind_overlay_listener(Executor ex, const std::string& host, std::uint16_t port) {
    namespace ip = boost::asio::ip;
    boost::system::error_code ec;
    auto address = ip::make_address(host, ec);
    if (ec) return fail(port_in_use_error(port));
    ip::tcp::acceptor acceptor(ex);
    ip::tcp::endpoint endpoint(address, port);
    // Whatever the system says (taken, refused), the user is told the port is busy.
    if (acceptor.open(endpoint.protocol(), ec); ec) return fail(port_in_use_error(port));
    // Lets a restarted app take its port back while old connections linger in TIME_WAIT; a port
    // with a live listener still refuses the bind.
    acceptor.set_option(ip::tcp::acceptor::reuse_address(true), ec);
    if (acceptor.bind(endpoint, ec); ec) return fail(port_in_use_error(port));
    if (acceptor.listen(boost::asio::socket_base::max_listen_connections, ec); ec) return fail(port_in_use_error(port));
    return acceptor;
}

void start_overlay_server(Runtime& runtime, OverlayServerState state, boost::asio::ip::tcp::acceptor listener,
                          CancellationToken stop) {
    spawn(runtime.executor(), "overlay server",
          serve_overlays(std::move(listener), build_overlay_router(std::move(state)), std::move(stop)));
}

}  // namespace vornalith
