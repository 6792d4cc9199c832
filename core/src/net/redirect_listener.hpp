#pragma once
// A one-shot HTTP listener on 127.0.0.1 for a browser that comes back from a sign-in page (the
// loopback redirect of OAuth's flow for installed applications), served through Beast. Each
// connection carries one request: its head is read within a time limit, the handler says what to
// answer (a short HTML page, or nothing), and the connection is closed. The listener stops at the
// first answer that says so, when its lifetime passes or when its stop token is cancelled; its
// port closes with it. Beast stays inside redirect_listener.cpp.
//
// Request targets carry the sign-in's code and state: nothing here logs them, and the memory that
// held them is zeroed when it is released.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/cancellation.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

struct RedirectRequest {
    // A GET request; false for another method and for a head that is no valid HTTP.
    bool get = false;
    // The request target as sent (path and query) of a GET request; zeroed once the handler is done.
    std::string target;
};

struct RedirectAnswer {
    // Sent as "HTTP/1.1 {status} {reason}" with Content-Type "text/html; charset=utf-8",
    // Cache-Control "no-store", Referrer-Policy "no-referrer", Connection "close" and the length.
    struct Page {
        unsigned status = 200;
        std::string html;
    };
    std::optional<Page> page;  // none: the connection is closed without an answer
    bool last = false;         // the listener stops after this request
};

using RedirectHandler = std::function<Task<RedirectAnswer>(const RedirectRequest&)>;

struct RedirectLimits {
    std::chrono::milliseconds lifetime{std::chrono::seconds(180)};
    // Reading one request's head. A request that is not read in time, whose head is longer than
    // `head_limit`, or whose peer goes away, is closed without an answer and the handler never
    // sees it.
    std::chrono::milliseconds read_timeout{std::chrono::seconds(10)};
    std::size_t head_limit = 16 * 1024;
};

enum class RedirectEnd {
    answered,  // an answer was the last
    expired,   // the lifetime passed first
    stopped,   // the stop token was cancelled first
};

class RedirectListener {
public:
    // Binds 127.0.0.1 on a port the system picks (accepting from then on); none when no port
    // could be bound. A listener that is never served closes its port when it is dropped.
    static std::optional<RedirectListener> open(Executor executor);

    std::uint16_t port() const;

    // Serves the requests one at a time until one of the ends; then closes the port. A connection
    // that comes in once the token is cancelled is not served. Call once.
    Task<RedirectEnd> serve(RedirectHandler handler, RedirectLimits limits, CancellationToken stop) const;

    struct Impl;

private:
    explicit RedirectListener(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

}  // namespace vornalith
