/*
 * Counts permits under one mutex shared by the semaphore and its permits. While coroutines are
 * queued the pool stays at zero, because a returned permit goes straight to the oldest waiter and
 * reaches the pool only when the queue is empty. A permit travels from the pool or a grant into a
 * Permit, whose release calls give_back to start the cycle again.
 */
#include "runtime/semaphore.hpp"

#include "runtime/notifier.hpp"

#include <algorithm>
#include <deque>
#include <mutex>

#include <boost/system/system_error.hpp>

namespace vornalith {

namespace detail {

struct SemaphoreState {
    explicit SemaphoreState(std::size_t permits) : capacity(permits), available(permits) {}

    struct Waiter {
        bool granted = false;
    };

    std::mutex mutex;
    std::size_t capacity;
    std::size_t available;
    std::deque<std::shared_ptr<Waiter>> waiters;  // arrival order
    Notifier grants;

    // Gives one permit back: to the first waiter if any, else to the pool.
    void give_back() {
        {
            std::lock_guard lock(mutex);
            if (waiters.empty()) {
                ++available;
                return;
            }
            // The pool count is left alone: with capacity 1, one holder and one waiter, a release
            // keeps available at 0, so a newcomer cannot take the permit before the waiter wakes.
            waiters.front()->granted = true;
            waiters.pop_front();
        }
        grants.notify();
    }
};

}  // namespace detail

Permit::Permit(Permit&& other) noexcept : state_(std::move(other.state_)) {}

Permit& Permit::operator=(Permit&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

Permit::~Permit() { release(); }

void Permit::release() noexcept {
    if (!state_) return;
    // Emptying the member first makes a second release a no-op, and the local pointer keeps the
    // mutex alive until give_back returns.
    auto state = std::move(state_);
    state->give_back();
}

Semaphore::Semaphore(std::size_t permits) : state_(std::make_shared<detail::SemaphoreState>(permits)) {}

std::optional<Permit> Semaphore::try_acquire() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->waiters.empty() || state_->available == 0) return std::nullopt;
    --state_->available;
    return Permit(state_);
}

Task<Permit> Semaphore::acquire() const {
    auto waiter = std::make_shared<detail::SemaphoreState::Waiter>();
    std::uint64_t bell;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->waiters.empty() && state_->available > 0) {
            --state_->available;
            co_return Permit(state_);
        }
        state_->waiters.push_back(waiter);
        // Read under the lock that queued the waiter, so a grant to it can only ring the bell
        // after this version was taken.
        bell = state_->grants.version();
    }
    for (;;) {
        bool given_up = false;
        try {
            co_await state_->grants.wait_change(bell);
        } catch (...) {
            given_up = true;
        }
        {
            std::lock_guard lock(state_->mutex);
            // The grant already accounts for this permit, so available is not decremented here; a
            // wake meant for another waiter loops again.
            if (!given_up && waiter->granted) co_return Permit(state_);
            if (!given_up) {
                bell = state_->grants.version();
                continue;
            }
            // Cancellation can race with a grant: an ungranted waiter is still queued and must
            // leave, or a later permit would go to nobody.
            if (!waiter->granted) {
                std::erase(state_->waiters, waiter);
                throw boost::system::system_error(asio::error::operation_aborted);
            }
        }
        // Cancelled after a permit was handed over: pass it on.
        state_->give_back();
        throw boost::system::system_error(asio::error::operation_aborted);
    }
}

std::size_t Semaphore::available() const {
    std::lock_guard lock(state_->mutex);
    return state_->available;
}

std::size_t Semaphore::waiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiters.size();
}

// Needs no lock, since capacity is not written after construction.
std::size_t Semaphore::capacity() const { return state_->capacity; }

}  // namespace vornalith
