// The loopback redirect listener: the accept loop on a strand of its own, one request head per
// connection through Beast's parser, the answer through Beast's serializer.
#include "net/redirect_listener.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <exception>

#include "runtime/clock.hpp"
#include "secrets/secret_buffer.hpp"

namespace vornalith {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Strand = asio::strand<Executor>;
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// Memory of the request's bytes and of its parsed head, zeroed when it is given back: the
// target carries the sign-in's code and state.
template <class T>
struct ZeroingAllocator {
    using value_type = T;
    ZeroingAllocator() = default;
    template <class U>
    ZeroingAllocator(const ZeroingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        secure_zero(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const ZeroingAllocator<U>&) const noexcept {
        return true;
    }
};

using HeadBuffer = beast::basic_flat_buffer<ZeroingAllocator<char>>;
using HeadParser = http::request_parser<http::empty_body, ZeroingAllocator<char>>;

// A head that arrived whole but is no valid HTTP request (the handler answers it as a bad request),
// as against one that never arrived whole.
bool is_malformed(const beast::error_code& ec) {
    return ec == http::error::bad_line_ending || ec == http::error::bad_method || ec == http::error::bad_target ||
           ec == http::error::bad_version || ec == http::error::bad_field || ec == http::error::bad_value ||
           ec == http::error::bad_content_length || ec == http::error::bad_transfer_encoding ||
           ec == http::error::bad_obs_fold || ec == http::error::multiple_content_length;
}

http::response<http::string_body> wire_page(RedirectAnswer::Page page) {
    http::response<http::string_body> wire;
    wire.version(11);
    wire.result(page.status);
    wire.set(http::field::content_type, "text/html; charset=utf-8");
    wire.set(http::field::cache_control, "no-store");
    wire.set("Referrer-Policy", "no-referrer");
    wire.set(http::field::connection, "close");
    wire.content_length(page.html.size());
    wire.body() = std::move(page.html);
    return wire;
}

// What the accept loop shares with the lifetime's timer and the stop token's callback, all on the
// listener's strand.
struct ServeState {
    bool expired = false;
    beast::tcp_stream* reading = nullptr;  // the connection whose head is being read, if any
};

// Reads one request's head, asks the handler and writes its page.
Task<RedirectAnswer> serve_connection(beast::tcp_stream& stream, const RedirectHandler& handler,
                                      const RedirectLimits& limits, ServeState& state) {
    RedirectRequest request;
    {
        HeadBuffer buffer(limits.head_limit);
        HeadParser parser;
        parser.header_limit(static_cast<std::uint32_t>(limits.head_limit));
        // A stop closes the connection while its head is read: a cancel alone could come between
        // two reads of the head and miss the second.
        struct Reading {
            ServeState& state;
            ~Reading() { state.reading = nullptr; }
        } reading{state};
        state.reading = &stream;
        stream.expires_after(limits.read_timeout);
        auto [ec, read] = co_await http::async_read_header(stream, buffer, parser, as_result);
        (void)read;
        stream.expires_never();
        if (ec && !is_malformed(ec)) co_return RedirectAnswer{};
        if (!ec && parser.get().method() == http::verb::get) {
            request.get = true;
            const auto target = parser.get().target();
            request.target.assign(target.data(), target.size());
        }
    }
    RedirectAnswer answer = co_await handler(request);
    secure_clear(request.target);
    if (answer.page) {
        auto wire = wire_page(std::move(*answer.page));
        answer.page.reset();
        auto [ec, written] = co_await http::async_write(stream, wire, as_result);
        (void)ec;
        (void)written;
    }
    co_return answer;
}

}  // namespace

struct RedirectListener::Impl {
    explicit Impl(Executor executor) : strand(asio::make_strand(executor)), acceptor(strand) {}
    Strand strand;
    tcp::acceptor acceptor;
    std::uint16_t port = 0;
};

namespace {

void close_quietly(tcp::acceptor& acceptor) {
    beast::error_code ignored;
    acceptor.close(ignored);
}

Task<RedirectEnd> serve_on_strand(std::shared_ptr<RedirectListener::Impl> impl, RedirectHandler handler,
                                  RedirectLimits limits, CancellationToken stop) {
    auto state = std::make_shared<ServeState>();
    asio::steady_timer lifetime(impl->strand);
    lifetime.expires_at(sat_add(std::chrono::steady_clock::now(), limits.lifetime));
    lifetime.async_wait([impl, state](const beast::error_code& ec) {
        if (ec) return;
        state->expired = true;
        close_quietly(impl->acceptor);
    });
    // A stop ends the wait for a connection and the read of one; an answer under way is finished.
    auto registration = stop.on_cancel([impl, state] {
        asio::post(impl->strand, [impl, state] {
            close_quietly(impl->acceptor);
            if (state->reading) state->reading->close();
        });
    });

    RedirectEnd end = RedirectEnd::stopped;
    for (;;) {
        auto [ec, socket] = co_await impl->acceptor.async_accept(as_result);
        if (stop.is_cancelled()) break;
        if (state->expired) {
            end = RedirectEnd::expired;
            break;
        }
        if (ec) continue;
        beast::tcp_stream stream(std::move(socket));
        RedirectAnswer answer = co_await serve_connection(stream, handler, limits, *state);
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.close();
        if (answer.last) end = RedirectEnd::answered;
        if (answer.last || stop.is_cancelled()) break;
    }
    lifetime.cancel();
    close_quietly(impl->acceptor);
    co_return end;
}

}  // namespace

std::optional<RedirectListener> RedirectListener::open(Executor executor) {
    auto impl = std::make_shared<Impl>(std::move(executor));
    beast::error_code ec;
    const tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), 0);
    impl->acceptor.open(loopback.protocol(), ec);
    if (!ec) impl->acceptor.bind(loopback, ec);
    if (!ec) impl->acceptor.listen(4, ec);
    if (!ec) impl->port = impl->acceptor.local_endpoint(ec).port();
    if (ec) return std::nullopt;
    return RedirectListener(std::move(impl));
}

std::uint16_t RedirectListener::port() const { return impl_->port; }

namespace {

Task<RedirectEnd> serve_listener(std::shared_ptr<RedirectListener::Impl> impl, RedirectHandler handler,
                                 RedirectLimits limits, CancellationToken stop) {
    try {
        co_return co_await run_on_strand(impl->strand, serve_on_strand(impl, std::move(handler), limits, std::move(stop)));
    } catch (const std::exception&) {
        // Whatever went wrong ends the sign-in's listening like a stop; the port is closed.
    }
    asio::post(impl->strand, [impl] { close_quietly(impl->acceptor); });
    co_return RedirectEnd::stopped;
}

}  // namespace

// Not a coroutine itself: the task holds the listener's state, not this object.
Task<RedirectEnd> RedirectListener::serve(RedirectHandler handler, RedirectLimits limits, CancellationToken stop) const {
    return serve_listener(impl_, std::move(handler), limits, std::move(stop));
}

}  // namespace vornalith
