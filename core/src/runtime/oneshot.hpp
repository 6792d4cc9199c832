#pragma once
// A one-shot reply: the slot a request carries and the requester awaits. Sending consumes the
// slot; a slot destroyed without a reply reads as closed.
#include "runtime/notifier.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vornalith {

namespace detail {
template <class T>
struct OneshotState {
    std::mutex mutex;
    std::optional<T> value;
    bool sender_gone = false;
    bool receiver_gone = false;
    Notifier done;
};
}  // namespace detail

template <class T>
class OneshotReceiver;

template <class T>
class OneshotSender {
public:
    OneshotSender(OneshotSender&& other) noexcept : state_(std::move(other.state_)) {}
    OneshotSender& operator=(OneshotSender&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    OneshotSender(const OneshotSender&) = delete;
    OneshotSender& operator=(const OneshotSender&) = delete;
    ~OneshotSender() { release(); }

    // Delivers the reply; false when the requester has gone (the value is then dropped) or the
    // slot was already used.
    bool send(T value) {
        if (!state_) return false;
        bool delivered;
        {
            std::lock_guard lock(state_->mutex);
            delivered = !state_->receiver_gone;
            if (delivered) state_->value.emplace(std::move(value));
            state_->sender_gone = true;
        }
        state_->done.notify();
        state_.reset();
        return delivered;
    }
    // True when the requester no longer waits for the reply.
    bool is_closed() const {
        if (!state_) return true;
        std::lock_guard lock(state_->mutex);
        return state_->receiver_gone;
    }

private:
    template <class U>
    friend std::pair<OneshotSender<U>, OneshotReceiver<U>> make_oneshot();
    explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}
    void release() noexcept {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_gone = true;
        }
        state_->done.notify();
        state_.reset();
    }
    std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
public:
    OneshotReceiver(OneshotReceiver&& other) noexcept : state_(std::move(other.state_)) {}
    OneshotReceiver& operator=(OneshotReceiver&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    OneshotReceiver(const OneshotReceiver&) = delete;
    OneshotReceiver& operator=(const OneshotReceiver&) = delete;
    ~OneshotReceiver() { release(); }

    // The reply, waiting in the calling coroutine; none when the slot was dropped without one.
    Task<std::optional<T>> recv() {
        for (;;) {
            std::uint64_t bell;
            {
                std::lock_guard lock(state_->mutex);
                if (state_->sender_gone) co_return take_locked();
                bell = state_->done.version();
            }
            co_await state_->done.wait_change(bell);
        }
    }
    // The reply on a plain thread. `timed_out` leaves the receiver waiting for a later call;
    // `closed` means the slot was dropped without a reply.
    WaitOutcome recv_blocking(std::optional<T>& out, std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        const auto deadline = detail::deadline_after(timeout);
        for (;;) {
            std::uint64_t bell;
            {
                std::lock_guard lock(state_->mutex);
                if (state_->sender_gone) {
                    out = take_locked();
                    return out ? WaitOutcome::ready : WaitOutcome::closed;
                }
                bell = state_->done.version();
            }
            if (!state_->done.wait_change_blocking(bell, deadline)) return WaitOutcome::timed_out;
        }
    }
    // Ready, closed (no reply will come) or still pending (timed_out, without waiting).
    WaitOutcome try_recv(std::optional<T>& out) {
        std::lock_guard lock(state_->mutex);
        if (!state_->sender_gone) return WaitOutcome::timed_out;
        out = take_locked();
        return out ? WaitOutcome::ready : WaitOutcome::closed;
    }

private:
    template <class U>
    friend std::pair<OneshotSender<U>, OneshotReceiver<U>> make_oneshot();
    explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}
    std::optional<T> take_locked() {
        std::optional<T> out = std::move(state_->value);
        state_->value.reset();
        return out;
    }
    void release() noexcept {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
        state_->value.reset();
    }
    std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> make_oneshot() {
    auto state = std::make_shared<detail::OneshotState<T>>();
    return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace vornalith
