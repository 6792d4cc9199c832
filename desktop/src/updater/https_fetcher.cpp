#include "updater/https_fetcher.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <functional>
#include <unistd.h>

#include "policy/web_url.hpp"

namespace vornalith {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

using Sink = std::function<bool(const char*, size_t)>;

asio::awaitable<Status> fetch(asio::ssl::context& tls, WebUrl url, std::chrono::seconds timeout,
                              size_t max_bytes, Sink sink) {
    auto executor = co_await asio::this_coro::executor;
    beast::ssl_stream<beast::tcp_stream> stream(executor, tls);
    std::string port = url.port ? std::to_string(*url.port) : "443";
    if (!SSL_set_tlsext_host_name(stream.native_handle(), url.host.c_str())) co_return fail("TLS");
    stream.set_verify_mode(asio::ssl::verify_peer);
    stream.set_verify_callback(asio::ssl::host_name_verification(url.host));

    beast::get_lowest_layer(stream).expires_after(timeout);
    asio::ip::tcp::resolver resolver(executor);
    auto endpoints = co_await resolver.async_resolve(url.host, port, asio::use_awaitable);
    co_await beast::get_lowest_layer(stream).async_connect(endpoints, asio::use_awaitable);
    co_await stream.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);

    std::string target = url.path + (url.query ? "?" + *url.query : "");
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, url.host);
    req.set(http::field::user_agent, "vornalith-updater");
    co_await http::async_write(stream, req, asio::use_awaitable);

    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    parser.body_limit(max_bytes);
    co_await http::async_read_header(stream, buffer, parser, asio::use_awaitable);
    if (parser.get().result() != http::status::ok) co_return fail("HTTP " + std::to_string(parser.get().result_int()));
    std::vector<char> chunk(1 << 16);
    while (!parser.is_done()) {
        parser.get().body().data = chunk.data();
        parser.get().body().size = chunk.size();
        auto [ec, n] = co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
        (void)n;
        if (ec && ec != http::error::need_buffer) co_return fail(ec.message());
        size_t got = chunk.size() - parser.get().body().size;
        if (got && !sink(chunk.data(), got)) co_return fail("write");
    }
    // The body is complete; a missing TLS close from the server changes nothing.
    beast::error_code ignored;
    beast::get_lowest_layer(stream).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    co_return Status{};
}

Status run_fetch(asio::ssl::context& tls, const std::string& text, std::chrono::seconds timeout,
                 size_t max_bytes, Sink sink) {
    auto url = parse_web_url(text);
    if (!url || url->scheme != "https" || url->host.empty() || !url->username.empty() ||
        !url->password.empty())
        return fail("Solo se admiten direcciones https");
    asio::io_context io;
    Status result = fail("Sin respuesta");
    asio::co_spawn(io, fetch(tls, *url, timeout, max_bytes, std::move(sink)),
                   [&](std::exception_ptr e, Status s) {
                       if (e) {
                           try {
                               std::rethrow_exception(e);
                           } catch (const std::exception& ex) {
                               result = fail(ex.what());
                           }
                       } else {
                           result = std::move(s);
                       }
                   });
    io.run();
    return result;
}

}  // namespace

HttpsFetcher::HttpsFetcher(std::shared_ptr<asio::ssl::context> tls, std::chrono::seconds timeout,
                           std::chrono::seconds download_timeout)
    : tls_(tls ? std::move(tls) : system_trust()), timeout_(timeout), download_timeout_(download_timeout) {}

std::shared_ptr<asio::ssl::context> HttpsFetcher::system_trust() {
    auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    ctx->set_default_verify_paths();
    ctx->set_verify_mode(asio::ssl::verify_peer);
    SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
    return ctx;
}

Result<std::string> HttpsFetcher::get(const std::string& url, size_t max_bytes) {
    std::string body;
    auto status = run_fetch(*tls_, url, timeout_, max_bytes, [&](const char* d, size_t n) {
        body.append(d, n);
        return true;
    });
    if (!status) return status.failure();
    return body;
}

Status HttpsFetcher::download(const std::string& url, int fd, size_t max_bytes) {
    return run_fetch(*tls_, url, download_timeout_, max_bytes, [fd](const char* d, size_t n) {
        while (n > 0) {
            ssize_t w = ::write(fd, d, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            d += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    });
}

}  // namespace vornalith
