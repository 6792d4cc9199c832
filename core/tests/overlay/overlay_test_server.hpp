#pragma once
// The overlay server on a loopback port of its own over a temporary store, and blocking HTTP and
// WebSocket clients that talk to it the way a browser source does.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "temp_dir.hpp"
#include "json/writer.hpp"
#include "models/fixtures.hpp"
#include "models/overlay.hpp"
#include "overlay/overlay_server.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/event_bus.hpp"
#include "runtime/runtime.hpp"
#include "store/store.hpp"

namespace vornalith::testing {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

// Core tasks outlive every test; their runtime is never torn down under them.
inline Runtime& shared_runtime() {
    static Runtime* runtime = new Runtime(Runtime::Options{4, 2, "overlay-test"});
    return *runtime;
}


// An overlay of the store and the key of its URL.
struct StoredOverlay {
    std::string id;
    std::string key;
};

inline Overlay overlay_with(std::string id, std::vector<Element> elements) {
    return Overlay{std::move(id), "Escena", 1920, 1080, std::move(elements)};
}

// A socket read that blocks at most this long, so a test that waits for an end that never comes
// fails instead of hanging.
inline void limit_reads(tcp::socket& socket, int seconds = 10) {
    timeval limit{seconds, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

class OverlayTestServer {
public:
    explicit OverlayTestServer(OverlayServerLimits limits = {}) {
        auto opened = open_store((dir_.path() / "vornalith.db").string());
        if (!opened) throw std::runtime_error(opened.error());
        store = *opened;
        tcp::acceptor listener(shared_runtime().executor(), {boost::asio::ip::make_address("127.0.0.1"), 0});
        port = listener.local_endpoint().port();
        state = OverlayServerState{store, events, slots, port};
        served = boost::asio::co_spawn(shared_runtime().executor(),
                                       serve_overlays(std::move(listener), build_overlay_router(state), stop, limits),
                                       boost::asio::use_future);
    }
    ~OverlayTestServer() { stop.cancel(); }
    OverlayTestServer(const OverlayTestServer&) = delete;
    OverlayTestServer& operator=(const OverlayTestServer&) = delete;

    StoredOverlay save(const Overlay& overlay) {
        auto saved = store->save_document("overlays", parse(overlay_to_json(overlay)));
        EXPECT_TRUE(saved) << saved.error();
        auto key = store->overlay_read_key(overlay.id);
        EXPECT_TRUE(key) << key.error();
        return {overlay.id, key ? *key : std::string()};
    }
    StoredOverlay save_overlay(std::string id = kUuid1) { return save(overlay_with(std::move(id), {valid_element()})); }

    std::string host() const { return "127.0.0.1:" + std::to_string(port); }

    std::shared_ptr<Store> store;
    EventBus events;
    Semaphore slots{kOverlayClientSlotCount};
    std::uint16_t port = 0;
    OverlayServerState state;
    CancellationToken stop;
    std::future<void> served;  // ready once the server has stopped

private:
    TempDir dir_;
};

struct HttpReply {
    unsigned status = 0;
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::string body;

    std::size_t count(const std::string& name) const { return headers.count(name); }
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// Sends the request text as it is and reads one response.
inline HttpReply send_raw(std::uint16_t port, const std::string& request, bool head = false) {
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    limit_reads(socket);
    boost::asio::write(socket, boost::asio::buffer(request));
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    parser.skip(head);
    beast::error_code ec;
    http::read(socket, buffer, parser, ec);
    HttpReply reply;
    if (ec) {
        ADD_FAILURE() << "no response: " << ec.message();
        return reply;
    }
    const auto& response = parser.get();
    reply.status = response.result_int();
    for (const auto& field : response) {
        std::string name(field.name_string());
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        reply.headers.emplace(name, std::string(field.value()));
    }
    reply.body = response.body();
    return reply;
}

// One request with the given extra header lines ("Name: value\r\n" each); Host is the server's
// unless the lines name one or `host` is set to none.
inline HttpReply send_request(const OverlayTestServer& server, const std::string& method, const std::string& target,
                              const std::string& extra_lines = "",
                              std::optional<std::string> host = std::string("default"),
                              const std::string& version = "HTTP/1.1") {
    std::string request = method + " " + target + " " + version + "\r\n";
    if (host) request += "Host: " + (*host == "default" ? server.host() : *host) + "\r\n";
    request += extra_lines + "Connection: close\r\n\r\n";
    return send_raw(server.port, request, method == "HEAD");
}

inline HttpReply get(const OverlayTestServer& server, const std::string& target) {
    return send_request(server, "GET", target);
}

inline std::string page_target(const StoredOverlay& overlay) { return "/o/" + overlay.id + "/" + overlay.key; }
inline std::string feed_target(const StoredOverlay& overlay) { return page_target(overlay) + "/ws"; }

inline constexpr const char* kUpgradeLines =
    "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Sec-WebSocket-Version: 13\r\n";

// A page's end of the feed: a blocking WebSocket client.
class FeedClient {
public:
    // Opens the feed; `handshake_response` receives the server's answer to the upgrade.
    bool open(const OverlayTestServer& server, const std::string& target,
              websocket::response_type* handshake_response = nullptr,
              std::function<void(websocket::request_type&)> decorate = {}) {
        ws_.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), server.port});
        limit_reads(ws_.next_layer());
        if (decorate) ws_.set_option(websocket::stream_base::decorator(decorate));
        websocket::response_type response;
        beast::error_code ec;
        ws_.handshake(response, server.host(), target, ec);
        if (handshake_response) *handshake_response = response;
        return !ec;
    }

    // The next text message, or none when the connection ended (or a read timed out).
    std::optional<std::string> read() {
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws_.read(buffer, ec);
        if (ec) {
            last_error_ = ec;
            return std::nullopt;
        }
        return beast::buffers_to_string(buffer.data());
    }

    bool send_text(const std::string& text) {
        beast::error_code ec;
        ws_.text(true);
        ws_.write(boost::asio::buffer(text), ec);
        return !ec;
    }

    websocket::stream<tcp::socket>& ws() { return ws_; }
    beast::error_code last_error() const { return last_error_; }

    void close() {
        beast::error_code ignored;
        ws_.next_layer().close(ignored);
    }

private:
    boost::asio::io_context io_;
    websocket::stream<tcp::socket> ws_{io_};
    beast::error_code last_error_;
};

// The feed's model message for an overlay, as the session writes it.
inline std::string model_message(const Overlay& overlay) {
    return json::write(Json{{"model", overlay_to_value(overlay)}, {"type", "overlay"}});
}

// Waits on the bus for the next message of `type`.
inline bool wait_for_type(BusReceiver& rx, std::string_view type) {
    for (;;) {
        BusRead read = rx.recv_blocking(std::chrono::seconds(10));
        if (read.is_empty() || read.is_closed()) return false;
        if (read.is_message() && bus::type_of(read.message()) == type) return true;
    }
}

}  // namespace vornalith::testing
