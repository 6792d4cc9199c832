// OBS's socket over a loopback session of net's WebSocket client, and the reader that fills its inbox.
#include "obs/socket.hpp"

#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>

#include <deque>
#include <mutex>

#include "net/websocket_client.hpp"
#include "obs/obs_types.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/notifier.hpp"

namespace vornalith {

struct ObsSocket::Impl {
    explicit Impl(Executor e) : executor(std::move(e)) {}

    Executor executor;
    CancellationToken stop;                     // close(): drops the connection, also while it opens
    std::shared_ptr<WebSocketSession> session;  // once open; used on the connection task's strand
    mutable std::mutex mutex;
    std::deque<ObsFrame> inbox;
    bool reading = false;         // the reader was started
    std::optional<ObsFrame> end;  // how the connection ended, once the reader has stopped
    detail::Notifier bell;

    void push(ObsFrame frame) {
        {
            std::lock_guard lock(mutex);
            inbox.push_back(std::move(frame));
        }
        bell.notify();
    }

    // The reader's last frame: queued for the readers like any other and kept as the connection's end.
    void push_end(ObsFrame frame) {
        {
            std::lock_guard lock(mutex);
            end = frame;
            inbox.push_back(std::move(frame));
        }
        bell.notify();
    }

    std::optional<ObsFrame> ended() const {
        std::lock_guard lock(mutex);
        return end;
    }

    bool reader_started() const {
        std::lock_guard lock(mutex);
        return reading;
    }
};

namespace {

ObsFrame frame_of(ObsFrame::Kind kind, std::string text = {}) {
    ObsFrame frame;
    frame.kind = kind;
    frame.text = std::move(text);
    return frame;
}

// How a failed read ended the connection, in OBS's terms: an orderly end of the stream, or this
// side's own close, is the stream ending; a reset or any other failure is a socket error told by
// the network library's own description.
ObsFrame end_of(const WsFailure& failure) {
    if ((failure.kind == WsFailure::Kind::ended && !failure.reset) || failure.kind == WsFailure::Kind::closed)
        return frame_of(ObsFrame::Kind::ended);
    return frame_of(ObsFrame::Kind::error, failure.cause.empty() ? failure.text : failure.cause);
}

// Reads frames until the connection ends; the last frame it leaves says how it ended.
Task<void> read_frames(std::shared_ptr<ObsSocket::Impl> impl, std::shared_ptr<WebSocketSession> session) {
    for (;;) {
        WsRead read = co_await session->receive();
        if (const auto* failure = std::get_if<WsFailure>(&read)) {
            impl->push_end(end_of(*failure));
            co_return;
        }
        WsMessage& message = std::get<WsMessage>(read);
        switch (message.kind) {
        case WsMessage::Kind::text: impl->push(frame_of(ObsFrame::Kind::text, std::move(message.text))); break;
        case WsMessage::Kind::binary: impl->push(frame_of(ObsFrame::Kind::binary)); break;
        case WsMessage::Kind::close: {
            ObsFrame frame = frame_of(ObsFrame::Kind::close);
            frame.close_code = message.close_code == 1005 ? 1000 : message.close_code;  // 1005: the frame had none
            impl->push_end(std::move(frame));
            co_return;
        }
        }
    }
}

}  // namespace

std::string obs_connection_end_text(const ObsFrame& end) {
    switch (end.kind) {
    case ObsFrame::Kind::close: return std::string(obs_text::kStreamEnded) + " (" + std::to_string(end.close_code) + ")";
    case ObsFrame::Kind::error: return end.text;
    case ObsFrame::Kind::ended:
    case ObsFrame::Kind::text:
    case ObsFrame::Kind::binary:
    case ObsFrame::Kind::ping:
    case ObsFrame::Kind::pong: break;
    }
    return std::string(obs_text::kStreamEnded);
}

std::string obs_url_host(std::string_view host) {
    if (host == "localhost") return "127.0.0.1";
    if (host == "::1") return "[::1]";
    return std::string(host);
}

std::shared_ptr<ObsSocket> ObsSocket::create(Executor executor) {
    return std::shared_ptr<ObsSocket>(new ObsSocket(std::make_shared<Impl>(std::move(executor))));
}

ObsSocket::ObsSocket(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

ObsSocket::~ObsSocket() { close(); }

Task<Status> ObsSocket::open(std::string url_host, std::uint16_t port, std::chrono::milliseconds limit) {
    auto impl = impl_;
    WsConnectOptions options;
    options.headers.set("Sec-WebSocket-Protocol", "obswebsocket.json");
    options.deadline = limit;
    options.binary_messages = true;
    options.stop = impl->stop;
    std::weak_ptr<Impl> weak = impl;
    options.on_control = [weak](WsControlFrame kind) {
        if (auto socket = weak.lock())
            socket->push(frame_of(kind == WsControlFrame::ping ? ObsFrame::Kind::ping : ObsFrame::Kind::pong));
    };
    auto connected = co_await connect_loopback_websocket(std::move(url_host), port, std::move(options));
    if (const auto* failure = std::get_if<WsFailure>(&connected))
        co_return fail(std::string(failure->kind == WsFailure::Kind::timeout ? obs_text::kConnectTimeout
                                                                             : obs_text::kConnectRefused));
    impl->session = std::get<std::shared_ptr<WebSocketSession>>(std::move(connected));
    {
        std::lock_guard lock(impl->mutex);
        impl->reading = true;
    }
    spawn(impl->executor, "obs frame reader", read_frames(impl, impl->session));
    co_return Status{};
}

Task<Status> ObsSocket::send_text(const std::string& text) {
    auto impl = impl_;
    if (!impl->session) co_return fail(asio::error::make_error_code(asio::error::not_connected).message());
    std::optional<WsFailure> failure = co_await impl->session->send_text(text);
    if (!failure) co_return Status{};
    if (failure->kind != WsFailure::Kind::closed) co_return fail(failure->cause.empty() ? failure->text : failure->cause);
    // The WebSocket layer refuses a write when the connection has already failed, closed or is
    // closing: the reader met the end first (OBS closed or dropped the connection, possibly after
    // the frame had reached it). That end is the failure, not the refusal; the reader records it at
    // once, or is made to stop now. A write refused because this send itself was cancelled has no
    // end to wait for.
    std::optional<ObsFrame> end = impl->ended();
    if (!end) {
        const asio::cancellation_type cancelled = (co_await asio::this_coro::cancellation_state).cancelled();
        const bool waits = cancelled == asio::cancellation_type::none && impl->reader_started();
        if (!waits) co_return fail(failure->cause);
        close();
        for (;;) {
            const std::uint64_t seen = impl->bell.version();
            end = impl->ended();
            if (end) break;
            co_await impl->bell.wait_change(seen);
        }
    }
    co_return fail(obs_connection_end_text(*end));
}

bool ObsSocket::has_frame() const {
    std::lock_guard lock(impl_->mutex);
    return !impl_->inbox.empty();
}

std::optional<ObsFrame> ObsSocket::try_frame() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->inbox.empty()) return std::nullopt;
    ObsFrame frame = std::move(impl_->inbox.front());
    impl_->inbox.pop_front();
    return frame;
}

Task<void> ObsSocket::wait_frame() {
    auto impl = impl_;
    for (;;) {
        const std::uint64_t seen = impl->bell.version();
        if (has_frame()) co_return;
        co_await impl->bell.wait_change(seen);
    }
}

void ObsSocket::close() { impl_->stop.cancel(); }

}  // namespace vornalith
