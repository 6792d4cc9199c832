#pragma once
// A scripted obs-websocket server on loopback for what a real OBS cannot be made to do on demand:
// freeze, send bad frames, close in the middle of a request, ping, answer with another opcode.
// Each accepted connection runs the script with a peer object; the server runs on its own thread.
// Scripts keep co_await results in named locals: GCC 12 mishandles some co_await expressions inside
// conditions.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "json/value.hpp"

namespace vornalith::testing {

template <class T = void>
using FakeTask = boost::asio::awaitable<T>;

class FakeObsPeer {
public:
    struct Impl;
    explicit FakeObsPeer(std::shared_ptr<Impl> impl, int index) : impl_(std::move(impl)), index_(index) {}

    int index() const { return index_; }  // 1 for the first connection

    FakeTask<void> send(const Json& message);
    FakeTask<void> send_text(const std::string& text);
    FakeTask<void> send_binary();
    FakeTask<void> ping();
    FakeTask<void> close(std::uint16_t code);
    // Closes the TCP connection without a close frame.
    void drop();
    // Writes a close frame straight to the TCP stream, around the WebSocket layer, so the connection
    // stays open after it until the script ends it (an OBS that closes in two steps).
    FakeTask<void> send_raw_close(std::uint16_t code);
    // Waits for the next bytes on the TCP stream, around the WebSocket layer (the client's answer to
    // a raw close); false when the client went away without sending any.
    FakeTask<bool> receive_raw_bytes();
    // Ends the TCP stream in the orderly way (FIN) and reads nothing more.
    void finish();
    // Aborts the TCP connection (RST).
    void reset();
    // The next text message parsed (null when it is no JSON), or none once the client went away.
    FakeTask<std::optional<Json>> receive();
    FakeTask<void> sleep(std::chrono::milliseconds delay);
    // Waits (polling) until `ready` holds; the client may send meanwhile, unread.
    FakeTask<void> wait_until(std::function<bool()> ready);

    // The usual start: Hello (with salt and challenge when `auth`), then reads Identify and answers
    // Identified. Returns the Identify message.
    FakeTask<std::optional<Json>> handshake(bool auth);
    // Answers the three status requests with the given state.
    FakeTask<bool> answer_status_requests(std::string scene, bool live, bool recording);
    // Both of the above; false when the client went away.
    FakeTask<bool> start_session(bool auth, std::string scene, bool live, bool recording);
    // Answers `request` (an op 6 message) with success and `data` (none: no responseData).
    FakeTask<void> answer(const Json& request, std::optional<Json> data = std::nullopt);
    // Answers every request with success and an empty responseData until the client goes away.
    FakeTask<void> serve_forever();

private:
    std::shared_ptr<Impl> impl_;
    int index_;
};

inline constexpr const char* kFakeSalt = "buv3TZNpXcPvaFW5Pl55V/oW0IqdqTqUejxF0Wjnz1U=";
inline constexpr const char* kFakeChallenge = "30VaPkMNOgMWIOHMXaeHYE4j++l7kVaNN1UGlFyXY7M=";

class FakeObs {
public:
    using Script = std::function<FakeTask<void>(FakeObsPeer&)>;
    explicit FakeObs(Script script);
    ~FakeObs();

    std::uint16_t port() const { return port_; }
    int connections() const { return connections_.load(); }
    // Every message the server received, in order, from all connections.
    std::vector<Json> received() const;
    // Waits until `ready(received())` holds; false after the safety limit.
    bool wait_received(const std::function<bool(const std::vector<Json>&)>& ready,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    bool wait_connections(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    void record(const Json& message);
    void note_connection();

private:
    FakeTask<void> accept_loop();
    FakeTask<void> session(boost::asio::ip::tcp::socket socket, int index);

    Script script_;
    boost::asio::io_context io_;
    std::unique_ptr<struct FakeAcceptor> acceptor_;
    std::uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Json> received_;
    std::thread thread_;
};

// Messages of the protocol (built outside coroutine bodies, where GCC 12 mishandles braced lists).
Json hello_message(bool auth);
Json success_for(const Json& request, const std::optional<Json>& data);
Json rejection_for(const Json& request, int code);
Json event_message(const std::string& type, const Json& data);

// A request message's type, or empty.
std::string request_type_of(const Json& message);
// How many received messages are requests of `type`.
std::size_t count_requests(const std::vector<Json>& received, const std::string& type);

}  // namespace vornalith::testing
