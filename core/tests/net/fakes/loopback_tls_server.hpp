#pragma once
// Loopback TLS fakes for the tests of every outside connector: an HTTPS and WSS server on
// 127.0.0.1 with scripted replies, over real TLS with a throwaway CA made when the server starts.
//
// Use from another module's tests: link `vornalith_net_testing` (declared in core/CMakeLists.txt
// right after the net module), then
//
//   #include "net/fakes/loopback_tls_server.hpp"
//   net_testing::LoopbackTlsServer server;
//   server.route("POST", "/oauth2/device", net_testing::FakeReply::json(200, R"({"device_code":"x"})"));
//   TwitchAuth auth(server.origin(), server.net_config());   // trusts the fake's CA
//   ... co_await auth.start() ...
//   EXPECT_EQ(server.requests().at(0).body, "client_id=...");
//
// The server runs its own threads (one per connection, blocking I/O) and is stopped and joined by
// its destructor; handlers run on those threads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.hpp"
#include "net/net_config.hpp"

namespace vornalith::net_testing {

// Which certificate the server presents.
enum class ServerCertificate {
    valid,        // for 127.0.0.1 and localhost, issued by the test CA
    other_name,   // for other.invalid only, issued by the test CA
    expired,      // for 127.0.0.1, issued by the test CA, expired yesterday
    self_signed,  // for 127.0.0.1, signed by its own key
    unknown_ca,   // for 127.0.0.1, issued by a second CA that is not in ca_file()
    test_names,   // for 127.0.0.1, localhost, kTestHostName and *.kTestHostName, issued by the test CA
};

// A name of the reserved .test domain that only a client told to (NetConfig::host_addresses)
// reaches, on this server; the test_names certificate carries it and the names one label below it.
inline constexpr std::string_view kTestHostName = "eventsub.vornalith.test";

struct FakeRequest {
    std::string method;
    std::string target;  // path and query as received
    HttpHeaders headers;
    std::string body;
    std::string path() const;   // the target without its query
    std::string query() const;  // the text after "?", empty without one
};

struct FakeReply {
    enum class Mode {
        answer,        // status, headers and body, then the connection is closed
        never_answer,  // reads the request and sends nothing, until the client goes away
        endless_body,  // a 200 with a huge Content-Length and body bytes until the client goes away
    };
    int status = 200;
    HttpHeaders headers;  // Content-Length is added
    std::string body;
    Mode mode = Mode::answer;

    static FakeReply text(int status, std::string body, std::string content_type = "text/plain");
    static FakeReply json(int status, std::string body);
    static FakeReply redirect(std::string location, int status = 302);
    static FakeReply never_answer();
    static FakeReply endless_body();
};

using FakeHandler = std::function<FakeReply(const FakeRequest&)>;

// One accepted WebSocket, as its handler sees it (blocking calls on the connection's thread).
class FakeWsPeer {
public:
    virtual ~FakeWsPeer() = default;
    virtual const FakeRequest& upgrade() const = 0;  // the upgrade request
    // The next text message; none once the client closed or went away (see close_code()).
    virtual std::optional<std::string> read_text() = 0;
    virtual void write_text(std::string_view text) = 0;
    virtual void ping(std::string_view payload = {}) = 0;
    virtual void close(std::uint16_t code, std::string_view reason = {}) = 0;
    // Drops the TCP connection without a close frame.
    virtual void drop() = 0;
    // The client's close code once read_text() returned none because of a close frame.
    virtual std::optional<std::uint16_t> close_code() const = 0;
    virtual std::string close_reason() const = 0;
    virtual std::uint64_t pongs_received() const = 0;  // answers to ping() seen so far
};

// Returns when the handler is done with the connection (it is then closed if still open).
using FakeWsHandler = std::function<void(FakeWsPeer&)>;

// The default WebSocket handler: echoes every text message; "close CODE REASON" makes it close with
// that code and reason, "ping PAYLOAD" makes it ping the client first and then echo
// "pong-count N" once the client's pong arrived.
void echo_ws_handler(FakeWsPeer& peer);

class LoopbackTlsServer {
public:
    explicit LoopbackTlsServer(ServerCertificate certificate = ServerCertificate::valid);
    ~LoopbackTlsServer();
    LoopbackTlsServer(const LoopbackTlsServer&) = delete;
    LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;

    std::uint16_t port() const;
    std::string origin() const;     // "https://127.0.0.1:PORT"
    std::string ws_origin() const;  // "wss://127.0.0.1:PORT"
    std::string url(std::string_view target) const;     // origin() + target
    std::string ws_url(std::string_view target) const;  // ws_origin() + target

    // The PEM file of the test CA (in a temporary folder removed with the server).
    const std::string& ca_file() const;
    // A NetConfig that trusts the test CA (and the system's store, as always).
    NetConfig net_config() const;
    // net_config() that also connects `names` (kTestHostName and names below it) to this server.
    NetConfig net_config_resolving(std::initializer_list<std::string_view> names) const;

    // Answers `method` on `path` (the target without its query) with `reply`; replaces an earlier
    // route of the same method and path.
    void route(std::string method, std::string path, FakeReply reply);
    // Called for requests no route matches (default: 404 with an empty body).
    void handle(FakeHandler handler);
    // Called for each WebSocket upgrade (default: echo_ws_handler).
    void websocket(FakeWsHandler handler);

    // Every HTTP request and WebSocket upgrade received so far, in order.
    std::vector<FakeRequest> requests() const;
    // TLS handshakes completed so far.
    std::size_t handshakes() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vornalith::net_testing
