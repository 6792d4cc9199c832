// The WebSocket client against the loopback TLS fakes' WSS server.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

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

}  // namespace
}  // namespace vornalith
