/*
 * Runs a WebSocket server on a loopback port with one background thread driving all its
 * coroutines. The accept loop gives each connection its own session, which completes the upgrade
 * and then awaits the script with a peer object. What the script reads through the peer is also
 * appended to a log shared by all connections. Test threads read that log and the connection count
 * under a mutex, and a condition variable wakes them on each change.
 */
#include "fake_obs.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <array>

#include "json/writer.hpp"

namespace vornalith::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
// Makes operations yield their error code in a tuple instead of throwing, so writing to a client
// that has left simply completes.
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

struct FakeAcceptor {
    // Port 0 lets the system pick a free port, so several servers can run side by side.
    explicit FakeAcceptor(asio::io_context& io) : acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}
    tcp::acceptor acceptor;
};

struct FakeObsPeer::Impl {
    Impl(tcp::socket socket, FakeObs* owner) : ws(std::move(socket)), owner(owner) {}
    websocket::stream<beast::tcp_stream> ws;
    FakeObs* owner;
};

FakeTask<void> FakeObsPeer::send(const Json& message) { co_await send_text(json::write(message)); }

FakeTask<void> FakeObsPeer::send_text(const std::string& text) {
    // Set before each write because the mode sticks: a preceding send_binary leaves the stream in
    // binary.
    impl_->ws.text(true);
    co_await impl_->ws.async_write(asio::buffer(text), as_result);
}

FakeTask<void> FakeObsPeer::send_binary() {
    impl_->ws.binary(true);
    // Lives in the coroutine frame, since the buffer only points at the bytes while the write is
    // suspended.
    const std::string bytes = "\x01\x02";
    co_await impl_->ws.async_write(asio::buffer(bytes), as_result);
}

FakeTask<void> FakeObsPeer::ping() { co_await impl_->ws.async_ping("fake", as_result); }

FakeTask<void> FakeObsPeer::close(std::uint16_t code) {
    // Code 0 sends a close frame without payload.
    co_await impl_->ws.async_close(code == 0 ? websocket::close_reason() : websocket::close_reason(code), as_result);
}

void FakeObsPeer::drop() {
    boost::system::error_code ignored;
    beast::get_lowest_layer(impl_->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(impl_->ws).socket().close(ignored);
}

FakeTask<void> FakeObsPeer::send_raw_close(std::uint16_t code) {
    // FIN and close opcode, an unmasked two-byte payload: the code in network order.
    const unsigned char frame[] = {0x88, 0x02, static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code & 0xff)};
    co_await asio::async_write(beast::get_lowest_layer(impl_->ws).socket(), asio::buffer(frame), as_result);
}

FakeTask<bool> FakeObsPeer::receive_raw_bytes() {
    std::array<char, 256> bytes{};
    auto [ec, size] = co_await beast::get_lowest_layer(impl_->ws).socket().async_read_some(asio::buffer(bytes), as_result);
    co_return !ec && size > 0;
}

void FakeObsPeer::finish() {
    boost::system::error_code ignored;
    beast::get_lowest_layer(impl_->ws).socket().shutdown(tcp::socket::shutdown_send, ignored);
}

void FakeObsPeer::reset() {
    boost::system::error_code ignored;
    auto& socket = beast::get_lowest_layer(impl_->ws).socket();
    // Zero linger must be set before the close: it makes close discard unsent data and send RST
    // instead of FIN.
    socket.set_option(tcp::socket::linger(true, 0), ignored);
    socket.close(ignored);
}

// Binary messages are skipped and not recorded. Text is recorded before it is returned, so a
// waiting test may see a message before the script acts on it.
FakeTask<std::optional<Json>> FakeObsPeer::receive() {
    for (;;) {
        beast::flat_buffer buffer;
        auto [ec, size] = co_await impl_->ws.async_read(buffer, as_result);
        (void)size;
        if (ec) co_return std::nullopt;
        if (!impl_->ws.got_text()) continue;
        Json message = Json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
        // Parsing without exceptions yields a discarded value on bad input; null replaces it so
        // the log holds only ordinary JSON.
        if (message.is_discarded()) message = nullptr;
        impl_->owner->record(message);
        co_return message;
    }
}

FakeTask<void> FakeObsPeer::sleep(std::chrono::milliseconds delay) {
    // A timer suspends just this coroutine; blocking the thread would freeze the other connections
    // too.
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(as_result);
}

// `ready` runs on the server thread, so state it shares with the test needs synchronisation. It is
// checked before the first sleep, and there is no time limit.
FakeTask<void> FakeObsPeer::wait_until(std::function<bool()> ready) {
    while (!ready()) co_await sleep(std::chrono::milliseconds(5));
}

// Messages are built outside coroutine bodies: GCC 12 mishandles braced JSON lists inside them.
Json hello_message(bool auth) {
    Json d = {{"obsWebSocketVersion", "5.1.0"}, {"rpcVersion", 1}};
    if (auth) d["authentication"] = {{"challenge", kFakeChallenge}, {"salt", kFakeSalt}};
    return {{"op", 0}, {"d", d}};
}

// Echoes the request's id so the client can match the reply. `request` must hold both fields under
// `d`, because the const lookup does not create missing keys.
Json success_for(const Json& request, const std::optional<Json>& data) {
    Json d = {{"requestId", request["d"]["requestId"]},
              {"requestType", request["d"]["requestType"]},
              {"requestStatus", {{"code", 100}, {"result", true}}}};
    // No data leaves the key out altogether, whereas an empty object is sent as {}.
    if (data) d["responseData"] = *data;
    return {{"op", 7}, {"d", d}};
}

Json rejection_for(const Json& request, int code) {
    Json d = {{"requestId", request["d"]["requestId"]}, {"requestStatus", {{"code", code}, {"result", false}}}};
    return {{"op", 7}, {"d", d}};
}

Json event_message(const std::string& type, const Json& data) {
    return {{"op", 5}, {"d", {{"eventType", type}, {"eventData", data}}}};
}

// Any type other than the two output queries gets the scene answer.
Json status_answer(const std::string& type, const std::string& scene, bool live, bool recording) {
    if (type == "GetStreamStatus") return {{"outputActive", live}};
    if (type == "GetRecordStatus") return {{"outputActive", recording}};
    return {{"currentProgramSceneName", scene}, {"scenes", Json::array()}};
}

// The first text message is taken as Identify without checking it; the script can inspect the
// returned value.
FakeTask<std::optional<Json>> FakeObsPeer::handshake(bool auth) {
    co_await send(hello_message(auth));
    auto identify = co_await receive();
    if (!identify) co_return std::nullopt;
    co_await send(Json::parse(R"({"op":2,"d":{"negotiatedRpcVersion":1}})"));
    co_return identify;
}

FakeTask<void> FakeObsPeer::answer(const Json& request, std::optional<Json> data) {
    co_await send(success_for(request, data));
}

// Each reply is chosen by request type, so the three may arrive in any order.
FakeTask<bool> FakeObsPeer::answer_status_requests(std::string scene, bool live, bool recording) {
    for (int i = 0; i < 3; ++i) {
        auto request = co_await receive();
        if (!request) co_return false;
        co_await answer(*request, status_answer(request_type_of(*request), scene, live, recording));
    }
    co_return true;
}

FakeTask<bool> FakeObsPeer::start_session(bool auth, std::string scene, bool live, bool recording) {
    auto identify = co_await handshake(auth);
    if (!identify) co_return false;
    const bool answered = co_await answer_status_requests(scene, live, recording);
    co_return answered;
}

FakeTask<void> FakeObsPeer::serve_forever() {
    for (;;) {
        auto request = co_await receive();
        if (!request) co_return;
        co_await answer(*request, Json::object());
    }
}

FakeObs::FakeObs(Script script) : script_(std::move(script)), acceptor_(std::make_unique<FakeAcceptor>(io_)) {
    port_ = acceptor_->acceptor.local_endpoint().port();
    // Spawned before the thread starts, because run() returns at once when the context has no
    // work. The acceptor is already listening, so clients may connect as soon as the constructor
    // returns.
    asio::co_spawn(io_, accept_loop(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
}

FakeObs::~FakeObs() {
    // Stopping abandons suspended sessions, even a script that would never end, so the join can
    // finish before members are destroyed.
    io_.stop();
    thread_.join();
}

FakeTask<void> FakeObs::accept_loop() {
    for (;;) {
        auto [ec, socket] = co_await acceptor_->acceptor.async_accept(as_result);
        if (ec) co_return;
        // Counted before the index is read, so the first connection gets 1.
        note_connection();
        const int index = connections_.load();
        // Detached, so a script that stalls does not hold up later connections.
        asio::co_spawn(io_, session(std::move(socket), index), asio::detached);
    }
}

// A member coroutine rather than a capturing lambda: its frame owns the socket and `this`.
FakeTask<void> FakeObs::session(tcp::socket socket, int index) {
    auto impl = std::make_shared<FakeObsPeer::Impl>(std::move(socket), this);
    // Must be set before the accept, which sends the response it modifies.
    impl->ws.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
        response.set(beast::http::field::sec_websocket_protocol, "obswebsocket.json");
    }));
    auto [accept_ec] = co_await impl->ws.async_accept(as_result);
    // A failed upgrade still counts as a connection, but the script does not run for it.
    if (accept_ec) co_return;
    FakeObsPeer peer(impl, index);
    // An exception from the script ends only its own connection.
    try {
        co_await script_(peer);
    } catch (...) {
    }
}

void FakeObs::note_connection() {
    {
        // The lock is needed although the counter is atomic: without it, a change between a
        // waiter's check and its sleep could go unnoticed.
        std::lock_guard lock(mutex_);
        ++connections_;
    }
    changed_.notify_all();
}

void FakeObs::record(const Json& message) {
    {
        std::lock_guard lock(mutex_);
        received_.push_back(message);
    }
    changed_.notify_all();
}

// Returns a copy, so the caller can examine it while the server keeps appending.
std::vector<Json> FakeObs::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// `ready` runs with the mutex held, so it must use its argument; calling received() from it would
// deadlock.
bool FakeObs::wait_received(const std::function<bool(const std::vector<Json>&)>& ready,
                            std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return ready(received_); });
}

bool FakeObs::wait_connections(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // At least `count`, since a quick reconnect may already have passed it.
    return changed_.wait_for(lock, limit, [&] { return connections_.load() >= count; });
}

// Tolerates any JSON, including the null recorded for unparsable text, so the whole log can be
// scanned.
std::string request_type_of(const Json& message) {
    if (!message.is_object() || !message.contains("d") || !message["d"].is_object()) return {};
    const Json& d = message["d"];
    auto it = d.find("requestType");
    return it != d.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An empty `type` counts the messages that carry no request type, such as Identify.
std::size_t count_requests(const std::vector<Json>& received, const std::string& type) {
    std::size_t count = 0;
    for (const auto& message : received)
        if (request_type_of(message) == type) ++count;
    return count;
}

}  // namespace vornalith::testing
