#pragma once
// The event bus: the core's only fan-out. A broadcast queue holding the last 256 JSON messages;
// every reader has its own position. Publishing never waits and never fails, so it is safe under
// any lock; a reader that falls more than the capacity behind loses the oldest messages, is told
// how many, and goes on with the oldest one still held. Readers see the end of the bus once every
// sender is gone and they have read what was left.
#include "runtime/notifier.hpp"
#include "runtime/runtime.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace vornalith {

// A JSON object whose member "type" names the kind of message.
using BusMessage = nlohmann::json;

inline constexpr std::size_t kEventBusCapacity = 256;

// The message kinds ("type") and the builders of their messages. Builders take the members already
// in their JSON form; the records that own them (events, statuses, alerts) are encoded by their
// modules.
namespace bus {
inline constexpr std::string_view kEvent = "event";
inline constexpr std::string_view kChatReset = "chat.reset";
inline constexpr std::string_view kAlert = "alert";
inline constexpr std::string_view kSound = "sound";
inline constexpr std::string_view kOverlayUpdated = "overlay.updated";
inline constexpr std::string_view kExecution = "execution";
inline constexpr std::string_view kBotExecution = "bot.execution";
inline constexpr std::string_view kOverlayClient = "overlay.client";
inline constexpr std::string_view kDataChanged = "data.changed";

BusMessage event(nlohmann::json event);                                  // {"type":"event","event":…}
BusMessage chat_reset(std::string_view source);                          // {"type":"chat.reset","source":…}
BusMessage alert(nlohmann::json alert);                                  // {"type":"alert","alert":{…}}
BusMessage sound(std::string_view asset_id, nlohmann::json volume);     // {"type":"sound","asset_id","volume"}
BusMessage overlay_updated(std::string_view overlay_id);                 // {"type":"overlay.updated","id":…}
BusMessage execution(std::string_view job_id, std::string_view status);  // {"type":"execution","job_id","status"}
BusMessage bot_execution(std::string_view status);                       // {"type":"bot.execution","status":…}
// A platform's status: {"type":"twitch.status","status":…} for "twitch", and so on.
BusMessage platform_status(std::string_view platform, nlohmann::json status);
BusMessage overlay_client();                                             // {"type":"overlay.client"}
BusMessage data_changed();                                               // {"type":"data.changed"}

// The "type" of a message, or empty when it has none (not an object, or "type" not a string).
std::string_view type_of(const BusMessage& message);
}  // namespace bus

namespace detail {
struct BusState;
}

// What one read of the bus gives.
class BusRead {
public:
    enum class Kind {
        message,  // message() holds the next message
        lagged,   // missed() messages were lost; the next read gives the oldest one still held
        closed,   // every sender is gone and everything was read; every later read says so too
        empty,    // nothing yet (only from try_recv and a blocking read that timed out)
    };

    Kind kind() const { return kind_; }
    bool is_message() const { return kind_ == Kind::message; }
    bool is_lagged() const { return kind_ == Kind::lagged; }
    bool is_closed() const { return kind_ == Kind::closed; }
    bool is_empty() const { return kind_ == Kind::empty; }
    const BusMessage& message() const;  // only when is_message()
    std::uint64_t missed() const { return missed_; }

    static BusRead of(std::shared_ptr<const BusMessage> message);
    static BusRead lagged(std::uint64_t missed);
    static BusRead closed();
    static BusRead empty();

private:
    Kind kind_ = Kind::empty;
    std::shared_ptr<const BusMessage> message_;
    std::uint64_t missed_ = 0;
};

class BusReceiver;

// A sender of the bus. Copies share the bus; the bus closes when the last sender is destroyed.
// Constructing an EventBus makes a new bus.
class EventBus {
public:
    explicit EventBus(std::size_t capacity = kEventBusCapacity);
    EventBus(const EventBus& other);
    EventBus(EventBus&& other) noexcept;
    EventBus& operator=(const EventBus& other);
    EventBus& operator=(EventBus&& other) noexcept;
    ~EventBus();

    // Never waits and never fails; returns how many readers will see the message (0: dropped).
    std::size_t publish(BusMessage message) const;
    // A reader that sees the messages published from now on.
    BusReceiver subscribe() const;
    std::size_t receiver_count() const;
    std::size_t capacity() const;

private:
    void release() noexcept;
    std::shared_ptr<detail::BusState> state_;
};

// One reader of the bus with its own position. Move-only; `resubscribe` makes another reader that
// starts at the newest message. A receiver must outlive its pending `recv`.
class BusReceiver {
public:
    BusReceiver(BusReceiver&& other) noexcept;
    BusReceiver& operator=(BusReceiver&& other) noexcept;
    BusReceiver(const BusReceiver&) = delete;
    BusReceiver& operator=(const BusReceiver&) = delete;
    ~BusReceiver();

    // Waits in the calling coroutine for the next read (message, lagged or closed). Cancellable
    // through Asio's per-operation cancellation, e.g. `co_await (rx.recv() || token.cancelled())`.
    Task<BusRead> recv();
    // The next read if one is ready, else an empty read.
    BusRead try_recv();
    // Waits on the calling thread; with a timeout, an empty read when it passes.
    BusRead recv_blocking(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    BusReceiver resubscribe() const;

private:
    friend class EventBus;
    BusReceiver(std::shared_ptr<detail::BusState> state, std::uint64_t next);
    // Under the state's lock: the read at the current position, or empty.
    BusRead take_locked();
    void release() noexcept;

    std::shared_ptr<detail::BusState> state_;
    std::uint64_t next_ = 0;  // sequence number of the next message this reader wants
};

}  // namespace vornalith
