#pragma once
// What the net module's two clients share under their public headers (only core/src/net includes
// this, and it brings Beast and OpenSSL with it): a client's trust anchors, the TLS connect with
// its checks and failure texts, the header checks, and the coroutine helpers that run an exchange
// on a strand and log its outcome.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/result.hpp"
#include "net/http_client.hpp"
#include "net/net_config.hpp"
#include "net/net_log.hpp"
#include "net/url.hpp"
#include "runtime/runtime.hpp"

namespace vornalith::net_detail {

namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
inline constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// The handler of a `Continuing` token: the operation's completion goes on with the work of the
// handler that started it.
template <class Handler>
struct ContinuingHandler {
    Handler handler;

    template <class... Args>
    void operator()(Args&&... args) {
        handler(std::forward<Args>(args)...);
    }
};

template <class Handler>
bool asio_handler_is_continuation(ContinuingHandler<Handler>*) {
    return true;
}

template <class Initiation>
struct ContinuingInitiation {
    Initiation initiation;

    template <class Handler, class... Args>
    void operator()(Handler&& handler, Args&&... args) {
        std::move(initiation)(ContinuingHandler<std::decay_t<Handler>>{std::forward<Handler>(handler)},
                              std::forward<Args>(args)...);
    }
};

template <class Token>
struct Continuing {
    Token token;
};

// A token like `as_result` for an operation whose completion continues the awaiting coroutine's
// own chain of work, such as a session's next read. When the operation can complete at once (the
// data is already there), Asio then queues the completion on the starting thread, which runs it
// right after its current handler, instead of waking an idle worker for it: that wake-up, and the
// session's data moving to the other core, would otherwise come with every message.
inline constexpr Continuing<std::decay_t<decltype(as_result)>> as_continuing_result{as_result};

// True when `executor` is `strand` itself: a coroutine whose executor it is runs on that strand
// and resumes there after every suspension.
template <class Strand>
bool is_strand(const Executor& executor, const Strand& strand) {
    const Strand* own = executor.target<Strand>();
    return own != nullptr && *own == strand;
}

// Runs `task` on `strand` and resumes the caller with its result on the caller's own executor; a
// cancellation of the caller reaches the task on its strand. A caller that already runs on
// `strand` (a session's own task) runs the task in its own coroutine, with no hand-off between
// threads: its cancellation then reaches the task as it reaches its own operations.
template <class T, class Strand>
Task<T> run_on(Strand strand, Task<T> task) {
    // Copies made in the frame, each in a statement of its own: GCC 12 loses coroutine parameters
    // used beside a co_await in one expression.
    Strand target = strand;
    const Executor caller = co_await asio::this_coro::executor;
    if (is_strand(caller, target)) co_return co_await std::move(task);
    co_return co_await run_on_strand(std::move(target), std::move(task));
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
    if (*result) write_net_log("net: " + what + " " + host + " " + describe(result->value()));
    else write_net_log("net: " + what + " " + host + " failed: " + result->error());
    co_return std::move(*result);
}

// A client's TLS context with its trust anchors (the system's store, or that and the extra CA
// file), made at the client's first connection: the connectors make their clients at start-up,
// and making a context starts the TLS library (its configuration files and much of its code),
// which an idle app never needs. Copies share the context.
class Trust {
public:
    explicit Trust(std::optional<std::filesystem::path> extra_ca_file);

    // The context every connection of the client uses, or why the extra CA file could not be read.
    Result<ssl::context*> context() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// "{host} no respondió a tiempo"
std::string timeout_text(const std::string& host);
bool is_timeout(const error_code& ec);

// An HTTP token (a method or a header name) and a header value without line breaks or NUL.
bool is_token(std::string_view text);
bool is_field_value(std::string_view text);
// Fails with "La solicitud tiene un encabezado no válido" for a field that is neither.
Status check_headers(const HttpHeaders& headers);

// Resolves (through `config`'s host addresses first), connects and completes the TLS handshake of
// `stream` with `url`'s peer, all by `deadline`: the chain and the host name (or IP literal) are
// verified, SNI is sent for names. Runs on the stream's strand. The stream's expiry stays at
// `deadline` afterwards.
Task<Status> open_tls(TlsStream& stream, const NetUrl& url, const NetConfig& config, Clock::time_point deadline);

// Shuts the connection down both ways and closes it, ignoring errors.
void close_quietly(beast::tcp_stream& layer);

}  // namespace vornalith::net_detail

namespace boost::asio {

template <class Token, class... Signatures>
struct async_result<vornalith::net_detail::Continuing<Token>, Signatures...> : async_result<Token, Signatures...> {
    template <class Initiation, class RawToken, class... Args>
    static auto initiate(Initiation&& initiation, RawToken&& token, Args&&... args) {
        return async_result<Token, Signatures...>::initiate(
            vornalith::net_detail::ContinuingInitiation<std::decay_t<Initiation>>{std::forward<Initiation>(initiation)},
            std::forward<RawToken>(token).token, std::forward<Args>(args)...);
    }
};

// The handler keeps the executor, allocator and cancellation slot of the one it wraps.
template <template <class, class> class Associator, class Handler, class DefaultCandidate>
struct associator<Associator, vornalith::net_detail::ContinuingHandler<Handler>, DefaultCandidate>
    : Associator<Handler, DefaultCandidate> {
    static typename Associator<Handler, DefaultCandidate>::type get(
        const vornalith::net_detail::ContinuingHandler<Handler>& h) noexcept {
        return Associator<Handler, DefaultCandidate>::get(h.handler);
    }
    static auto get(const vornalith::net_detail::ContinuingHandler<Handler>& h, const DefaultCandidate& c) noexcept
        -> decltype(Associator<Handler, DefaultCandidate>::get(h.handler, c)) {
        return Associator<Handler, DefaultCandidate>::get(h.handler, c);
    }
};

}  // namespace boost::asio
