#pragma once
// The WebSocket client of the core (wss only), on the same TLS rules as HttpClient: verified chain
// and host name, SNI, the extra CA file of NetConfig. Beast stays inside websocket_client.cpp.
//
//   WebSocketClient ws(config);
//   auto session = co_await ws.connect("wss://eventsub.wss.twitch.tv/ws");
//   if (!session) ... session.error() ...
//   (*session)->set_read_deadline(std::chrono::steady_clock::now() + keepalive);
//   for (;;) {
//       auto message = co_await (*session)->read();
//       if (!message) break;                                  // timeout or network failure
//       if (message->kind == WsMessage::Kind::close) break;  // the peer closed: code, reason
//       (*session)->set_read_deadline(std::chrono::steady_clock::now() + keepalive);
//       ...
//   }
//
// Pings from the peer are answered as frames are read; `ping` sends one. Binary frames are
// skipped. A session's operations may be called from any coroutine: they run on the session's
// own strand, writes are sent one at a time in call order, and one read may wait while writes go.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "net/http_client.hpp"
#include "net/net_config.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

struct WsMessage {
    enum class Kind {
        text,   // `text` holds the message
        close,  // the peer sent a close frame: `close_code` (1005 when it had none), `close_reason`
    };
    Kind kind = Kind::text;
    std::string text;
    std::uint16_t close_code = 0;
    std::string close_reason;
};

struct WsConnectOptions {
    HttpHeaders headers;                                // added to the upgrade request
    std::optional<std::chrono::milliseconds> deadline;  // none: NetConfig::ws_connect_deadline
    std::optional<std::size_t> max_message_bytes;       // none: NetConfig::ws_max_message_bytes
};

// Failure texts: those of HttpClient for the connect (URL, resolve, TCP, TLS, deadline), and
//   "Solo se admiten direcciones wss"
//   "{host} rechazó la conexión WebSocket ({status})"   (the upgrade was answered otherwise)
//   "{host} no envió nada a tiempo"                      (the read deadline passed)
//   "{host} cerró la conexión"                           (the stream ended without a close frame)
//   "El mensaje de {host} es demasiado grande"
//   "La conexión con {host} está cerrada"                (an operation after the end)
//   "Se perdió la conexión con {host}"                   (any other network failure)
class WebSocketSession {
public:
    using Clock = std::chrono::steady_clock;

    ~WebSocketSession();  // drops the connection if still open

    // The next text message, or the peer's close frame (after which the session is ended).
    Task<Result<WsMessage>> read();
    // Same, after moving the read deadline to `deadline`.
    Task<Result<WsMessage>> read(Clock::time_point deadline);

    // The time by which the next message must have arrived; when it passes, the connection is
    // dropped and the waiting (or next) read fails with "{host} no envió nada a tiempo". It may be
    // moved at any time, also while a read waits. No deadline at first.
    void set_read_deadline(Clock::time_point deadline);
    void clear_read_deadline();

    Task<Status> write_text(std::string text);
    Task<Status> ping(std::string payload = {});
    // Sends a close frame with `code` and `reason` and ends the session (a waiting read ends).
    Task<Status> close(std::uint16_t code = 1000, std::string reason = {});
    // Drops the connection at once without a close frame.
    void abort();

    // The close frame the peer sent, once one was read.
    std::optional<WsMessage> peer_close() const;
    // Pong frames received so far (answers to `ping`).
    std::uint64_t pongs_received() const;
    const std::string& host() const;

    struct Impl;
    explicit WebSocketSession(std::shared_ptr<Impl> impl);

private:
    std::shared_ptr<Impl> impl_;
};

class WebSocketClient {
public:
    explicit WebSocketClient(NetConfig config = {});

    // TCP, TLS and the WebSocket upgrade to `url` (wss), all within the connect deadline. The
    // session's operations run on a strand of the calling coroutine's executor.
    Task<Result<std::shared_ptr<WebSocketSession>>> connect(std::string url, WsConnectOptions options = {}) const;

    const NetConfig& config() const;

    struct Impl;

private:
    std::shared_ptr<const Impl> impl_;
};

}  // namespace vornalith
