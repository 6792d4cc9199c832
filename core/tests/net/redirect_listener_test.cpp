// The loopback redirect listener against raw browser bytes on real sockets.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "net/redirect_listener.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {
namespace {

using namespace std::chrono_literals;

// Sends `bytes` to the port and gives everything the listener answers until it closes; "refused"
// when nobody listens.
std::string send_to_listener(std::uint16_t port, const std::string& bytes) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    if (ec) return "refused";
    asio::write(socket, asio::buffer(bytes), ec);
    std::string answer;
    asio::read(socket, asio::dynamic_buffer(answer), ec);
    return answer;
}

std::string wire_page(std::string_view status_line, std::string_view html) {
    return std::string(status_line) +
           "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
           "Connection: close\r\nContent-Length: " +
           std::to_string(html.size()) + "\r\n\r\n" + std::string(html);
}

class RedirectListenerTest : public ::testing::Test {
protected:
    // Starts serving; the handler records each request and answers "/done" as the last.
    std::future<RedirectEnd> serve(RedirectLimits limits) {
        auto listener = RedirectListener::open(runtime_.executor());
        EXPECT_TRUE(listener);
        port_ = listener->port();
        RedirectHandler handler = [this](const RedirectRequest& request) -> Task<RedirectAnswer> {
            return answer(this, request.get, request.target);
        };
        return asio::co_spawn(runtime_.executor(), listener->serve(std::move(handler), limits, stop_), asio::use_future);
    }

    static Task<RedirectAnswer> answer(RedirectListenerTest* self, bool get, std::string target) {
        {
            std::lock_guard lock(self->mutex_);
            self->seen_.push_back(get ? target : "not a GET");
        }
        if (!get) co_return RedirectAnswer{RedirectAnswer::Page{400, "bad"}, false};
        if (target == "/silent") co_return RedirectAnswer{std::nullopt, false};
        co_return RedirectAnswer{RedirectAnswer::Page{target == "/done" ? 200u : 404u, "<p>" + target + "</p>"},
                                 target == "/done"};
    }

    std::vector<std::string> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    Runtime runtime_{Runtime::Options{2, 1, "net-test"}};
    CancellationToken stop_;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

TEST_F(RedirectListenerTest, EachConnectionGetsOneAnswerUntilTheLastOne) {
    RedirectLimits limits;
    limits.read_timeout = 200ms;
    auto served = serve(limits);
    const std::string host = "\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
    struct Case {
        std::string request;
        std::string answer;
    };
    const Case cases[] = {
        {"GET /?state=a%2Bb&code=c HTTP/1.1" + host, wire_page("HTTP/1.1 404 Not Found", "<p>/?state=a%2Bb&code=c</p>")},
        {"GET /silent HTTP/1.0" + host, ""},
        {"POST / HTTP/1.1\r\nContent-Length: 0" + host, wire_page("HTTP/1.1 400 Bad Request", "bad")},
        {"GET / HTTP/1.1\r\nno colon here" + host, wire_page("HTTP/1.1 400 Bad Request", "bad")},
        {"not http at all\r\n\r\n", wire_page("HTTP/1.1 400 Bad Request", "bad")},
        // Never seen by the handler: a head over the limit, one that does not end in time, one that
        // never starts.
        {"GET /" + std::string(20 * 1024, 'a') + " HTTP/1.1" + host, ""},
        {"GET /slow HTTP/1.1\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(send_to_listener(port_, c.request), c.answer) << c.request.substr(0, 40);
    EXPECT_EQ(seen(), (std::vector<std::string>{"/?state=a%2Bb&code=c", "/silent", "not a GET", "not a GET", "not a GET"}));

    EXPECT_EQ(send_to_listener(port_, "GET /done HTTP/1.1" + host), wire_page("HTTP/1.1 200 OK", "<p>/done</p>"));
    ASSERT_EQ(served.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(served.get(), RedirectEnd::answered);
    EXPECT_EQ(send_to_listener(port_, "GET /done HTTP/1.1" + host), "refused");
}

TEST_F(RedirectListenerTest, TheLifetimeOrTheStopEndsTheListening) {
    RedirectLimits short_life;
    short_life.lifetime = 100ms;
    auto expired = serve(short_life);
    ASSERT_EQ(expired.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(expired.get(), RedirectEnd::expired);
    EXPECT_EQ(send_to_listener(port_, "GET /done HTTP/1.1\r\n\r\n"), "refused");

    // A stop while a browser's request is on its way: it gets no answer, and the port closes.
    auto stopped = serve(RedirectLimits{});
    asio::io_context io;
    asio::ip::tcp::socket browser(io);
    browser.connect({asio::ip::make_address("127.0.0.1"), port_});
    asio::write(browser, asio::buffer(std::string("GET /done HTTP/1.1\r\n")));
    stop_.cancel();
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(stopped.get(), RedirectEnd::stopped);
    std::string answer;
    boost::system::error_code ec;
    asio::read(browser, asio::dynamic_buffer(answer), ec);
    EXPECT_EQ(answer, "");
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(send_to_listener(port_, "GET /done HTTP/1.1\r\n\r\n"), "refused");
}

}  // namespace
}  // namespace vornalith
