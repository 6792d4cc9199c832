// The only translation unit of the OBS client that includes Beast.
#include "obs/socket.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <mutex>

#include "obs/obs_types.hpp"
#include "runtime/clock.hpp"
#include "runtime/notifier.hpp"

namespace vornalith {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

struct ObsSocket::Impl {
    explicit Impl(Executor executor) : ws(executor) {}

    websocket::stream<beast::tcp_stream> ws;
    mutable std::mutex mutex;
    std::deque<ObsFrame> inbox;
    bool reading = false;         // the reader was started
    std::optional<ObsFrame> end;  // how the connection ended, once the reader has stopped
    bool close_received = false;  // OBS sent a close frame (set and read on the socket's strand only)
    detail::Notifier bell;

    void push(ObsFrame frame) {
        {
            std::lock_guard lock(mutex);
            inbox.push_back(std::move(frame));
        }
        bell.notify();
    }

    // The reader's last frame: queued for the readers like any other and kept as the connection's end.
    void push_end(ObsFrame frame) {
        {
            std::lock_guard lock(mutex);
            end = frame;
            inbox.push_back(std::move(frame));
        }
        bell.notify();
    }

    std::optional<ObsFrame> ended() const {
        std::lock_guard lock(mutex);
        return end;
    }

    bool reader_started() const {
        std::lock_guard lock(mutex);
        return reading;
    }
};

namespace {

ObsFrame frame_of(ObsFrame::Kind kind, std::string text = {}) {
    ObsFrame frame;
    frame.kind = kind;
    frame.text = std::move(text);
    return frame;
}

bool is_end_of_stream(const boost::system::error_code& ec) {
    return ec == asio::error::eof || ec == beast::http::error::end_of_stream ||
           ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor;
}

// Reads frames until the connection ends; the last frame it leaves says how it ended.
Task<void> read_frames(std::shared_ptr<ObsSocket::Impl> impl) {
    beast::flat_buffer buffer;
    for (;;) {
        auto [ec, size] = co_await impl->ws.async_read(buffer, as_result);
        (void)size;
        // Once OBS has sent a close frame, the connection ended by that close, even when the closing
        // handshake that follows fails (OBS resets the connection instead of closing it in turn).
        if (ec == websocket::error::closed || (ec && impl->close_received)) {
            ObsFrame frame = frame_of(ObsFrame::Kind::close);
            const auto code = impl->ws.reason().code;
            frame.close_code = code == websocket::close_code::none ? 1000 : std::uint16_t(code);
            impl->push_end(std::move(frame));
            co_return;
        }
        if (ec) {
            impl->push_end(is_end_of_stream(ec) ? frame_of(ObsFrame::Kind::ended)
                                                : frame_of(ObsFrame::Kind::error, ec.message()));
            co_return;
        }
        if (impl->ws.got_text()) {
            impl->push(frame_of(ObsFrame::Kind::text, beast::buffers_to_string(buffer.data())));
        } else {
            impl->push(frame_of(ObsFrame::Kind::binary));
        }
        buffer.consume(buffer.size());
    }
}

}  // namespace

std::string obs_connection_end_text(const ObsFrame& end) {
    switch (end.kind) {
    case ObsFrame::Kind::close: return std::string(obs_text::kStreamEnded) + " (" + std::to_string(end.close_code) + ")";
    case ObsFrame::Kind::error: return end.text;
    case ObsFrame::Kind::ended:
    case ObsFrame::Kind::text:
    case ObsFrame::Kind::binary:
    case ObsFrame::Kind::ping:
    case ObsFrame::Kind::pong: break;
    }
    return std::string(obs_text::kStreamEnded);
}

std::string obs_url_host(std::string_view host) {
    if (host == "localhost") return "127.0.0.1";
    if (host == "::1") return "[::1]";
    return std::string(host);
}

std::shared_ptr<ObsSocket> ObsSocket::create(Executor executor) {
    return std::shared_ptr<ObsSocket>(new ObsSocket(std::make_shared<Impl>(std::move(executor))));
}

ObsSocket::ObsSocket(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

ObsSocket::~ObsSocket() { close(); }

Task<Status> ObsSocket::open(std::string url_host, std::uint16_t port, std::chrono::milliseconds limit) {
    auto impl = impl_;
    auto& stream = beast::get_lowest_layer(impl->ws);
    const std::string connect_host =
        url_host.size() >= 2 && url_host.front() == '[' && url_host.back() == ']' ? url_host.substr(1, url_host.size() - 2)
                                                                                    : url_host;
    const auto refused = [] { return fail(std::string(obs_text::kConnectRefused)); };
    const auto timed_out = [](const boost::system::error_code& ec) { return ec == beast::error::timeout; };

    stream.expires_at(sat_add(std::chrono::steady_clock::now(), limit));
    tcp::resolver resolver(impl->ws.get_executor());
    auto [resolve_ec, endpoints] =
        co_await resolver.async_resolve(connect_host, std::to_string(port), tcp::resolver::numeric_service, as_result);
    if (resolve_ec) co_return refused();
    auto [connect_ec, endpoint] = co_await stream.async_connect(endpoints, as_result);
    (void)endpoint;
    if (connect_ec) co_return timed_out(connect_ec) ? fail(std::string(obs_text::kConnectTimeout)) : refused();

    impl->ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(), websocket::stream_base::none(), false});
    impl->ws.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
        request.set(beast::http::field::sec_websocket_protocol, "obswebsocket.json");
        request.set(beast::http::field::user_agent, "vornalith");
    }));
    Impl* raw = impl.get();
    impl->ws.control_callback([raw](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::ping) raw->push(frame_of(ObsFrame::Kind::ping));
        if (kind == websocket::frame_type::pong) raw->push(frame_of(ObsFrame::Kind::pong));
        if (kind == websocket::frame_type::close) raw->close_received = true;
    });
    auto [handshake_ec] = co_await impl->ws.async_handshake(url_host + ":" + std::to_string(port), "/", as_result);
    if (handshake_ec) co_return timed_out(handshake_ec) ? fail(std::string(obs_text::kConnectTimeout)) : refused();
    stream.expires_never();

    {
        std::lock_guard lock(impl->mutex);
        impl->reading = true;
    }
    spawn(impl->ws.get_executor(), "obs frame reader", read_frames(impl));
    co_return Status{};
}

Task<Status> ObsSocket::send_text(const std::string& text) {
    auto impl = impl_;
    impl->ws.text(true);
    auto [ec, size] = co_await impl->ws.async_write(asio::buffer(text), as_result);
    (void)size;
    if (!ec) co_return Status{};
    if (ec != asio::error::operation_aborted) co_return fail(ec.message());
    // The WebSocket layer aborts a write when the connection has already failed or closed: the
    // reader met the end first (OBS closed or dropped the connection, possibly after the frame had
    // reached it). That end is the failure, not the abort; the reader records it at once, or is
    // made to stop now. A write aborted because this send itself was cancelled has no end to wait for.
    std::optional<ObsFrame> end = impl->ended();
    if (!end) {
        const asio::cancellation_type cancelled = (co_await asio::this_coro::cancellation_state).cancelled();
        const bool waits = cancelled == asio::cancellation_type::none && impl->reader_started();
        if (!waits) co_return fail(ec.message());
        close();
        for (;;) {
            const std::uint64_t seen = impl->bell.version();
            end = impl->ended();
            if (end) break;
            co_await impl->bell.wait_change(seen);
        }
    }
    co_return fail(obs_connection_end_text(*end));
}

bool ObsSocket::has_frame() const {
    std::lock_guard lock(impl_->mutex);
    return !impl_->inbox.empty();
}

std::optional<ObsFrame> ObsSocket::try_frame() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->inbox.empty()) return std::nullopt;
    ObsFrame frame = std::move(impl_->inbox.front());
    impl_->inbox.pop_front();
    return frame;
}

Task<void> ObsSocket::wait_frame() {
    auto impl = impl_;
    for (;;) {
        const std::uint64_t seen = impl->bell.version();
        if (has_frame()) co_return;
        co_await impl->bell.wait_change(seen);
    }
}

void ObsSocket::close() {
    boost::system::error_code ignored;
    auto& socket = beast::get_lowest_layer(impl_->ws).socket();
    if (socket.is_open()) {
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }
}

}  // namespace vornalith
