#pragma once
// The WebSocket to OBS: a session of net's WebSocket client in its plain ws:// mode, which reaches
// loopback addresses only. A reader inside keeps reading frames into a small inbox as they arrive,
// so the connection task can wait for "a frame is there" together with its other sources and take
// it without racing them; pings are answered by the WebSocket layer as they are read.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

struct ObsFrame {
    enum class Kind {
        text,    // `text` holds the message
        binary,  // skipped by every reader
        ping,    // already answered with a pong of the same payload
        pong,
        close,   // OBS sent a close frame; `close_code` (1000 when the frame had none)
        ended,   // the stream of frames ended without a close frame
        error,   // the socket failed; `text` is the WebSocket client's message
    };
    Kind kind = Kind::ended;
    std::string text;
    std::uint16_t close_code = 1000;
};

class ObsSocket {
public:
    // A socket that is not connected yet; its operations run on `executor` (a strand).
    static std::shared_ptr<ObsSocket> create(Executor executor);
    ~ObsSocket();

    // TCP connect and WebSocket upgrade to ws://{url_host}:{port}, all within `limit`. Fails with
    // "No se pudo conectar a OBS" when the limit passes and with "OBS no está disponible en
    // localhost" on any other failure (the cause stays out of the text), a host that is no loopback
    // address ("127.0.0.1", "[::1]") included.
    Task<Status> open(std::string url_host, std::uint16_t port, std::chrono::milliseconds limit);

    // Sends one text frame; fails with the WebSocket client's message. A send that the WebSocket
    // layer refuses because the connection has already ended (OBS closed it or went away while the
    // frame was on its way) fails instead with how the connection ended, the text of
    // `obs_connection_end_text`, so a request never reports the refusal's own "operation aborted".
    Task<Status> send_text(const std::string& text);

    bool has_frame() const;
    std::optional<ObsFrame> try_frame();
    // Completes when a frame is waiting; takes nothing.
    Task<void> wait_frame();

    // Drops the connection at once; a pending open, send or read ends with an error.
    void close();

    struct Impl;

private:
    explicit ObsSocket(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

// The failure text of a frame that ends the connection: "OBS cerró la conexión ({code})" for a
// close frame, "OBS cerró la conexión" when the stream ended, the WebSocket client's message on a
// socket error. Only for the kinds close, ended and error.
std::string obs_connection_end_text(const ObsFrame& end);

// The host text of the URL: "localhost" is 127.0.0.1, "::1" is [::1], others stay as they are.
std::string obs_url_host(std::string_view host);

}  // namespace vornalith
