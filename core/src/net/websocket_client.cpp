// The WebSocket sessions of both transports: one session (framing, pings, the read deadline, the
// close handling and the failure texts) over Beast's stream on TLS or on plain TCP, and the two
// connects that make them.
#include "net/websocket_client.hpp"

#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <exception>
#include <mutex>

#include "net/transport.hpp"
#include "runtime/clock.hpp"
#include "runtime/semaphore.hpp"

namespace vornalith {

// The TLS layer's types and helpers (net's own).
using namespace net_detail;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

using SteadyClock = std::chrono::steady_clock;

// The largest message of a loopback peer that sets none: Beast's own default, which OBS's
// largest replies (screenshots, long lists) stay within.
constexpr std::size_t kLoopbackMessageLimit = 16 * 1024 * 1024;

// The read buffer a session keeps between messages, at most.
constexpr std::size_t kKeptReadBuffer = 64 * 1024;

// The strand a new session's operations run on: the connecting coroutine's own when it runs on a
// strand (every task of `spawn` does), so that the task's own reads and writes run in it with no
// hand-off to another thread; else a strand of its own over the coroutine's executor.
asio::strand<Executor> session_strand(const Executor& caller) {
    if (const auto* own = caller.target<asio::strand<Executor>>()) return *own;
    return asio::make_strand(caller);
}

std::string closed_text(const std::string& host) { return "La conexión con " + host + " está cerrada"; }
std::string lost_text(const std::string& host) { return "Se perdió la conexión con " + host; }

WsFailure failure_of(WsFailure::Kind kind, std::string text, std::string cause = {}) {
    WsFailure failure;
    failure.kind = kind;
    failure.text = std::move(text);
    failure.cause = std::move(cause);
    return failure;
}

}  // namespace

// What a session keeps whatever its transport, and the rules that do not touch the stream.
struct WebSocketSession::Impl : std::enable_shared_from_this<WebSocketSession::Impl> {
    using Strand = asio::strand<Executor>;

    Impl(Strand s, std::string h, bool logged_session)
        : strand(s), deadline_timer(s), writes(1), host(std::move(h)), logs(logged_session) {
        deadline_timer.expires_at(Clock::time_point::max());
    }
    virtual ~Impl() = default;

    Strand strand;
    asio::steady_timer deadline_timer;
    Clock::time_point deadline = Clock::time_point::max();
    Semaphore writes;
    std::string host;
    bool logs;                     // outside peers' sessions write "net: wss ..." lines
    bool binary_messages = false;  // set once, before the upgrade
    std::function<void(WsControlFrame)> on_control;
    CancellationRegistration stop_registration;
    // Set and read on the strand only.
    bool ended = false;
    bool closed_by_us = false;
    bool timed_out = false;
    bool close_received = false;   // the peer's close frame was read
    std::optional<WsFailure> end;  // why the session ended, for later operations
    // Read from any thread.
    mutable std::mutex mutex;
    std::optional<WsMessage> peer_close;
    std::atomic<std::uint64_t> pongs{0};

    // The stream's side, on the strand.
    virtual Task<WsRead> receive() = 0;
    virtual Task<std::optional<WsFailure>> send_text(std::string text) = 0;
    virtual Task<std::optional<WsFailure>> ping(std::string payload) = 0;
    virtual Task<Status> close(std::uint16_t code, std::string reason) = 0;
    virtual void close_transport() = 0;

    void log(const std::string& line) const {
        if (logs) write_net_log(line);
    }

    void drop() {
        ended = true;
        deadline_timer.cancel();
        close_transport();
    }

    // Ends the session with `failure` (the first reason to end it is the one kept) and returns it.
    WsFailure end_with(WsFailure failure) {
        if (!end) end = failure;
        drop();
        return failure;
    }

    // What an operation gets that finds the session already ended: how it ended.
    WsFailure after_end() const {
        return failure_of(WsFailure::Kind::closed, end ? end->text : closed_text(host),
                          asio::error::make_error_code(asio::error::operation_aborted).message());
    }

    // Drops the connection at once (abort, the connect's stop token).
    void abort_now() {
        if (ended) return;
        closed_by_us = true;
        if (!end) end = failure_of(WsFailure::Kind::closed, closed_text(host));
        drop();
    }

    // Why a read failed with `ec`, the session not having ended by the peer's close frame.
    WsFailure read_failure(const error_code& ec) const {
        const std::string cause = ec.message();
        // Ended meanwhile by this side: by the read deadline, a close, an abort or a failed write.
        if (ended && end) {
            const auto kind = timed_out ? WsFailure::Kind::timeout : WsFailure::Kind::closed;
            return failure_of(kind, end->text, cause);
        }
        if (ec == websocket::error::message_too_big)
            return failure_of(WsFailure::Kind::failed, "El mensaje de " + host + " es demasiado grande", cause);
        if (ec == asio::error::eof || ec == http::error::end_of_stream || ec == ssl::error::stream_truncated)
            return failure_of(WsFailure::Kind::ended, host + " cerró la conexión", cause);
        if (ec == asio::error::connection_reset) {
            WsFailure reset = failure_of(WsFailure::Kind::ended, host + " cerró la conexión", cause);
            reset.reset = true;
            return reset;
        }
        // Beast gives up the operations of a connection that has already failed or is closing.
        if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor)
            return failure_of(WsFailure::Kind::closed, lost_text(host), cause);
        return failure_of(WsFailure::Kind::failed, lost_text(host), cause);
    }

    // Why a write failed with `ec`.
    WsFailure write_failure(const error_code& ec) const {
        const std::string cause = ec.message();
        if (timed_out || closed_by_us || ended) return failure_of(WsFailure::Kind::closed, after_end().text, cause);
        const auto kind = ec == asio::error::operation_aborted ? WsFailure::Kind::closed : WsFailure::Kind::failed;
        return failure_of(kind, lost_text(host), cause);
    }

    // Told by the stream of every control frame it reads.
    void control_frame(websocket::frame_type kind) {
        switch (kind) {
        case websocket::frame_type::close: close_received = true; return;
        case websocket::frame_type::pong:
            pongs.fetch_add(1);
            if (on_control) on_control(WsControlFrame::pong);
            return;
        case websocket::frame_type::ping:
            if (on_control) on_control(WsControlFrame::ping);
            return;
        }
    }

    // Drops the connection when the read deadline passes. The timer runs to the earliest deadline
    // set since it was armed; a deadline moved later meanwhile (a reader moves it at every frame)
    // is taken up when the timer fires, so moving it on costs no timer operation.
    static Task<void> watch_deadline(std::shared_ptr<Impl> self) {
        while (!self->ended) {
            auto [ec] = co_await self->deadline_timer.async_wait(as_result);
            (void)ec;
            if (self->ended) break;
            if (Clock::now() >= self->deadline) {
                self->timed_out = true;
                if (!self->end) self->end = failure_of(WsFailure::Kind::timeout, self->host + " no envió nada a tiempo");
                self->drop();
                break;
            }
            self->deadline_timer.expires_at(self->deadline);
        }
    }

    void move_deadline(Clock::time_point t) {
        deadline = t;
        // Earlier than the timer: the waiting watch wakes up and waits again for the new time.
        if (t < deadline_timer.expiry()) deadline_timer.expires_at(t);
    }

    // Keeps the connect's stop token dropping the session for the session's whole life.
    void follow_stop(const std::optional<CancellationToken>& stop) {
        if (!stop) return;
        std::weak_ptr<Impl> weak = weak_from_this();
        stop_registration = stop->on_cancel([weak] {
            if (auto self = weak.lock()) asio::dispatch(self->strand, [self] { self->abort_now(); });
        });
    }
};

namespace {

// The session over one transport: `Stream` is the TLS stream or the plain TCP stream.
template <class Stream>
struct StreamSession final : WebSocketSession::Impl {
    template <class... StreamArgs>
    StreamSession(Strand s, std::string h, bool logged_session, StreamArgs&&... stream_args)
        : Impl(s, std::move(h), logged_session), ws(s, std::forward<StreamArgs>(stream_args)...) {}

    websocket::stream<Stream> ws;
    // The messages are read into it one at a time; its storage serves the next read.
    beast::flat_buffer read_buffer;

    void close_transport() override { close_quietly(beast::get_lowest_layer(ws)); }

    // The upgrade on the connected transport, within the expiry the connect set on it.
    Task<std::optional<WsFailure>> upgrade(std::string host_header, std::string target, const WsConnectOptions& options,
                                           std::size_t message_limit) {
        ws.read_message_max(message_limit);
        ws.set_option(websocket::stream_base::decorator([headers = options.headers](websocket::request_type& req) {
            req.set(http::field::user_agent, "vornalith");
            for (const auto& [name, value] : headers.fields()) req.set(name, value);
        }));
        // The read deadline is the session's own (watch_deadline); the socket's expiry covers the upgrade.
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = websocket::stream_base::none();
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws.set_option(timeouts);
        binary_messages = options.binary_messages;
        on_control = options.on_control;
        std::weak_ptr<Impl> weak = weak_from_this();
        ws.control_callback([weak](websocket::frame_type kind, beast::string_view) {
            if (auto self = weak.lock()) self->control_frame(kind);
        });

        websocket::response_type response;
        auto [ec] = co_await ws.async_handshake(response, host_header, target, as_result);
        if (ec) {
            close_transport();
            if (is_timeout(ec)) co_return failure_of(WsFailure::Kind::timeout, timeout_text(host), ec.message());
            if (ec == websocket::error::upgrade_declined || response.result_int() != 0)
                co_return failure_of(WsFailure::Kind::failed,
                                     host + " rechazó la conexión WebSocket (" + std::to_string(response.result_int()) + ")",
                                     ec.message());
            co_return failure_of(WsFailure::Kind::failed, "La respuesta de " + host + " no es válida", ec.message());
        }
        beast::get_lowest_layer(ws).expires_never();
        co_return std::nullopt;
    }

    WsMessage closed_by_peer() {
        WsMessage close;
        close.kind = WsMessage::Kind::close;
        const auto reason = ws.reason();
        close.close_code = reason.code == websocket::close_code::none ? 1005 : std::uint16_t(reason.code);
        close.close_reason = std::string(reason.reason.data(), reason.reason.size());
        {
            std::lock_guard lock(mutex);
            peer_close = close;
        }
        end = failure_of(WsFailure::Kind::closed, host + " cerró la conexión (" + std::to_string(close.close_code) + ")");
        drop();
        log("net: wss " + host + " closed by the peer (" + std::to_string(close.close_code) + ")");
        return close;
    }

    Task<WsRead> receive() override {
        if (ended) co_return after_end();
        for (;;) {
            read_buffer.clear();
            // One large message (an OBS screenshot) does not keep its storage for the session's life.
            if (read_buffer.capacity() > kKeptReadBuffer) read_buffer.shrink_to_fit();
            auto [ec, n] = co_await ws.async_read(read_buffer, as_continuing_result);
            (void)n;
            if (!ec) {
                if (ws.got_text())
                    co_return WsMessage{WsMessage::Kind::text, beast::buffers_to_string(read_buffer.data()), 0, {}};
                if (binary_messages)
                    co_return WsMessage{WsMessage::Kind::binary, beast::buffers_to_string(read_buffer.data()), 0, {}};
                continue;
            }
            // Once the peer has sent its close frame the connection ended by that close, even when
            // the closing handshake that follows fails (OBS resets instead of closing in turn).
            if (ec == websocket::error::closed || close_received) co_return closed_by_peer();
            WsFailure failure = read_failure(ec);
            log("net: wss " + host + " ended: " + failure.text);
            co_return end_with(std::move(failure));
        }
    }

    template <class Op>
    Task<std::optional<WsFailure>> write_op(Op op) {
        auto permit = co_await writes.acquire();
        if (ended) co_return after_end();
        const error_code ec = co_await op();
        if (!ec) co_return std::nullopt;
        co_return end_with(write_failure(ec));
    }

    Task<std::optional<WsFailure>> send_text(std::string text_arg) override {
        std::string text = std::move(text_arg);  // the frame's own copy, for the lambda below
        co_return co_await write_op([&]() -> Task<error_code> {
            ws.text(true);
            auto [ec, n] = co_await ws.async_write(asio::buffer(text), as_result);
            (void)n;
            co_return ec;
        });
    }

    Task<std::optional<WsFailure>> ping(std::string payload_arg) override {
        std::string payload = std::move(payload_arg);
        if (payload.size() > 125) payload.resize(125);
        co_return co_await write_op([&]() -> Task<error_code> {
            auto [ec] = co_await ws.async_ping(websocket::ping_data(payload.c_str(), payload.size()), as_result);
            co_return ec;
        });
    }

    Task<Status> close(std::uint16_t code, std::string reason) override {
        auto permit = co_await writes.acquire();
        if (ended) co_return fail(after_end().text);
        closed_by_us = true;
        end = failure_of(WsFailure::Kind::closed, closed_text(host));
        // The peer gets a few seconds to answer the close frame.
        move_deadline(std::min(deadline, SteadyClock::now() + std::chrono::seconds(5)));
        if (reason.size() > 123) reason.resize(123);
        auto [ec] = co_await ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason), as_result);
        (void)ec;
        drop();
        log("net: wss " + host + " closed (" + std::to_string(code) + ")");
        co_return Status{};
    }
};

using TlsSession = StreamSession<TlsStream>;
using PlainSession = StreamSession<beast::tcp_stream>;

Result<WsMessage> message_or_text(WsRead read) {
    if (auto* failure = std::get_if<WsFailure>(&read)) return fail(std::move(failure->text));
    return std::get<WsMessage>(std::move(read));
}

Status status_of(const std::optional<WsFailure>& failure) {
    if (failure) return fail(failure->text);
    return {};
}

}  // namespace

// --- wss ----------------------------------------------------------------------------------------

struct WebSocketClient::Impl {
    NetConfig config;
    Trust trust;
};

namespace {

Task<Result<std::shared_ptr<WebSocketSession>>> open_session(std::shared_ptr<const WebSocketClient::Impl> impl,
                                                             asio::strand<Executor> strand, std::string url_text,
                                                             WsConnectOptions options_arg) {
    const WsConnectOptions options = std::move(options_arg);  // the frame's own copy
    auto context = impl->trust.context();
    if (!context) co_return context.failure();
    auto parsed = parse_net_url(url_text, "wss");
    if (!parsed) co_return parsed.failure();
    const NetUrl url = std::move(parsed).value();
    if (auto checked = check_headers(options.headers); !checked) co_return checked.failure();
    const auto deadline = SteadyClock::now() + options.deadline.value_or(impl->config.ws_connect_deadline);

    auto session = std::make_shared<TlsSession>(strand, url.host, true, **context);
    session->follow_stop(options.stop);
    if (session->ended) co_return fail(session->after_end().text);
    if (auto opened = co_await open_tls(session->ws.next_layer(), url, impl->config, deadline); !opened)
        co_return opened.failure();
    if (session->ended) {
        session->close_transport();
        co_return fail(session->after_end().text);
    }
    const std::size_t limit = options.max_message_bytes.value_or(impl->config.ws_max_message_bytes);
    if (auto refused = co_await session->upgrade(url.host_header(), url.target, options, limit)) co_return fail(refused->text);
    asio::co_spawn(strand, WebSocketSession::Impl::watch_deadline(session), asio::detached);
    co_return std::make_shared<WebSocketSession>(session);
}

}  // namespace

WebSocketClient::WebSocketClient(NetConfig config) {
    Trust trust(config.extra_ca_file);
    impl_ = std::make_shared<Impl>(Impl{std::move(config), std::move(trust)});
}

const NetConfig& WebSocketClient::config() const { return impl_->config; }

Task<Result<std::shared_ptr<WebSocketSession>>> WebSocketClient::connect(std::string url, WsConnectOptions options) const {
    const Executor caller = co_await asio::this_coro::executor;
    auto strand = session_strand(caller);
    const auto parsed = parse_net_url(url, "wss");
    std::string host = parsed ? parsed->host : "?";
    auto task = open_session(impl_, strand, std::move(url), std::move(options));
    auto connected = [](const std::shared_ptr<WebSocketSession>&) { return std::string("connected"); };
    co_return co_await run_on(strand, logged(std::string("wss"), std::move(host), std::move(task), connected));
}

// --- plain ws to this machine -------------------------------------------------------------------

namespace {

using LoopbackConnect = std::variant<std::shared_ptr<WebSocketSession>, WsFailure>;

// The address of a URL host that is a loopback IP literal ("127.0.0.1", "[::1]"); none otherwise.
std::optional<asio::ip::address> loopback_address(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string_view::npos) return std::nullopt;  // IPv6 stands in brackets
    error_code ec;
    const auto address = asio::ip::make_address(std::string(host), ec);
    if (ec || !address.is_loopback()) return std::nullopt;
    return address;
}

Task<LoopbackConnect> open_loopback(asio::strand<Executor> strand, std::string host, std::uint16_t port,
                                    WsConnectOptions options_arg) {
    const WsConnectOptions options = std::move(options_arg);  // the frame's own copy
    const auto address = loopback_address(host);
    if (!address) co_return failure_of(WsFailure::Kind::failed, "Solo se admiten direcciones locales");
    if (auto checked = check_headers(options.headers); !checked) co_return failure_of(WsFailure::Kind::failed, checked.error());

    auto session = std::make_shared<PlainSession>(strand, host, false);
    session->follow_stop(options.stop);
    if (session->ended) co_return session->after_end();
    auto& layer = beast::get_lowest_layer(session->ws);
    if (options.deadline) layer.expires_at(sat_add(SteadyClock::now(), *options.deadline));
    auto [ec] = co_await layer.async_connect(tcp::endpoint(*address, port), as_result);
    if (ec) {
        session->close_transport();
        if (is_timeout(ec)) co_return failure_of(WsFailure::Kind::timeout, timeout_text(host), ec.message());
        co_return failure_of(WsFailure::Kind::failed, "No se pudo conectar con " + host, ec.message());
    }
    const std::size_t limit = options.max_message_bytes.value_or(kLoopbackMessageLimit);
    if (auto refused = co_await session->upgrade(host + ":" + std::to_string(port), "/", options, limit))
        co_return std::move(*refused);
    asio::co_spawn(strand, WebSocketSession::Impl::watch_deadline(session), asio::detached);
    co_return std::make_shared<WebSocketSession>(session);
}

}  // namespace

Task<std::variant<std::shared_ptr<WebSocketSession>, WsFailure>> connect_loopback_websocket(std::string host,
                                                                                          std::uint16_t port,
                                                                                          WsConnectOptions options) {
    const Executor caller = co_await asio::this_coro::executor;
    auto strand = session_strand(caller);
    const std::string shown = host;
    try {
        co_return co_await run_on(strand, open_loopback(strand, std::move(host), port, std::move(options)));
    } catch (const std::exception&) {
    }
    co_return failure_of(WsFailure::Kind::failed, "No se pudo conectar con " + shown);
}

// --- the session --------------------------------------------------------------------------------

WebSocketSession::WebSocketSession(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebSocketSession::~WebSocketSession() { abort(); }

Task<WsRead> WebSocketSession::receive() {
    auto impl = impl_;
    co_return co_await run_on(impl->strand, impl->receive());
}

Task<WsRead> WebSocketSession::receive(Clock::time_point deadline) {
    auto impl = impl_;
    co_return co_await run_on(impl->strand, [](std::shared_ptr<Impl> impl, Clock::time_point deadline) -> Task<WsRead> {
        impl->move_deadline(deadline);
        co_return co_await impl->receive();
    }(impl, deadline));
}

Task<Result<WsMessage>> WebSocketSession::read() { co_return message_or_text(co_await receive()); }

Task<Result<WsMessage>> WebSocketSession::read(Clock::time_point deadline) {
    co_return message_or_text(co_await receive(deadline));
}

void WebSocketSession::set_read_deadline(Clock::time_point deadline) {
    asio::dispatch(impl_->strand, [impl = impl_, deadline] { impl->move_deadline(deadline); });
}

void WebSocketSession::clear_read_deadline() { set_read_deadline(Clock::time_point::max()); }

Task<std::optional<WsFailure>> WebSocketSession::send_text(std::string text) {
    auto impl = impl_;
    co_return co_await run_on(impl->strand, impl->send_text(std::move(text)));
}

Task<Status> WebSocketSession::write_text(std::string text) { co_return status_of(co_await send_text(std::move(text))); }

Task<Status> WebSocketSession::ping(std::string payload) {
    auto impl = impl_;
    co_return status_of(co_await run_on(impl->strand, impl->ping(std::move(payload))));
}

Task<Status> WebSocketSession::close(std::uint16_t code, std::string reason) {
    auto impl = impl_;
    co_return co_await run_on(impl->strand, impl->close(code, std::move(reason)));
}

void WebSocketSession::abort() {
    asio::dispatch(impl_->strand, [impl = impl_] { impl->abort_now(); });
}

std::optional<WsMessage> WebSocketSession::peer_close() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->peer_close;
}

std::uint64_t WebSocketSession::pongs_received() const { return impl_->pongs.load(); }

const std::string& WebSocketSession::host() const { return impl_->host; }

}  // namespace vornalith
