#pragma once
// A bounded queue with many senders and one receiver (the OBS control queue). Senders either try
// without waiting (and learn that the queue is full or closed) or wait for room in a coroutine. The
// queue closes for the receiver once every sender is gone and it is drained, and for the senders
// once the receiver is gone or closed it.
#include "runtime/notifier.hpp"

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vornalith {

enum class SendOutcome { sent, full, closed };

namespace detail {
template <class T>
struct QueueState {
    explicit QueueState(std::size_t cap) : capacity(cap == 0 ? 1 : cap) {}
    std::mutex mutex;
    std::deque<T> items;
    std::size_t capacity;
    std::size_t senders = 1;
    bool receiver_open = true;
    Notifier readable;  // an item arrived, or the last sender left
    Notifier writable;  // room was made, or the receiver left
};
}  // namespace detail

template <class T>
class QueueReceiver;

template <class T>
class QueueSender {
public:
    QueueSender(const QueueSender& other) : state_(other.state_) {
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    QueueSender(QueueSender&& other) noexcept : state_(std::move(other.state_)) {}
    QueueSender& operator=(QueueSender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~QueueSender() { release(); }

    // Queues `value` without waiting. On `full` or `closed` the value is dropped (with whatever
    // reply slot it carried, which its requester then reads as closed).
    SendOutcome try_send(T value) const {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_open) return SendOutcome::closed;
            if (state_->items.size() >= state_->capacity) return SendOutcome::full;
            state_->items.push_back(std::move(value));
        }
        state_->readable.notify();
        return SendOutcome::sent;
    }

    // Waits in the calling coroutine until there is room; false when the receiver is gone.
    Task<bool> send(T value) const {
        for (;;) {
            std::uint64_t bell;
            {
                std::lock_guard lock(state_->mutex);
                if (!state_->receiver_open) co_return false;
                if (state_->items.size() < state_->capacity) {
                    state_->items.push_back(std::move(value));
                    break;
                }
                bell = state_->writable.version();
            }
            co_await state_->writable.wait_change(bell);
        }
        state_->readable.notify();
        co_return true;
    }

    bool is_closed() const {
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_open;
    }

private:
    template <class U>
    friend std::pair<QueueSender<U>, QueueReceiver<U>> make_queue(std::size_t);
    explicit QueueSender(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {}
    void release() noexcept {
        if (!state_) return;
        bool last;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) state_->readable.notify();
        state_.reset();
    }
    std::shared_ptr<detail::QueueState<T>> state_;
};

template <class T>
class QueueReceiver {
public:
    QueueReceiver(QueueReceiver&& other) noexcept : state_(std::move(other.state_)) {}
    QueueReceiver& operator=(QueueReceiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    QueueReceiver(const QueueReceiver&) = delete;
    QueueReceiver& operator=(const QueueReceiver&) = delete;
    ~QueueReceiver() { close(); }

    // The next item, waiting in the calling coroutine; none once every sender is gone and the queue
    // is drained.
    Task<std::optional<T>> recv() {
        for (;;) {
            std::uint64_t bell;
            {
                std::lock_guard lock(state_->mutex);
                if (auto item = pop_locked()) {
                    state_->writable.notify();
                    co_return item;
                }
                if (state_->senders == 0) co_return std::nullopt;
                bell = state_->readable.version();
            }
            co_await state_->readable.wait_change(bell);
        }
    }

    // The next item if one is queued.
    std::optional<T> try_recv() {
        std::optional<T> item;
        {
            std::lock_guard lock(state_->mutex);
            item = pop_locked();
        }
        if (item) state_->writable.notify();
        return item;
    }

    // The next item, waiting on the calling thread; none when closed or when the timeout passes
    // (`closed()` tells the two apart).
    std::optional<T> recv_blocking(std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        const auto deadline = detail::deadline_after(timeout);
        for (;;) {
            std::uint64_t bell;
            {
                std::lock_guard lock(state_->mutex);
                if (auto item = pop_locked()) {
                    state_->writable.notify();
                    return item;
                }
                if (state_->senders == 0) return std::nullopt;
                bell = state_->readable.version();
            }
            if (!state_->readable.wait_change_blocking(bell, deadline)) return std::nullopt;
        }
    }

    // True once every sender is gone and nothing is left to read.
    bool closed() const {
        std::lock_guard lock(state_->mutex);
        return state_->senders == 0 && state_->items.empty();
    }
    std::size_t size() const {
        std::lock_guard lock(state_->mutex);
        return state_->items.size();
    }

    // Refuses further sends; queued items can still be read.
    void close() noexcept {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_open = false;
        }
        state_->writable.notify();
    }

private:
    template <class U>
    friend std::pair<QueueSender<U>, QueueReceiver<U>> make_queue(std::size_t);
    explicit QueueReceiver(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {}
    std::optional<T> pop_locked() {
        if (state_->items.empty()) return std::nullopt;
        std::optional<T> item(std::move(state_->items.front()));
        state_->items.pop_front();
        return item;
    }
    std::shared_ptr<detail::QueueState<T>> state_;
};

// A new queue holding at most `capacity` items (at least 1).
template <class T>
std::pair<QueueSender<T>, QueueReceiver<T>> make_queue(std::size_t capacity) {
    auto state = std::make_shared<detail::QueueState<T>>(capacity);
    return {QueueSender<T>(state), QueueReceiver<T>(state)};
}

}  // namespace vornalith
