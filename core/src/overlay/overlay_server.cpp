// The HTTP side of the overlay server: the accept loop and one coroutine per connection, each on a
// strand of its own, with timeouts on the stream. Errors end only their connection; nothing here
// logs a request target.
#include "overlay/overlay_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <map>
#include <mutex>
#include <sstream>

#include "overlay/overlay_feed.hpp"
#include "runtime/notifier.hpp"

namespace vornalith {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

std::optional<std::string_view> first_header(const OverlayUpgradeRequest& request, http::field field) {
    auto it = request.find(field);
    if (it == request.end()) return std::nullopt;
    return std::string_view(it->value().data(), it->value().size());
}

OverlayRequest view_of(const OverlayUpgradeRequest& request) {
    OverlayRequest view;
    view.method = request.method() == http::verb::get    ? HttpMethod::get
                  : request.method() == http::verb::head ? HttpMethod::head
                                                         : HttpMethod::other;
    view.version = request.version();
    view.target = std::string_view(request.target().data(), request.target().size());
    view.host = first_header(request, http::field::host);
    view.origin = first_header(request, http::field::origin);
    view.connection = first_header(request, http::field::connection);
    view.upgrade = first_header(request, http::field::upgrade);
    view.websocket_key = first_header(request, http::field::sec_websocket_key);
    view.websocket_version = first_header(request, http::field::sec_websocket_version);
    return view;
}

// The wire form of a response. A HEAD answer keeps the GET answer's headers and length, without
// its body.
http::response<http::string_body> wire_response(const OverlayResponse& response, const OverlayUpgradeRequest& request) {
    http::response<http::string_body> wire;
    wire.version(request.version());
    wire.result(response.status);
    for (const auto& [name, value] : response.headers) wire.insert(name, value);
    wire.keep_alive(request.keep_alive());
    if (request.method() == http::verb::head) {
        wire.content_length(response.body().size());
    } else {
        wire.body().assign(response.body());
        wire.prepare_payload();
    }
    return wire;
}

void limit_request_parser(http::request_parser<http::buffer_body>& parser, const OverlayServerLimits& limits) {
    parser.header_limit(std::uint32_t(limits.header_limit));
    // No route reads a body: whatever a request carries is read and dropped, whatever its size.
    parser.body_limit(boost::none);
}

// The open HTTP connections, so that a stop can ask each to finish and wait until all have closed.
class Connections {
public:
    struct Entry {
        std::function<void()> stop;  // asks the connection to close after its exchange
    };

    // A number for the new connection, or none when the cap is reached or the server stops.
    std::optional<std::uint64_t> add(std::size_t cap) {
        std::lock_guard lock(mutex_);
        if (stopping_ || open_.size() >= cap) return std::nullopt;
        open_.emplace(++last_, Entry{});
        return last_;
    }
    void set_stop(std::uint64_t id, std::function<void()> stop) {
        std::unique_lock lock(mutex_);
        auto it = open_.find(id);
        if (it == open_.end()) return;
        if (!stopping_) {
            it->second.stop = std::move(stop);
            return;
        }
        lock.unlock();
        stop();
    }
    void remove(std::uint64_t id) {
        {
            std::lock_guard lock(mutex_);
            open_.erase(id);
        }
        closed_.notify();
    }
    void stop_all() {
        std::vector<std::function<void()>> stops;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (auto& [id, entry] : open_)
                if (entry.stop) stops.push_back(entry.stop);
        }
        for (auto& stop : stops) stop();
    }
    // Completes once no connection is open.
    Task<void> all_closed() const {
        for (;;) {
            std::uint64_t seen = 0;
            {
                std::lock_guard lock(mutex_);
                if (open_.empty()) co_return;
                seen = closed_.version();
            }
            co_await closed_.wait_change(seen);
        }
    }

private:
    mutable std::mutex mutex_;
    mutable detail::Notifier closed_;  // bumped whenever a connection leaves the set
    std::map<std::uint64_t, Entry> open_;
    std::uint64_t last_ = 0;
    bool stopping_ = false;
};

// What one connection's coroutine shares with the stop request that may come from another thread;
// both touch it on the connection's strand only.
struct ConnectionState {
    bool idle = true;       // waiting for the next request
    bool stopping = false;  // close once the exchange in progress is answered
    bool closed = false;    // the coroutine is done with the stream
};

// Leaves the set of open connections however the connection's coroutine ends, so a stop never
// waits for a connection that is gone.
class ConnectionRegistration {
public:
    ConnectionRegistration(std::shared_ptr<Connections> connections, std::uint64_t id,
                           std::shared_ptr<ConnectionState> state)
        : connections_(std::move(connections)), id_(id), state_(std::move(state)) {}
    ConnectionRegistration(const ConnectionRegistration&) = delete;
    ConnectionRegistration& operator=(const ConnectionRegistration&) = delete;
    ~ConnectionRegistration() { release(); }
    void release() {
        state_->closed = true;
        connections_->remove(id_);
    }

private:
    std::shared_ptr<Connections> connections_;
    std::uint64_t id_;
    std::shared_ptr<ConnectionState> state_;
};

Task<void> serve_connection(tcp::socket socket, std::shared_ptr<const OverlayRouter> router,
                            std::shared_ptr<Connections> connections, std::uint64_t id, OverlayServerLimits limits) {
    auto strand = socket.get_executor();
    beast::tcp_stream stream(std::move(socket));
    auto state = std::make_shared<ConnectionState>();
    ConnectionRegistration registration(connections, id, state);
    // The stop may come from any thread; the connection's state and stream are touched on its strand.
    // A connection waiting for its next request is closed, not only cancelled: a cancel that came
    // between two reads of a header would miss the second, and the stop would wait for its timeout.
    connections->set_stop(id, [strand, state, raw = &stream] {
        asio::post(strand, [state, raw] {
            if (state->closed) return;
            state->stopping = true;
            if (state->idle) raw->close();
        });
    });
    beast::flat_buffer buffer;
    std::array<char, 8192> discarded{};
    for (;;) {
        state->idle = true;
        if (state->stopping) break;
        http::request_parser<http::buffer_body> parser;
        limit_request_parser(parser, limits);
        stream.expires_after(limits.header_read_timeout);
        auto [read_error, read] = co_await http::async_read_header(stream, buffer, parser, as_result);
        (void)read;
        if (read_error) break;
        bool body_read = true;
        while (!parser.is_done()) {
            parser.get().body().data = discarded.data();
            parser.get().body().size = discarded.size();
            auto [body_error, body_bytes] = co_await http::async_read(stream, buffer, parser, as_result);
            (void)body_bytes;
            if (body_error && body_error != http::error::need_buffer) {
                body_read = false;
                break;
            }
        }
        if (!body_read) break;
        state->idle = false;
        auto parsed = parser.release();
        OverlayUpgradeRequest request(std::move(parsed.base()));
        OverlayResponse response = router->handle(view_of(request));
        if (response.admission) {
            // From here on the connection belongs to its feed session, not to the HTTP server.
            registration.release();
            spawn(strand, "overlay feed",
                  accept_overlay_feed(router->state(), std::move(stream), std::move(request), std::move(response),
                                      limits.write_timeout));
            co_return;
        }
        auto wire = wire_response(response, request);
        stream.expires_after(limits.write_timeout);
        auto [write_error, written] = co_await http::async_write(stream, wire, as_result);
        (void)written;
        if (write_error || !wire.keep_alive()) break;
    }
    state->closed = true;
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream.close();
}

Task<void> accept_loop(tcp::acceptor& listener, std::shared_ptr<const OverlayRouter> router,
                       std::shared_ptr<Connections> connections, OverlayServerLimits limits) {
    auto io = listener.get_executor();
    for (;;) {
        auto [ec, socket] = co_await listener.async_accept(asio::make_strand(io), as_result);
        if (ec) {
            if (!listener.is_open()) co_return;
            // A failed accept (the peer gone, descriptors exhausted) affects that connection only;
            // a short pause keeps a persistent failure from spinning.
            asio::steady_timer pause(co_await asio::this_coro::executor, std::chrono::milliseconds(50));
            co_await pause.async_wait(as_result);
            continue;
        }
        auto id = connections->add(limits.max_connections);
        if (!id) {
            beast::error_code ignored;
            socket.close(ignored);
            continue;
        }
        auto strand = socket.get_executor();
        spawn(strand, "overlay connection", serve_connection(std::move(socket), router, connections, *id, limits));
    }
}

}  // namespace

Task<void> serve_overlays(tcp::acceptor listener, OverlayRouter router, CancellationToken stop,
                          OverlayServerLimits limits) {
    auto shared_router = std::make_shared<const OverlayRouter>(std::move(router));
    auto connections = std::make_shared<Connections>();
    // The acceptor is used on one strand only: its accepts and the close that ends them. The close
    // may run after this coroutine is gone, so it holds the acceptor too.
    auto acceptor = std::make_shared<tcp::acceptor>(std::move(listener));
    auto strand = asio::make_strand(acceptor->get_executor());
    auto registration = stop.on_cancel([strand, acceptor] {
        asio::post(strand, [acceptor] {
            beast::error_code ignored;
            acceptor->close(ignored);
        });
    });
    try {
        co_await run_on_strand(strand, accept_loop(*acceptor, shared_router, connections, limits));
    } catch (const std::exception&) {
        // The serving ends with whatever went wrong; the error is not reported.
    }
    registration.reset();
    connections->stop_all();
    co_await connections->all_closed();
}

std::optional<std::string> overlay_reply_for_bytes(const OverlayRouter& router, std::string_view bytes,
                                                   const OverlayServerLimits& limits) {
    http::request_parser<http::buffer_body> parser;
    limit_request_parser(parser, limits);
    std::array<char, 8192> discarded{};
    beast::error_code ec;
    while (!parser.is_done()) {
        if (parser.is_header_done()) {
            parser.get().body().data = discarded.data();
            parser.get().body().size = discarded.size();
        }
        const std::size_t used = parser.put(asio::buffer(bytes.data(), bytes.size()), ec);
        bytes.remove_prefix(used);
        if (ec == http::error::need_buffer) {
            ec = {};
            continue;
        }
        if (ec || used == 0) return std::nullopt;
    }
    auto parsed = parser.release();
    OverlayUpgradeRequest request(std::move(parsed.base()));
    OverlayResponse response = router.handle(view_of(request));
    if (response.admission) return std::string("HTTP/1.1 101 Switching Protocols\r\n\r\n");
    std::ostringstream out;
    out << wire_response(response, request);
    return out.str();
}

}  // namespace vornalith
