// The WebSocket client against the loopback TLS fakes' WSS server.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>
#include <variant>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "net/fakes/loopback_tls_server.hpp"
#include "net/websocket_client.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {
namespace {

using net_testing::FakeWsPeer;
using net_testing::LoopbackTlsServer;
using net_testing::ServerCertificate;
using namespace std::chrono_literals;
using Session = std::shared_ptr<WebSocketSession>;

class WebSocketTest : public ::testing::Test {
protected:
    Session connect(std::string target = "/ws", WsConnectOptions options = {}) {
        WebSocketClient client(server_.net_config());
        auto session = block_on(runtime_, [&]() -> Task<Result<Session>> {
            co_return co_await client.connect(server_.ws_url(target), std::move(options));
        });
        EXPECT_TRUE(session.ok()) << session.error();
        return session.ok() ? *session : nullptr;
    }
    Status write(const Session& s, std::string text) {
        return block_on(runtime_, [&]() -> Task<Status> { co_return co_await s->write_text(std::move(text)); });
    }
    Result<WsMessage> read(const Session& s) {
        return block_on(runtime_, [&]() -> Task<Result<WsMessage>> { co_return co_await s->read(); });
    }
    std::string read_text(const Session& s) {
        auto m = read(s);
        if (!m) return "error: " + m.error();
        return m->kind == WsMessage::Kind::text ? m->text : "close";
    }

    Runtime runtime_{Runtime::Options{2, 1, "net-test"}};
    LoopbackTlsServer server_;
};

TEST_F(WebSocketTest, TextFramesAreEchoedAndPingsAnsweredBothWays) {
    WsConnectOptions options;
    options.headers.set("Client-Id", "cid");
    auto s = connect("/ws?v=1", options);
    ASSERT_TRUE(s);
    ASSERT_TRUE(write(s, "hello").ok());
    EXPECT_EQ(read_text(s), "hello");
    // The server pings; the client answers while it reads.
    ASSERT_TRUE(write(s, "ping abc").ok());
    EXPECT_EQ(read_text(s), "pinged");
    ASSERT_TRUE(write(s, "pongs?").ok());
    EXPECT_EQ(read_text(s), "pongs 1");
    // The client pings; the server's pong is seen before the echo that follows it.
    ASSERT_TRUE(block_on(runtime_, [&]() -> Task<Status> { co_return co_await s->ping("p"); }).ok());
    ASSERT_TRUE(write(s, "after").ok());
    EXPECT_EQ(read_text(s), "after");
    EXPECT_EQ(s->pongs_received(), 1u);

    auto upgrade = server_.requests().at(0);
    EXPECT_EQ(upgrade.target, "/ws?v=1");
    EXPECT_EQ(upgrade.headers.get("client-id"), "cid");
}

TEST_F(WebSocketTest, ThePeersCloseCodeAndReasonAreReported) {
    auto s = connect();
    ASSERT_TRUE(s);
    ASSERT_TRUE(write(s, "close 4003 connection unused").ok());
    auto m = read(s);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->kind, WsMessage::Kind::close);
    EXPECT_EQ(m->close_code, 4003);
    EXPECT_EQ(m->close_reason, "connection unused");
    ASSERT_TRUE(s->peer_close());
    EXPECT_EQ(s->peer_close()->close_code, 4003);
    auto after = write(s, "x");
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.error(), "127.0.0.1 cerró la conexión (4003)");
}

TEST_F(WebSocketTest, TheClientsCloseCodeReachesThePeer) {
    std::promise<std::pair<std::optional<std::uint16_t>, std::string>> seen;
    server_.websocket([&](FakeWsPeer& peer) {
        while (peer.read_text()) {
        }
        seen.set_value({peer.close_code(), peer.close_reason()});
    });
    auto s = connect();
    ASSERT_TRUE(s);
    ASSERT_TRUE(block_on(runtime_, [&]() -> Task<Status> { co_return co_await s->close(4000, "bye"); }).ok());
    auto [code, reason] = seen.get_future().get();
    EXPECT_EQ(code, 4000);
    EXPECT_EQ(reason, "bye");
    EXPECT_EQ(read(s).error(), "La conexión con 127.0.0.1 está cerrada");
}

TEST_F(WebSocketTest, TheReadDeadlineDropsASilentPeerAndCanBeMoved) {
    std::atomic<bool> done{false};
    server_.websocket([&](FakeWsPeer& peer) {
        // Silent until asked, then one late message.
        while (auto m = peer.read_text()) {
            if (*m == "later") {
                std::this_thread::sleep_for(300ms);
                peer.write_text("late");
            }
        }
        done = true;
    });
    auto s = connect();
    ASSERT_TRUE(s);
    // Moved later before it passes: the late message is still read.
    s->set_read_deadline(std::chrono::steady_clock::now() + 100ms);
    s->set_read_deadline(std::chrono::steady_clock::time_point::max());
    ASSERT_TRUE(write(s, "later").ok());
    EXPECT_EQ(read_text(s), "late");

    // Moved earlier while a read waits: the read ends with the timeout.
    auto pending = std::async(std::launch::async, [&] { return read(s); });
    std::this_thread::sleep_for(50ms);
    s->set_read_deadline(std::chrono::steady_clock::now());
    auto m = pending.get();
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), "127.0.0.1 no envió nada a tiempo");
    EXPECT_EQ(write(s, "x").error(), "127.0.0.1 no envió nada a tiempo");

    // A deadline given with the read.
    auto s2 = connect();
    ASSERT_TRUE(s2);
    auto timed = block_on(runtime_, [&]() -> Task<Result<WsMessage>> {
        co_return co_await s2->read(std::chrono::steady_clock::now() + 100ms);
    });
    ASSERT_FALSE(timed.ok());
    EXPECT_EQ(timed.error(), "127.0.0.1 no envió nada a tiempo");
}

// The coroutine that connected a session runs its operations itself, on the session's strand; a
// read deadline moved on at every message holds while messages keep coming, and passes once they
// stop.
TEST_F(WebSocketTest, TheConnectingTaskReadsItselfWithADeadlineMovedAtEveryMessage) {
    std::promise<void> client_done;
    server_.websocket([&, done = client_done.get_future().share()](FakeWsPeer& peer) {
        if (peer.read_text() != "go") return;
        // Four messages 150 ms apart: together longer than one deadline of 400 ms.
        for (const char* text : {"1", "2", "3", "4"}) {
            std::this_thread::sleep_for(150ms);
            peer.write_text(text);
        }
        // Silent; the connection goes only after the client is done, or after 5 s if the
        // client's deadline never passes.
        done.wait_for(5s);
        peer.drop();
    });
    WebSocketClient client(server_.net_config());
    const auto seen = block_on(runtime_, [&]() -> Task<std::vector<std::string>> {
        auto session = co_await client.connect(server_.ws_url("/ws"));
        if (!session) co_return std::vector<std::string>{"connect: " + session.error()};
        std::vector<std::string> out;
        (void)co_await (*session)->write_text("go");
        for (;;) {
            WsRead read = co_await (*session)->receive(std::chrono::steady_clock::now() + 400ms);
            if (const auto* failure = std::get_if<WsFailure>(&read)) {
                out.push_back(failure->text);
                co_return out;
            }
            out.push_back(std::get<WsMessage>(read).text);
        }
    });
    client_done.set_value();
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3", "4", "127.0.0.1 no envió nada a tiempo"}));
}

// A read that loses a race is cancelled alike whether it runs in the connecting task itself or is
// handed to the session's strand from another task: the race ends at once and the session with it.
TEST_F(WebSocketTest, AReadThatLosesARaceIsCancelledInTheConnectingTaskAsFromAnother) {
    using namespace asio::experimental::awaitable_operators;
    auto lose_race = [](const Session& s) -> Task<std::string> {
        auto read = [](const Session& s) -> Task<std::string> {
            WsRead got = co_await s->receive();
            co_return std::holds_alternative<WsMessage>(got) ? "a message" : std::get<WsFailure>(got).text;
        };
        asio::steady_timer timer(co_await asio::this_coro::executor, 50ms);
        auto raced = co_await (read(s) || timer.async_wait(asio::use_awaitable));
        co_return raced.index() == 1 ? "timer won" : "read won with " + std::get<0>(raced);
    };
    auto end_text = [](const WsRead& read) {
        const auto* failure = std::get_if<WsFailure>(&read);
        return failure && failure->kind == WsFailure::Kind::closed ? failure->text : std::string("not closed");
    };
    WebSocketClient client(server_.net_config());
    // In the connecting task.
    const auto own = block_on(runtime_, [&]() -> Task<std::pair<std::string, std::string>> {
        auto session = co_await client.connect(server_.ws_url("/ws"));
        if (!session) co_return std::pair{"connect: " + session.error(), std::string()};
        std::string race = co_await lose_race(*session);
        co_return std::pair{race, end_text(co_await (*session)->receive())};
    });
    // From another task.
    auto s = connect();
    ASSERT_TRUE(s);
    const std::string race = block_on(runtime_, [&]() -> Task<std::string> { co_return co_await lose_race(s); });
    const std::string after = end_text(block_on(runtime_, [&]() -> Task<WsRead> { co_return co_await s->receive(); }));
    EXPECT_EQ(own.first, "timer won");
    EXPECT_EQ(race, "timer won");
    EXPECT_EQ(own.second, after);
    EXPECT_EQ(after, "Se perdió la conexión con 127.0.0.1");
}

TEST_F(WebSocketTest, APeerThatDropsTheConnectionEndsTheSession) {
    server_.websocket([](FakeWsPeer& peer) {
        peer.read_text();
        peer.drop();
    });
    auto s = connect();
    ASSERT_TRUE(s);
    ASSERT_TRUE(write(s, "x").ok());
    auto m = read(s);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), "127.0.0.1 cerró la conexión");
}

TEST_F(WebSocketTest, AReadTellsHowTheSessionEnded) {
    // The peer's close frame is a message; every other end is a failure of its own kind, with the
    // text that read() gives.
    server_.websocket([](FakeWsPeer& peer) {
        while (auto m = peer.read_text()) {
            if (*m == "drop") peer.drop();
            if (*m == "close") peer.close(4001, "bye");
        }
    });
    auto receive = [&](const Session& s) {
        return block_on(runtime_, [&]() -> Task<WsRead> { co_return co_await s->receive(); });
    };
    struct Case {
        std::string name;
        std::function<Task<WsRead>(const Session&)> end;
        std::optional<WsFailure::Kind> kind;  // none: the close message
        std::string text;
    };
    const Case cases[] = {
        {"peer drops",
         [](const Session& s) -> Task<WsRead> {
             (void)co_await s->write_text("drop");
             co_return co_await s->receive();
         },
         WsFailure::Kind::ended, "127.0.0.1 cerró la conexión"},
        {"peer closes",
         [](const Session& s) -> Task<WsRead> {
             (void)co_await s->write_text("close");
             co_return co_await s->receive();
         },
         std::nullopt, ""},
        {"deadline",
         [](const Session& s) -> Task<WsRead> { co_return co_await s->receive(std::chrono::steady_clock::now() + 50ms); },
         WsFailure::Kind::timeout, "127.0.0.1 no envió nada a tiempo"},
        {"abort",
         [](const Session& s) -> Task<WsRead> {
             s->abort();
             co_return co_await s->receive();
         },
         WsFailure::Kind::closed, "La conexión con 127.0.0.1 está cerrada"},
    };
    for (const auto& c : cases) {
        auto s = connect();
        ASSERT_TRUE(s) << c.name;
        WsRead got = block_on(runtime_, [&]() -> Task<WsRead> { co_return co_await c.end(s); });
        if (!c.kind) {
            ASSERT_TRUE(std::holds_alternative<WsMessage>(got)) << c.name;
            EXPECT_EQ(std::get<WsMessage>(got).kind, WsMessage::Kind::close);
            EXPECT_EQ(std::get<WsMessage>(got).close_code, 4001);
        } else {
            ASSERT_TRUE(std::holds_alternative<WsFailure>(got)) << c.name;
            EXPECT_EQ(std::get<WsFailure>(got).kind, *c.kind) << c.name;
            EXPECT_EQ(std::get<WsFailure>(got).text, c.text) << c.name;
        }
        // Afterwards every operation finds the session closed, and says how it ended.
        WsRead again = receive(s);
        ASSERT_TRUE(std::holds_alternative<WsFailure>(again)) << c.name;
        EXPECT_EQ(std::get<WsFailure>(again).kind, WsFailure::Kind::closed) << c.name;
        EXPECT_EQ(std::get<WsFailure>(again).text, c.kind ? c.text : "127.0.0.1 cerró la conexión (4001)") << c.name;
    }
}

TEST(WebSocketTrust, WssPeersGetTheSameChecksAsHttps) {
    Runtime runtime(Runtime::Options{2, 1, "net-test"});
    LoopbackTlsServer server(ServerCertificate::other_name);
    WebSocketClient client(server.net_config());
    // By name, the host-name branch of the certificate check: the trusted CA's certificate for
    // another name does not pass for localhost.
    const std::string by_name = "wss://localhost:" + std::to_string(server.port()) + "/ws";
    for (auto [url, error] : {std::pair{server.ws_url("/ws"), "El certificado de 127.0.0.1 es de otro nombre"},
                              std::pair{by_name, "El certificado de localhost es de otro nombre"},
                              std::pair{server.url("/ws"), "Solo se admiten direcciones wss"}}) {
        auto session = block_on(runtime, [&]() -> Task<Result<Session>> { co_return co_await client.connect(url); });
        ASSERT_FALSE(session.ok()) << url;
        EXPECT_EQ(session.error(), error);
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(server.handshakes(), 0u);

    // The test CA's certificate for localhost passes by that name; a header value with a line
    // break is refused before the upgrade request goes out.
    LoopbackTlsServer named;
    WebSocketClient named_client(named.net_config());
    const std::string named_url = "wss://localhost:" + std::to_string(named.port()) + "/ws";
    auto session = block_on(runtime, [&]() -> Task<Result<Session>> { co_return co_await named_client.connect(named_url); });
    ASSERT_TRUE(session.ok()) << session.error();
    EXPECT_EQ(named.requests().at(0).headers.get("host"), "localhost:" + std::to_string(named.port()));
    WsConnectOptions injected;
    injected.headers.set("Client-Id", "cid\nX-Injected: 1");
    auto refused = block_on(runtime, [&]() -> Task<Result<Session>> { co_return co_await named_client.connect(named_url, injected); });
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "La solicitud tiene un encabezado no válido");
    EXPECT_EQ(named.requests().size(), 1u);
}

TEST(LoopbackWebSocket, OnlyLoopbackAddressesAreReachedInPlainWs) {
    Runtime runtime(Runtime::Options{2, 1, "net-test"});
    // A listener on 127.0.0.1: on Linux a connect to 0.0.0.0 would reach it.
    asio::io_context io;
    asio::ip::tcp::acceptor listener(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const std::uint16_t port = listener.local_endpoint().port();
    auto connect = [&](std::string host) {
        return block_on(runtime, [&]() -> Task<std::variant<Session, WsFailure>> {
            WsConnectOptions options;
            options.deadline = 20s;
            co_return co_await connect_loopback_websocket(host, port, std::move(options));
        });
    };
    for (std::string host : {"0.0.0.0", "192.0.2.1", "localhost", "example.com", "::1", "[2001:db8::1]", "[::ffff:127.0.0.1]", ""}) {
        auto out = connect(host);
        ASSERT_TRUE(std::holds_alternative<WsFailure>(out)) << host;
        EXPECT_EQ(std::get<WsFailure>(out).kind, WsFailure::Kind::failed) << host;
        EXPECT_EQ(std::get<WsFailure>(out).text, "Solo se admiten direcciones locales") << host;
    }
    listener.non_blocking(true);
    boost::system::error_code none_waiting;
    listener.accept(none_waiting);
    EXPECT_EQ(none_waiting, asio::error::would_block);

    // A loopback peer that is no WebSocket server, and a port where nobody listens.
    std::thread peer([&] {
        boost::system::error_code ec;
        auto socket = listener.accept(ec);
        while (ec == asio::error::would_block) {
            std::this_thread::sleep_for(5ms);
            socket = listener.accept(ec);
        }
        socket.non_blocking(false);
        socket.write_some(asio::buffer(std::string_view("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")), ec);
    });
    auto declined = connect("127.0.0.1");
    peer.join();
    ASSERT_TRUE(std::holds_alternative<WsFailure>(declined));
    EXPECT_EQ(std::get<WsFailure>(declined).text, "127.0.0.1 rechazó la conexión WebSocket (404)");
    listener.close();
    auto refused = connect("127.0.0.1");
    ASSERT_TRUE(std::holds_alternative<WsFailure>(refused));
    EXPECT_EQ(std::get<WsFailure>(refused).kind, WsFailure::Kind::failed);
    EXPECT_EQ(std::get<WsFailure>(refused).text, "No se pudo conectar con 127.0.0.1");
}

}  // namespace
}  // namespace vornalith
