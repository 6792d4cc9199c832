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
