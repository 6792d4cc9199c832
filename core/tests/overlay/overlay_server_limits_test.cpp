// The HTTP side's own limits and its stop: a slow header, an oversize header, bodies of any size,
// the cap on open connections (none unless one is set), and a stop that closes idle connections
// while feed sessions carry on. Limits are set small here so each case ends quickly; nothing
// measures time.
#include <gtest/gtest.h>

#include "overlay_test_server.hpp"

namespace vornalith::testing {
namespace {

// A connection that sends what it is given and reports whether the server then closed it without
// answering.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port) {
        socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
        limit_reads(socket_);
    }
    void send(const std::string& text) { boost::asio::write(socket_, boost::asio::buffer(text)); }
    // True when the server closed the connection; the bytes it sent first land in `received`.
    bool closed_by_server(std::string* received = nullptr) {
        std::string all;
        char chunk[4096];
        for (;;) {
            beast::error_code ec;
            std::size_t n = socket_.read_some(boost::asio::buffer(chunk), ec);
            all.append(chunk, n);
            if (ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset) break;
            if (ec) return false;  // the read limit passed: still open
        }
        if (received) *received = all;
        return true;
    }
    // One response read off the connection; its status, or 0 when none came.
    unsigned read_status() {
        http::response<http::string_body> response;
        beast::error_code ec;
        http::read(socket_, buffer_, response, ec);
        return ec ? 0 : response.result_int();
    }

private:
    boost::asio::io_context io_;
    tcp::socket socket_{io_};
    beast::flat_buffer buffer_;
};

std::string health_request(const OverlayTestServer& server, bool keep_alive) {
    return "GET /health HTTP/1.1\r\nHost: " + server.host() + "\r\n" + (keep_alive ? "" : "Connection: close\r\n") +
           "\r\n";
}

TEST(OverlayServerLimits, AHeaderThatDoesNotArriveInTimeEndsTheConnection) {
    OverlayServerLimits limits;
    limits.header_read_timeout = std::chrono::milliseconds(200);
    OverlayTestServer server(limits);
    RawConnection slow(server.port);
    slow.send("GET /health HTTP/1.1\r\nHost: " + server.host() + "\r\n");
    std::string received;
    EXPECT_TRUE(slow.closed_by_server(&received));
    EXPECT_EQ(received, "");
    EXPECT_EQ(get(server, "/health").status, 200u);
}

TEST(OverlayServerLimits, AnOversizeHeaderIsNotServed) {
    OverlayTestServer server;
    RawConnection big(server.port);
    big.send("GET /health HTTP/1.1\r\nHost: " + server.host() + "\r\nX-Filler: " + std::string(9000, 'a') +
             "\r\n\r\n");
    std::string received;
    EXPECT_TRUE(big.closed_by_server(&received));
    EXPECT_EQ(received.find("vornalith overlay renderer"), std::string::npos);
}

TEST(OverlayServerLimits, ConnectionsBeyondTheCapAreClosedAndTheCapFreesUp) {
    OverlayServerLimits limits;
    limits.max_connections = 2;
    OverlayTestServer server(limits);
    auto first = std::make_unique<RawConnection>(server.port);
    RawConnection second(server.port);
    // Both are served, and stay open on keep-alive.
    first->send(health_request(server, true));
    second.send(health_request(server, true));
    EXPECT_EQ(first->read_status(), 200u);
    EXPECT_EQ(second.read_status(), 200u);
    RawConnection third(server.port);
    third.send(health_request(server, true));
    std::string received;
    EXPECT_TRUE(third.closed_by_server(&received));
    EXPECT_EQ(received, "");
    // Once one closes, a new connection is served (as soon as the server has seen the close).
    first.reset();
    HttpReply reply;
    for (int i = 0; i < 100 && reply.status != 200; ++i) {
        boost::asio::io_context io;
        tcp::socket socket(io);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), server.port});
        limit_reads(socket, 2);
        boost::asio::write(socket, boost::asio::buffer(health_request(server, false)));
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        beast::error_code ec;
        http::read(socket, buffer, response, ec);
        if (!ec) reply.status = response.result_int();
    }
    EXPECT_EQ(reply.status, 200u);
}

TEST(OverlayServerLimits, RequestBodiesOfAnySizeAreDroppedAndTheRequestIsAnswered) {
    OverlayTestServer server;
    std::string chunked_body;
    for (int i = 0; i < 64; ++i) chunked_body += "8000\r\n" + std::string(0x8000, 'c') + "\r\n";
    chunked_body += "0\r\n\r\n";
    struct Case {
        std::string method, target, body_lines, body;
        unsigned status;
    } cases[] = {
        {"GET", "/health", "Content-Length: 5\r\n", "hola!", 200},
        {"GET", "/health", "Content-Length: 102400\r\n", std::string(102400, 'a'), 200},
        {"POST", "/health", "Content-Length: 2097152\r\n", std::string(2097152, 'b'), 405},
        {"PUT", "/renderer.js", "Transfer-Encoding: chunked\r\n", chunked_body, 405},
        {"GET", "/nada", "Content-Length: 70000\r\n", std::string(70000, 'd'), 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target + " " + std::to_string(c.body.size()));
        RawConnection connection(server.port);
        connection.send(c.method + " " + c.target + " HTTP/1.1\r\nHost: " + server.host() + "\r\n" + c.body_lines +
                        "\r\n" + c.body);
        EXPECT_EQ(connection.read_status(), c.status);
        // The body was taken off the connection: the next request on it is answered too.
        connection.send(health_request(server, false));
        EXPECT_EQ(connection.read_status(), 200u);
    }
}

TEST(OverlayServerLimits, TheServerSetsNoCapOnOpenConnections) {
    OverlayTestServer server;
    for (std::size_t count : {65u, 100u}) {
        SCOPED_TRACE(count);
        std::vector<std::unique_ptr<RawConnection>> open;
        for (std::size_t i = 0; i < count; ++i) {
            open.push_back(std::make_unique<RawConnection>(server.port));
            open.back()->send(health_request(server, true));
        }
        for (auto& connection : open) EXPECT_EQ(connection->read_status(), 200u);
        // All of them are still open and served.
        for (auto& connection : open) connection->send(health_request(server, true));
        for (auto& connection : open) EXPECT_EQ(connection->read_status(), 200u);
    }
}

TEST(OverlayServerLimits, AStopClosesIdleConnectionsAndTheListenerButLeavesFeedsRunning) {
    OverlayTestServer server;
    auto stored = server.save_overlay();
    FeedClient page;
    ASSERT_TRUE(page.open(server, feed_target(stored)));
    ASSERT_TRUE(page.read());
    RawConnection idle(server.port);
    idle.send(health_request(server, true));
    ASSERT_EQ(idle.read_status(), 200u);

    server.stop.cancel();
    EXPECT_TRUE(idle.closed_by_server());
    // The server's task ends once its last HTTP connection has closed; the feed does not count.
    EXPECT_EQ(server.served.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // The port is released once the server has stopped.
    bool released = false;
    for (int i = 0; i < 200 && !released; ++i) {
        boost::asio::io_context io;
        tcp::socket probe(io);
        beast::error_code ec;
        probe.connect({boost::asio::ip::make_address("127.0.0.1"), server.port}, ec);
        released = bool(ec);
        if (!released) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(released);

    BusMessage marker = bus::sound("sigue", 1.0);
    server.events.publish(marker);
    EXPECT_EQ(page.read(), json::write(marker));
}

}  // namespace
}  // namespace vornalith::testing
