/*
 * Performs blocking HTTPS GETs over the asynchronous HttpClient. Both public methods go through
 * run_fetch, which drives one request on its own io_context and hands the body to a sink piece by
 * piece. The sink is the difference: get gathers a string, download writes to the caller's
 * descriptor, which stays open. The calling thread waits until the request ends, so it should not
 * be the GUI thread.
 */
#include "updater/https_fetcher.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <cerrno>
#include <functional>
#include <unistd.h>

namespace vornalith {

namespace {

using Sink = std::function<bool(const char*, size_t)>;

// One GET on a private io_context; only a 200 reply's body reaches `sink`.
Status run_fetch(const HttpClient& client, const std::string& text, std::chrono::seconds timeout, size_t max_bytes,
                 Sink sink) {
    if (!parse_net_url(text, "https")) return fail("Solo se admiten direcciones https");
    HttpRequest request = HttpRequest::get(text);
    request.headers.set("User-Agent", "vornalith-updater");
    request.deadline = timeout;
    request.max_body_bytes = max_bytes;
    HttpBodySink body;
    body.head = [](const HttpResponse& head) -> Status {
        if (head.status != 200) return fail("HTTP " + std::to_string(head.status));
        return {};
    };
    body.chunk = [&sink](std::string_view bytes) -> Status {
        if (!sink(bytes.data(), bytes.size())) return fail("write");
        return {};
    };

    asio::io_context io;
    // Stays in place when the coroutine throws before assigning, since the completion handler
    // drops the exception.
    Status result = fail("Sin respuesta");
    asio::co_spawn(
        io,
        [&]() -> Task<void> {
            auto response = co_await client.send(std::move(request), std::move(body));
            result = response ? Status{} : Status(response.failure());
        },
        [](std::exception_ptr) {});
    // Returns once the coroutine has finished, which keeps its by-reference captures valid
    // throughout.
    io.run();
    return result;
}

}  // namespace

HttpsFetcher::HttpsFetcher(NetConfig net, std::chrono::seconds timeout, std::chrono::seconds download_timeout)
    : client_(std::move(net)), timeout_(timeout), download_timeout_(download_timeout) {}

Result<std::string> HttpsFetcher::get(const std::string& url, size_t max_bytes) {
    std::string body;
    auto status = run_fetch(client_, url, timeout_, max_bytes, [&](const char* d, size_t n) {
        body.append(d, n);
        return true;
    });
    if (!status) return status.failure();
    return body;
}

Status HttpsFetcher::download(const std::string& url, int fd, size_t max_bytes) {
    return run_fetch(client_, url, download_timeout_, max_bytes, [fd](const char* d, size_t n) {
        while (n > 0) {
            // A write may take fewer bytes than asked: with n = 1000 and w = 600, the loop goes on
            // with the remaining 400.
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
