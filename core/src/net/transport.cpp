// The only translation unit of the net module that includes Beast: TLS connections, the HTTP
// exchange of HttpClient and the WebSocket sessions of WebSocketClient.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <mutex>

#include "net/http_client.hpp"
#include "net/net_log.hpp"
#include "net/websocket_client.hpp"
#include "runtime/semaphore.hpp"
#include "secrets/secret_buffer.hpp"

namespace vornalith {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

namespace {

template <class T>
Task<void> store_into(std::optional<T>& out, Task<T> task) {
    out.emplace(co_await std::move(task));
}

// Runs `task` on `executor` (a strand) and resumes the caller with its result on the caller's own
// executor; the result type needs no default constructor. (No lambda capture of a coroutine
// parameter here: GCC 12 binds such a capture to the caller's argument, not the frame's copy.)
template <class T, class Ex>
Task<T> run_on(Ex executor, Task<T> task) {
    std::optional<T> out;
    co_await asio::co_spawn(executor, store_into(out, std::move(task)), asio::use_awaitable);
    co_return std::move(*out);
}

// Runs `task`, turning an exception that escapes it into a failure, and logs the outcome as
// "net: {what} {host} {outcome}" (never a target, a header or a body).
template <class T, class Describe>
Task<Result<T>> logged(std::string what, std::string host, Task<Result<T>> task, Describe describe) {
    std::optional<Result<T>> result;
    try {
        result.emplace(co_await std::move(task));
    } catch (const std::exception&) {
        result.emplace(fail("No se pudo conectar con " + host));
    }
    if (*result) net_detail::write_net_log("net: " + what + " " + host + " " + describe(result->value()));
    else net_detail::write_net_log("net: " + what + " " + host + " failed: " + result->error());
    co_return std::move(*result);
}

// --- trust --------------------------------------------------------------------------------------

// The system's trust store, read once for the whole process (at the first connection) and shared
// by every client that adds no CA file of its own: reading it takes tens of milliseconds, and each
// connector makes its client at start-up. None when no store can be made.
X509_STORE* shared_system_trust() {
    static X509_STORE* const store = [] {
        X509_STORE* made = X509_STORE_new();
        if (made) X509_STORE_set_default_paths(made);  // a machine without a store trusts nothing more
        return made;
    }();
    return store;
}

// A client's TLS context with its trust anchors, made at the client's first connection: the
// connectors make their clients at start-up, and making a context starts the TLS library (its
// configuration files and much of its code), which an idle app never needs.
class Trust {
public:
    explicit Trust(std::optional<std::filesystem::path> extra_ca_file)
        : state_(std::make_shared<State>()) {
        state_->extra_ca_file = std::move(extra_ca_file);
    }

    // The context every connection of the client uses, or why the extra CA file could not be read.
    Result<ssl::context*> context() const {
        State& state = *state_;
        std::call_once(state.made, [&state] { make(state); });
        if (state.error) return fail(*state.error);
        return state.context.get();
    }

private:
    struct State {
        std::optional<std::filesystem::path> extra_ca_file;
        std::once_flag made;
        std::unique_ptr<ssl::context> context;
        std::optional<std::string> error;
    };

    static void make(State& state) {
        state.context = std::make_unique<ssl::context>(ssl::context::tls_client);
        SSL_CTX* native = state.context->native_handle();
        SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
        if (state.extra_ca_file) {
            error_code ec;
            state.context->set_default_verify_paths(ec);  // a machine without a store trusts nothing more
            state.context->load_verify_file(state.extra_ca_file->string(), ec);
            if (ec) state.error = "No se pudo leer el archivo de certificados " + state.extra_ca_file->string();
        } else if (X509_STORE* shared = shared_system_trust()) {
            SSL_CTX_set1_cert_store(native, shared);
        }
        state.context->set_verify_mode(ssl::verify_peer);
    }

    std::shared_ptr<State> state_;
};

// --- failure texts ------------------------------------------------------------------------------

std::string timeout_text(const std::string& host) { return host + " no respondió a tiempo"; }

bool is_timeout(const error_code& ec) { return ec == beast::error::timeout || ec == asio::error::timed_out; }

// Why the handshake with `host` failed, from the chain verification's result.
std::string tls_failure(SSL* ssl_handle, const std::string& host) {
    switch (SSL_get_verify_result(ssl_handle)) {
        case X509_V_OK:
            break;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
        case X509_V_ERR_EMAIL_MISMATCH:
            return "El certificado de " + host + " es de otro nombre";
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return "El certificado de " + host + " ha caducado";
        default:
            return "El certificado de " + host + " no es de confianza";
    }
    return "No se pudo establecer una conexión segura con " + host;
}

bool is_token(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text) {
        if (c <= 32 || c >= 127) return false;
        if (std::string_view("\"(),/:;<=>?@[\\]{}").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    return true;
}

bool is_field_value(std::string_view text) {
    for (unsigned char c : text)
        if (c == '\r' || c == '\n' || c == 0) return false;
    return true;
}

Status check_headers(const HttpHeaders& headers) {
    for (const auto& [name, value] : headers.fields())
        if (!is_token(name) || !is_field_value(value)) return fail("La solicitud tiene un encabezado no válido");
    return {};
}

void wipe(HttpRequest& request) {
    secure_clear(request.body);
    for (auto& field : request.headers.fields()) secure_clear(field.second);
}

// --- TLS connect --------------------------------------------------------------------------------

// Resolves (through `config`'s host addresses first), connects and completes the TLS handshake of
// `stream` with `url`'s peer, all by `deadline`. Runs on the stream's strand. The stream's expiry
// stays at `deadline` afterwards.
Task<Status> open_tls(TlsStream& stream, const NetUrl& url, const NetConfig& config, Clock::time_point deadline) {
    auto executor = co_await asio::this_coro::executor;
    auto& layer = beast::get_lowest_layer(stream);

    // The resolver has no timeout of its own: a timer cancels it at the deadline.
    struct ResolveGuard {
        explicit ResolveGuard(Executor ex) : resolver(ex), timer(ex) {}
        tcp::resolver resolver;
        asio::steady_timer timer;
        bool timed_out = false;
    };
    auto guard = std::make_shared<ResolveGuard>(executor);
    guard->timer.expires_at(deadline);
    guard->timer.async_wait([weak = std::weak_ptr<ResolveGuard>(guard)](const error_code& ec) {
        if (ec) return;
        if (auto g = weak.lock()) {
            g->timed_out = true;
            g->resolver.cancel();
        }
    });
    const auto address = config.host_addresses.find(url.host);
    const std::string& resolved = address != config.host_addresses.end() ? address->second : url.host;
    auto [resolve_ec, endpoints] = co_await guard->resolver.async_resolve(resolved, std::to_string(url.port), as_result);
    guard->timer.cancel();
    if (guard->timed_out) co_return fail(timeout_text(url.host));
    if (resolve_ec || endpoints.empty()) co_return fail("No se encontró el servidor " + url.host);

    layer.expires_at(deadline);
    auto [connect_ec, endpoint] = co_await layer.async_connect(endpoints, as_result);
    (void)endpoint;
    if (is_timeout(connect_ec)) co_return fail(timeout_text(url.host));
    if (connect_ec) co_return fail("No se pudo conectar con " + url.host);

    SSL* handle = stream.native_handle();
    X509_VERIFY_PARAM* param = SSL_get0_param(handle);
    if (url.host_is_ip) {
        if (!X509_VERIFY_PARAM_set1_ip_asc(param, url.host.c_str()))
            co_return fail("No se pudo establecer una conexión segura con " + url.host);
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (!SSL_set_tlsext_host_name(handle, url.host.c_str()) || !X509_VERIFY_PARAM_set1_host(param, url.host.c_str(), 0))
            co_return fail("No se pudo establecer una conexión segura con " + url.host);
    }
    stream.set_verify_mode(ssl::verify_peer);
    auto [handshake_ec] = co_await stream.async_handshake(ssl::stream_base::client, as_result);
    if (is_timeout(handshake_ec)) co_return fail(timeout_text(url.host));
    if (handshake_ec) {
        if (SSL_get_verify_result(handle) == X509_V_OK && !SSL_get0_peer_certificate(handle) &&
            handshake_ec.category() != asio::error::get_ssl_category())
            co_return fail("No se pudo conectar con " + url.host);
        co_return fail(tls_failure(handle, url.host));
    }
    if (!SSL_get0_peer_certificate(handle)) co_return fail(url.host + " no presentó ningún certificado");
    if (SSL_get_verify_result(handle) != X509_V_OK) co_return fail(tls_failure(handle, url.host));
    co_return Status{};
}

void close_quietly(beast::tcp_stream& layer) {
    error_code ignored;
    layer.socket().shutdown(tcp::socket::shutdown_both, ignored);
    layer.close();
}

// --- HTTP ---------------------------------------------------------------------------------------

std::string read_failure(const error_code& ec, const std::string& host) {
    if (is_timeout(ec)) return timeout_text(host);
    if (ec == http::error::body_limit || ec == http::error::buffer_overflow) return "La respuesta de " + host + " es demasiado grande";
    return "La respuesta de " + host + " no es válida";
}

}  // namespace

struct HttpClient::Impl {
    NetConfig config;
    Trust trust;
};

namespace {

Task<Result<HttpResponse>> exchange(std::shared_ptr<const HttpClient::Impl> impl, HttpRequest request, HttpBodySink* sink) {
    struct Wipe {
        HttpRequest& r;
        ~Wipe() { wipe(r); }
    } wipe_request{request};

    auto context = impl->trust.context();
    if (!context) co_return context.failure();
    auto parsed = parse_net_url(request.url, "https");
    if (!parsed) co_return parsed.failure();
    const NetUrl url = std::move(parsed).value();
    if (!is_token(request.method)) co_return fail("Método de solicitud no válido");
    if (auto checked = check_headers(request.headers); !checked) co_return checked.failure();
    if (!is_field_value(request.content_type)) co_return fail("La solicitud tiene un encabezado no válido");

    const auto deadline = Clock::now() + request.deadline.value_or(impl->config.request_deadline);
    const std::size_t limit = request.max_body_bytes.value_or(impl->config.max_body_bytes);

    auto executor = co_await asio::this_coro::executor;
    TlsStream stream(executor, **context);
    if (auto opened = co_await open_tls(stream, url, impl->config, deadline); !opened) co_return opened.failure();
    auto& layer = beast::get_lowest_layer(stream);

    http::request<http::string_body> req;
    req.version(11);
    const http::verb verb = http::string_to_verb(request.method);
    if (verb == http::verb::unknown) req.method_string(request.method);
    else req.method(verb);
    req.target(url.target);
    req.set(http::field::host, url.host_header());
    if (!request.headers.contains("User-Agent")) req.set(http::field::user_agent, "vornalith");
    for (const auto& [name, value] : request.headers.fields()) req.insert(name, value);
    if (!request.content_type.empty()) req.set(http::field::content_type, request.content_type);
    req.body() = std::move(request.body);
    req.prepare_payload();

    auto [write_ec, written] = co_await http::async_write(stream, req, as_result);
    (void)written;
    secure_clear(req.body());
    if (write_ec) {
        close_quietly(layer);
        co_return fail(is_timeout(write_ec) ? timeout_text(url.host) : "No se pudo conectar con " + url.host);
    }

    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    parser.header_limit(64 * 1024);
    parser.body_limit(limit);
    if (verb == http::verb::head) parser.skip(true);
    auto [head_ec, head_n] = co_await http::async_read_header(stream, buffer, parser, as_result);
    (void)head_n;
    if (head_ec) {
        close_quietly(layer);
        co_return fail(read_failure(head_ec, url.host));
    }

    HttpResponse response;
    response.status = static_cast<int>(parser.get().result_int());
    for (const auto& field : parser.get())
        response.headers.add(std::string(field.name_string()), std::string(field.value()));
    if (sink && sink->head) {
        if (auto accepted = sink->head(response); !accepted) {
            close_quietly(layer);
            co_return accepted.failure();
        }
    }

    std::vector<char> chunk(64 * 1024);
    std::size_t total = 0;
    while (!parser.is_done()) {
        parser.get().body().data = chunk.data();
        parser.get().body().size = chunk.size();
        auto [ec, n] = co_await http::async_read(stream, buffer, parser, as_result);
        (void)n;
        if (ec == http::error::need_buffer) ec = {};
        if (ec) {
            close_quietly(layer);
            co_return fail(read_failure(ec, url.host));
        }
        const std::size_t got = chunk.size() - parser.get().body().size;
        total += got;
        if (total > limit) {
            close_quietly(layer);
            co_return fail("La respuesta de " + url.host + " es demasiado grande");
        }
        if (got == 0) continue;
        if (sink && sink->chunk) {
            if (auto taken = sink->chunk(std::string_view(chunk.data(), got)); !taken) {
                close_quietly(layer);
                co_return taken.failure();
            }
        } else {
            response.body.append(chunk.data(), got);
        }
    }
    // The body is complete; a missing TLS close from the peer changes nothing.
    close_quietly(layer);
    co_return response;
}

}  // namespace

HttpClient::HttpClient(NetConfig config) {
    Trust trust(config.extra_ca_file);
    impl_ = std::make_shared<Impl>(Impl{std::move(config), std::move(trust)});
}

const NetConfig& HttpClient::config() const { return impl_->config; }

namespace {

std::string status_text(const HttpResponse& response) { return std::to_string(response.status); }

Task<Result<HttpResponse>> send_logged(std::shared_ptr<const HttpClient::Impl> impl, HttpRequest request, HttpBodySink* sink) {
    auto executor = co_await asio::this_coro::executor;
    const auto url = parse_net_url(request.url, "https");
    std::string host = url ? url->host : "?";
    std::string method = is_token(request.method) ? request.method : "?";
    auto task = exchange(std::move(impl), std::move(request), sink);
    // The whole exchange runs on one strand, so its timers and the stream never race.
    auto strand = asio::make_strand(executor);
    co_return co_await run_on(strand, logged(std::move(method), std::move(host), std::move(task), status_text));
}

}  // namespace

Task<Result<HttpResponse>> HttpClient::send(HttpRequest request) const {
    co_return co_await send_logged(impl_, std::move(request), nullptr);
}

Task<Result<HttpResponse>> HttpClient::send(HttpRequest request, HttpBodySink sink) const {
    co_return co_await send_logged(impl_, std::move(request), &sink);
}

// --- WebSocket ----------------------------------------------------------------------------------

struct WebSocketClient::Impl {
    NetConfig config;
    Trust trust;
};

struct WebSocketSession::Impl : std::enable_shared_from_this<WebSocketSession::Impl> {
    using Strand = asio::strand<Executor>;
    Impl(Strand s, ssl::context& tls, std::string h)
        : strand(s), ws(s, tls), deadline_timer(s), writes(1), host(std::move(h)) {
        deadline_timer.expires_at(Clock::time_point::max());
    }

    Strand strand;
    websocket::stream<TlsStream> ws;
    asio::steady_timer deadline_timer;
    Clock::time_point deadline = Clock::time_point::max();
    Semaphore writes;
    std::string host;
    // Set and read on the strand only.
    bool ended = false;
    bool closed_by_us = false;
    bool timed_out = false;
    std::optional<std::string> end_text;  // why the session ended, for later operations
    // Read from any thread.
    mutable std::mutex mutex;
    std::optional<WsMessage> peer_close;
    std::atomic<std::uint64_t> pongs{0};

    void drop() {
        ended = true;
        deadline_timer.cancel();
        auto& layer = beast::get_lowest_layer(ws);
        close_quietly(layer);
    }

    std::string closed_text() const { return end_text.value_or("La conexión con " + host + " está cerrada"); }

    // Drops the connection when the read deadline passes; moved deadlines re-arm the timer.
    static Task<void> watch_deadline(std::shared_ptr<Impl> self) {
        while (!self->ended) {
            auto [ec] = co_await self->deadline_timer.async_wait(as_result);
            (void)ec;
            if (self->ended) break;
            if (Clock::now() >= self->deadline) {
                self->timed_out = true;
                if (!self->end_text) self->end_text = self->host + " no envió nada a tiempo";
                self->drop();
                break;
            }
        }
    }

    void move_deadline(Clock::time_point t) {
        deadline = t;
        deadline_timer.expires_at(t);  // a waiting watch wakes up and waits again for the new time
    }

    Task<Result<WsMessage>> read() {
        if (ended) co_return fail(closed_text());
        beast::flat_buffer buffer;
        for (;;) {
            auto [ec, n] = co_await ws.async_read(buffer, as_result);
            (void)n;
            if (ec) {
                if (ec == websocket::error::closed) {
                    WsMessage close;
                    close.kind = WsMessage::Kind::close;
                    const auto reason = ws.reason();
                    close.close_code = reason.code == websocket::close_code::none ? 1005 : std::uint16_t(reason.code);
                    close.close_reason = std::string(reason.reason.data(), reason.reason.size());
                    {
                        std::lock_guard lock(mutex);
                        peer_close = close;
                    }
                    end_text = host + " cerró la conexión (" + std::to_string(close.close_code) + ")";
                    drop();
                    net_detail::write_net_log("net: wss " + host + " closed by the peer (" + std::to_string(close.close_code) + ")");
                    co_return close;
                }
                std::string text;
                if (timed_out || closed_by_us) text = closed_text();
                else if (ec == websocket::error::message_too_big) text = "El mensaje de " + host + " es demasiado grande";
                else if (ec == asio::error::eof || ec == http::error::end_of_stream || ec == ssl::error::stream_truncated ||
                         ec == asio::error::connection_reset)
                    text = host + " cerró la conexión";
                else text = "Se perdió la conexión con " + host;
                if (!end_text) end_text = text;
                drop();
                net_detail::write_net_log("net: wss " + host + " ended: " + text);
                co_return fail(text);
            }
            if (ws.got_text()) co_return WsMessage{WsMessage::Kind::text, beast::buffers_to_string(buffer.data()), 0, {}};
            buffer.consume(buffer.size());  // binary frames are skipped
        }
    }

    template <class Op>
    Task<Status> write_op(Op op) {
        auto permit = co_await writes.acquire();
        if (ended) co_return fail(closed_text());
        error_code ec = co_await op();
        if (ec) {
            std::string text = (timed_out || closed_by_us || ended) ? closed_text() : "Se perdió la conexión con " + host;
            if (!end_text) end_text = text;
            drop();
            co_return fail(text);
        }
        co_return Status{};
    }

    Task<Status> write_text(std::string text_arg) {
        std::string text = std::move(text_arg);  // the frame's own copy, for the lambda below
        co_return co_await write_op([&]() -> Task<error_code> {
            ws.text(true);
            auto [ec, n] = co_await ws.async_write(asio::buffer(text), as_result);
            (void)n;
            co_return ec;
        });
    }

    Task<Status> ping(std::string payload_arg) {
        std::string payload = std::move(payload_arg);
        if (payload.size() > 125) payload.resize(125);
        co_return co_await write_op([&]() -> Task<error_code> {
            auto [ec] = co_await ws.async_ping(websocket::ping_data(payload.c_str(), payload.size()), as_result);
            co_return ec;
        });
    }

    Task<Status> close(std::uint16_t code, std::string reason) {
        auto permit = co_await writes.acquire();
        if (ended) co_return fail(closed_text());
        closed_by_us = true;
        end_text = "La conexión con " + host + " está cerrada";
        // The peer gets a few seconds to answer the close frame.
        move_deadline(std::min(deadline, Clock::now() + std::chrono::seconds(5)));
        if (reason.size() > 123) reason.resize(123);
        auto [ec] = co_await ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason), as_result);
        (void)ec;
        drop();
        net_detail::write_net_log("net: wss " + host + " closed (" + std::to_string(code) + ")");
        co_return Status{};
    }
};

namespace {

Task<Result<std::shared_ptr<WebSocketSession>>> open_session(std::shared_ptr<const WebSocketClient::Impl> impl,
                                                             asio::strand<Executor> strand, std::string url_text,
                                                             WsConnectOptions options_arg) {
    const WsConnectOptions options = std::move(options_arg);  // the frame's own copy, for the lambda below
    auto context = impl->trust.context();
    if (!context) co_return context.failure();
    auto parsed = parse_net_url(url_text, "wss");
    if (!parsed) co_return parsed.failure();
    const NetUrl url = std::move(parsed).value();
    if (auto checked = check_headers(options.headers); !checked) co_return checked.failure();
    const auto deadline = Clock::now() + options.deadline.value_or(impl->config.ws_connect_deadline);

    auto session = std::make_shared<WebSocketSession::Impl>(strand, **context, url.host);
    auto& ws = session->ws;
    if (auto opened = co_await open_tls(ws.next_layer(), url, impl->config, deadline); !opened) co_return opened.failure();

    ws.read_message_max(options.max_message_bytes.value_or(impl->config.ws_max_message_bytes));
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
    std::weak_ptr<WebSocketSession::Impl> weak = session;
    ws.control_callback([weak](websocket::frame_type kind, beast::string_view) {
        if (kind != websocket::frame_type::pong) return;
        if (auto s = weak.lock()) s->pongs.fetch_add(1);
    });

    websocket::response_type response;
    auto [ec] = co_await ws.async_handshake(response, url.host_header(), url.target, as_result);
    if (ec) {
        close_quietly(beast::get_lowest_layer(ws));
        if (is_timeout(ec)) co_return fail(timeout_text(url.host));
        if (ec == websocket::error::upgrade_declined || response.result_int() != 0)
            co_return fail(url.host + " rechazó la conexión WebSocket (" + std::to_string(response.result_int()) + ")");
        co_return fail("La respuesta de " + url.host + " no es válida");
    }
    beast::get_lowest_layer(ws).expires_never();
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
    auto executor = co_await asio::this_coro::executor;
    auto strand = asio::make_strand(executor);
    const auto parsed = parse_net_url(url, "wss");
    std::string host = parsed ? parsed->host : "?";
    auto task = open_session(impl_, strand, std::move(url), std::move(options));
    auto connected = [](const std::shared_ptr<WebSocketSession>&) { return std::string("connected"); };
    co_return co_await run_on(strand, logged(std::string("wss"), std::move(host), std::move(task), connected));
}

WebSocketSession::WebSocketSession(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebSocketSession::~WebSocketSession() { abort(); }

Task<Result<WsMessage>> WebSocketSession::read() {
    auto impl = impl_;
    co_return co_await run_on(impl->strand, impl->read());
}

Task<Result<WsMessage>> WebSocketSession::read(Clock::time_point deadline) {
    auto impl = impl_;
    co_return co_await run_on(impl->strand, [](std::shared_ptr<Impl> impl, Clock::time_point deadline) -> Task<Result<WsMessage>> {
        impl->move_deadline(deadline);
        co_return co_await impl->read();
    }(impl, deadline));
}

void WebSocketSession::set_read_deadline(Clock::time_point deadline) {
    asio::dispatch(impl_->strand, [impl = impl_, deadline] { impl->move_deadline(deadline); });
}

void WebSocketSession::clear_read_deadline() { set_read_deadline(Clock::time_point::max()); }

Task<Status> WebSocketSession::write_text(std::string text) {
    auto impl = impl_;
    co_return co_await run_on(impl->strand, impl->write_text(std::move(text)));
}

Task<Status> WebSocketSession::ping(std::string payload) {
    auto impl = impl_;
    co_return co_await run_on(impl->strand, impl->ping(std::move(payload)));
}

Task<Status> WebSocketSession::close(std::uint16_t code, std::string reason) {
    auto impl = impl_;
    co_return co_await run_on(impl->strand, impl->close(code, std::move(reason)));
}

void WebSocketSession::abort() {
    asio::dispatch(impl_->strand, [impl = impl_] {
        if (impl->ended) return;
        impl->closed_by_us = true;
        if (!impl->end_text) impl->end_text = "La conexión con " + impl->host + " está cerrada";
        impl->drop();
    });
}

std::optional<WsMessage> WebSocketSession::peer_close() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->peer_close;
}

std::uint64_t WebSocketSession::pongs_received() const { return impl_->pongs.load(); }

const std::string& WebSocketSession::host() const { return impl_->host; }

}  // namespace vornalith
