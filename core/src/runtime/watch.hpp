#pragma once
// A latest-value channel: one value that senders replace and receivers read at any time, with a
// wait for the next change (the OBS status travels this way). Receivers start having seen the value
// current when they were made. The channel closes when the last sender is gone.
#include "runtime/notifier.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vornalith {

namespace detail {
template <class T>
struct WatchState {
    explicit WatchState(T initial) : value(std::move(initial)) {}
    mutable std::mutex mutex;
    T value;
    std::uint64_t version = 0;  // bumped by every send
    std::size_t senders = 1;
    Notifier changes;
};
}  // namespace detail

template <class T>
class WatchReceiver;

template <class T>
class WatchSender {
public:
    explicit WatchSender(T initial) : state_(std::make_shared<detail::WatchState<T>>(std::move(initial))) {}
    WatchSender(const WatchSender& other) : state_(other.state_) { add_sender(); }
    WatchSender(WatchSender&& other) noexcept : state_(std::move(other.state_)) {}
    WatchSender& operator=(WatchSender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~WatchSender() { release(); }

    // Replaces the value and wakes every receiver waiting for a change. Never waits on readers.
    void send(T value) const {
        {
            std::lock_guard lock(state_->mutex);
            state_->value = std::move(value);
            ++state_->version;
        }
        state_->changes.notify();
    }
    // Changes the value in place under the channel's lock.
    template <class F>
    void modify(F&& f) const {
        {
            std::lock_guard lock(state_->mutex);
            std::forward<F>(f)(state_->value);
            ++state_->version;
        }
        state_->changes.notify();
    }
    T borrow() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }
    WatchReceiver<T> subscribe() const { return WatchReceiver<T>(state_); }

private:
    void add_sender() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void release() noexcept {
        if (!state_) return;
        bool last;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) state_->changes.notify();
        state_.reset();
    }
    std::shared_ptr<detail::WatchState<T>> state_;
};

template <class T>
class WatchReceiver {
public:
    // The current value; does not mark it seen.
    T borrow() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }
    // The current value, marking it seen.
    T borrow_and_update() {
        std::lock_guard lock(state_->mutex);
        seen_ = state_->version;
        return state_->value;
    }
    // True when a value was sent since this receiver last marked one seen.
    bool has_changed() const {
        std::lock_guard lock(state_->mutex);
        return state_->version != seen_;
    }
    bool closed() const {
        std::lock_guard lock(state_->mutex);
        return state_->senders == 0;
    }

    // Waits for a value newer than the last one seen and marks it seen: true, or false once every
    // sender is gone with no unseen value.
    Task<bool> changed() {
        for (;;) {
            std::uint64_t bell;
            {
                std::lock_guard lock(state_->mutex);
                if (state_->version != seen_) {
                    seen_ = state_->version;
                    co_return true;
                }
                if (state_->senders == 0) co_return false;
                bell = state_->changes.version();
            }
            co_await state_->changes.wait_change(bell);
        }
    }
    // The same on a plain thread, with an optional timeout.
    WaitOutcome changed_blocking(std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        const auto deadline = detail::deadline_after(timeout);
        for (;;) {
            std::uint64_t bell;
            {
                std::lock_guard lock(state_->mutex);
                if (state_->version != seen_) {
                    seen_ = state_->version;
                    return WaitOutcome::ready;
                }
                if (state_->senders == 0) return WaitOutcome::closed;
                bell = state_->changes.version();
            }
            if (!state_->changes.wait_change_blocking(bell, deadline)) return WaitOutcome::timed_out;
        }
    }

private:
    friend class WatchSender<T>;
    explicit WatchReceiver(std::shared_ptr<detail::WatchState<T>> state) : state_(std::move(state)) {
        std::lock_guard lock(state_->mutex);
        seen_ = state_->version;
    }
    std::shared_ptr<detail::WatchState<T>> state_;
    std::uint64_t seen_ = 0;
};

// A new channel holding `initial`, with its first receiver.
template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> make_watch(T initial) {
    WatchSender<T> tx(std::move(initial));
    auto rx = tx.subscribe();
    return {std::move(tx), std::move(rx)};
}

}  // namespace vornalith
