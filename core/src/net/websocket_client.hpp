#pragma once
// The WebSocket client of the core, one session type over two transports:
//   - wss to outside peers (WebSocketClient), on the same TLS rules as HttpClient: verified chain
//     and host name, SNI, the extra CA file of NetConfig;
//   - plain ws to a peer on this machine (connect_loopback_websocket, for OBS), which refuses any
//     address that is not a loopback IP literal before it opens a socket. Nothing reached through
//     WebSocketClient ever goes unencrypted.
// Framing, pings, the read deadline and the close handling are the same for both. Beast stays
// inside websocket_client.cpp and the TLS layer of transport.hpp.
//
//   WebSocketClient ws(config);
//   auto session = co_await ws.connect("wss://eventsub.wss.twitch.tv/ws");
//   if (!session) ... session.error() ...
//   (*session)->set_read_deadline(std::chrono::steady_clock::now() + keepalive);
//   for (;;) {
//       WsRead read = co_await (*session)->receive();
//       if (auto* failure = std::get_if<WsFailure>(&read)) break;  // how: failure->kind, ->text
//       const WsMessage& message = std::get<WsMessage>(read);
//       if (message.kind == WsMessage::Kind::close) break;       // the peer closed: code, reason
//       (*session)->set_read_deadline(std::chrono::steady_clock::now() + keepalive);
//       ...
//   }
//
// Pings from the peer are answered as frames are read; `ping` sends one. Binary frames are
// skipped unless the connect asked for them. A session's operations may be called from any
// coroutine: they run on the session's own strand, writes are sent one at a time in call order,
// and one read may wait while writes go. The session's strand is the connecting coroutine's own
// when that runs on a strand (a task of `spawn`): that task's operations then run in it, with no
// hand-off between threads at every message.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/result.hpp"
#include "net/http_client.hpp"
#include "net/net_config.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

struct WsMessage {
    enum class Kind {
        text,    // `text` holds the message
        close,   // the peer sent a close frame: `close_code` (1005 when it had none), `close_reason`
        binary,  // `text` holds the bytes (only when the connect asked for binary messages)
    };
    Kind kind = Kind::text;
    std::string text;
    std::uint16_t close_code = 0;
    std::string close_reason;
};

// Why a connect, a read or a write of a session failed. `text` is the session's own sentence
// (listed below); `cause` is the network library's own description, where there was one, for
// callers that show it as it is.
struct WsFailure {
    enum class Kind {
        ended,    // the peer ended the connection without a close frame (`reset`: by a reset)
        timeout,  // the connect deadline or the read deadline passed
        closed,   // this side closed or dropped the session, or the session had already ended
                  // (then `text` says how it ended), or the library refused the operation because
                  // the connection was ending
        failed,   // anything else: a refused connect or upgrade, a message over the limit, a broken
                  // connection
    };
    Kind kind = Kind::failed;
    std::string text;
    std::string cause;
    bool reset = false;
};

// What a read gave: a message (or the peer's close frame), or why there is none.
using WsRead = std::variant<WsMessage, WsFailure>;

enum class WsControlFrame { ping, pong };

struct WsConnectOptions {
    HttpHeaders headers;                                // added to the upgrade request
    std::optional<std::chrono::milliseconds> deadline;  // none: NetConfig::ws_connect_deadline (wss), no limit (loopback)
    // none: NetConfig::ws_max_message_bytes (wss), 16 MiB (loopback)
    std::optional<std::size_t> max_message_bytes;
    // Binary frames come back as messages of kind binary instead of being skipped.
    bool binary_messages = false;
    // Told of every ping and pong frame as it is read (pings are already answered). Runs on the
    // session's strand; it must not block.
    std::function<void(WsControlFrame)> on_control;
    // Cancelling it drops the connection at once, also while the connect is under way.
    std::optional<CancellationToken> stop;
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

    // The next message, or the peer's close frame (after which the session is ended), or why
    // neither came.
    Task<WsRead> receive();
    // Same, after moving the read deadline to `deadline`.
    Task<WsRead> receive(Clock::time_point deadline);
    // The same two with a failure as its text only.
    Task<Result<WsMessage>> read();
    Task<Result<WsMessage>> read(Clock::time_point deadline);

    // The time by which the next message must have arrived; when it passes, the connection is
    // dropped and the waiting (or next) read fails with "{host} no envió nada a tiempo". It may be
    // moved at any time, also while a read waits. No deadline at first.
    void set_read_deadline(Clock::time_point deadline);
    void clear_read_deadline();

    // One text frame; none when it was sent.
    Task<std::optional<WsFailure>> send_text(std::string text);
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
    // session's operations run on the calling coroutine's strand, or on a strand of its executor
    // when it runs on none.
    Task<Result<std::shared_ptr<WebSocketSession>>> connect(std::string url, WsConnectOptions options = {}) const;

    const NetConfig& config() const;

    struct Impl;

private:
    std::shared_ptr<const Impl> impl_;
};

// TCP and the WebSocket upgrade to ws://{host}:{port}/ within `options.deadline` (none: no limit),
// where `host` is the URL's host: a loopback IPv4 literal ("127.0.0.1") or a bracketed loopback
// IPv6 literal ("[::1]"). Any other host, a name included, is refused before a socket is opened
// ("Solo se admiten direcciones locales"). The connect's failures: kind timeout when the deadline
// passed ("{host} no respondió a tiempo"), else failed ("No se pudo conectar con {host}", the
// upgrade's texts above). The session's strand is chosen as for WebSocketClient::connect;
// nothing of these sessions goes to the net log, which records outside connections.
Task<std::variant<std::shared_ptr<WebSocketSession>, WsFailure>> connect_loopback_websocket(std::string host,
                                                                                          std::uint16_t port,
                                                                                          WsConnectOptions options = {});

}  // namespace vornalith
