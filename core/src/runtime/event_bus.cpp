#include "runtime/event_bus.hpp"

#include <cassert>
#include <mutex>
#include <utility>
#include <vector>

namespace vornalith {

namespace detail {

struct BusState {
    explicit BusState(std::size_t cap) : ring(cap == 0 ? 1 : cap) {}

    mutable std::mutex mutex;
    // Message number n sits at ring[n % capacity]; numbers below `tail` are the ones published
    // while at least one reader existed, of which the last `capacity` are still held.
    std::vector<std::shared_ptr<const BusMessage>> ring;
    std::uint64_t tail = 0;
    std::size_t senders = 1;
    std::size_t receivers = 0;
    Notifier arrivals;  // a message arrived, or the last sender left

    std::size_t capacity() const { return ring.size(); }
    std::uint64_t oldest_held() const { return tail > capacity() ? tail - capacity() : 0; }
};

}  // namespace detail

// ---- messages ----

namespace bus {

namespace {
BusMessage typed(std::string_view type) { return BusMessage{{"type", std::string(type)}}; }

// {"type": type, member: value}
BusMessage typed(std::string_view type, const char* member, nlohmann::json value) {
    auto m = typed(type);
    m[member] = std::move(value);
    return m;
}
}  // namespace

BusMessage event(nlohmann::json event) { return typed(kEvent, "event", std::move(event)); }

BusMessage chat_reset(std::string_view source) { return typed(kChatReset, "source", std::string(source)); }

BusMessage alert(nlohmann::json alert) { return typed(kAlert, "alert", std::move(alert)); }

BusMessage sound(std::string_view asset_id, nlohmann::json volume) {
    auto m = typed(kSound, "asset_id", std::string(asset_id));
    m["volume"] = std::move(volume);
    return m;
}

BusMessage overlay_updated(std::string_view overlay_id) {
    return typed(kOverlayUpdated, "id", std::string(overlay_id));
}

BusMessage execution(std::string_view job_id, std::string_view status) {
    auto m = typed(kExecution, "job_id", std::string(job_id));
    m["status"] = std::string(status);
    return m;
}

BusMessage bot_execution(std::string_view status) { return typed(kBotExecution, "status", std::string(status)); }

BusMessage platform_status(std::string_view platform, nlohmann::json status) {
    return typed(std::string(platform) + ".status", "status", std::move(status));
}

BusMessage overlay_client() { return typed(kOverlayClient); }

BusMessage data_changed() { return typed(kDataChanged); }

std::string_view type_of(const BusMessage& message) {
    if (!message.is_object()) return {};
    const auto it = message.find("type");
    if (it == message.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

}  // namespace bus

// ---- reads ----

const BusMessage& BusRead::message() const {
    assert(message_);
    return *message_;
}

BusRead BusRead::of(std::shared_ptr<const BusMessage> message) {
    BusRead r;
    r.kind_ = Kind::message;
    r.message_ = std::move(message);
    return r;
}

BusRead BusRead::lagged(std::uint64_t missed) {
    BusRead r;
    r.kind_ = Kind::lagged;
    r.missed_ = missed;
    return r;
}

BusRead BusRead::closed() {
    BusRead r;
    r.kind_ = Kind::closed;
    return r;
}

BusRead BusRead::empty() { return BusRead{}; }

// ---- sender ----

EventBus::EventBus(std::size_t capacity) : state_(std::make_shared<detail::BusState>(capacity)) {}

EventBus::EventBus(const EventBus& other) : state_(other.state_) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

EventBus::EventBus(EventBus&& other) noexcept : state_(std::move(other.state_)) {}

EventBus& EventBus::operator=(const EventBus& other) {
    if (this != &other) {
        EventBus copy(other);
        *this = std::move(copy);
    }
    return *this;
}

EventBus& EventBus::operator=(EventBus&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

EventBus::~EventBus() { release(); }

void EventBus::release() noexcept {
    if (!state_) return;
    bool last;
    {
        std::lock_guard lock(state_->mutex);
        last = --state_->senders == 0;
    }
    if (last) state_->arrivals.notify();
    state_.reset();
}

std::size_t EventBus::publish(BusMessage message) const {
    if (!state_) return 0;
    auto shared = std::make_shared<const BusMessage>(std::move(message));
    std::shared_ptr<const BusMessage> evicted;  // destroyed after the lock is released
    std::size_t readers;
    {
        std::lock_guard lock(state_->mutex);
        readers = state_->receivers;
        if (readers == 0) return 0;
        auto& slot = state_->ring[state_->tail % state_->capacity()];
        evicted = std::move(slot);
        slot = std::move(shared);
        ++state_->tail;
    }
    state_->arrivals.notify();
    return readers;
}

BusReceiver EventBus::subscribe() const {
    std::lock_guard lock(state_->mutex);
    ++state_->receivers;
    return BusReceiver(state_, state_->tail);
}

std::size_t EventBus::receiver_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->receivers;
}

std::size_t EventBus::capacity() const { return state_->capacity(); }

// ---- receiver ----

BusReceiver::BusReceiver(std::shared_ptr<detail::BusState> state, std::uint64_t next)
    : state_(std::move(state)), next_(next) {}

BusReceiver::BusReceiver(BusReceiver&& other) noexcept : state_(std::move(other.state_)), next_(other.next_) {}

BusReceiver& BusReceiver::operator=(BusReceiver&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
        next_ = other.next_;
    }
    return *this;
}

BusReceiver::~BusReceiver() { release(); }

void BusReceiver::release() noexcept {
    if (!state_) return;
    std::vector<std::shared_ptr<const BusMessage>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        // With no reader left nothing can be read again: free the held messages.
        if (--state_->receivers == 0) {
            dropped.resize(state_->capacity());
            dropped.swap(state_->ring);
        }
    }
    state_.reset();
}

BusReceiver BusReceiver::resubscribe() const {
    std::lock_guard lock(state_->mutex);
    ++state_->receivers;
    return BusReceiver(state_, state_->tail);
}

BusRead BusReceiver::take_locked() {
    auto& s = *state_;
    if (next_ < s.tail) {
        const std::uint64_t oldest = s.oldest_held();
        if (next_ < oldest) {
            const std::uint64_t missed = oldest - next_;
            next_ = oldest;
            return BusRead::lagged(missed);
        }
        auto message = s.ring[next_ % s.capacity()];
        ++next_;
        return BusRead::of(std::move(message));
    }
    if (s.senders == 0) return BusRead::closed();
    return BusRead::empty();
}

BusRead BusReceiver::try_recv() {
    std::lock_guard lock(state_->mutex);
    return take_locked();
}

Task<BusRead> BusReceiver::recv() {
    for (;;) {
        std::uint64_t bell;
        {
            std::lock_guard lock(state_->mutex);
            auto read = take_locked();
            if (!read.is_empty()) co_return read;
            bell = state_->arrivals.version();
        }
        co_await state_->arrivals.wait_change(bell);
    }
}

BusRead BusReceiver::recv_blocking(std::optional<std::chrono::milliseconds> timeout) {
    const auto deadline = detail::deadline_after(timeout);
    for (;;) {
        std::uint64_t bell;
        {
            std::lock_guard lock(state_->mutex);
            auto read = take_locked();
            if (!read.is_empty()) return read;
            bell = state_->arrivals.version();
        }
        if (!state_->arrivals.wait_change_blocking(bell, deadline)) return BusRead::empty();
    }
}

}  // namespace vornalith
