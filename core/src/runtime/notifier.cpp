/*
 * Bumps a version counter under a mutex and wakes two kinds of waiter: threads blocked on a
 * condition variable and coroutines each parked on a channel of its own. A coroutine compares
 * versions and registers in one locked section, so a bump is either seen by the comparison or
 * finds the waiter in the list.
 */
#include "runtime/notifier.hpp"

#include "runtime/clock.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>

namespace vornalith::detail {

// One suspended coroutine. The channel is thread-safe and buffers one ring, so a notify that comes
// before the coroutine has started its receive is not lost.
struct Notifier::AsyncWaiter {
    explicit AsyncWaiter(const Executor& ex) : bell(ex, 1) {}
    asio::experimental::concurrent_channel<void(boost::system::error_code)> bell;
};

std::uint64_t Notifier::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

void Notifier::notify() {
    std::vector<std::shared_ptr<AsyncWaiter>> woken;
    {
        std::lock_guard lock(mutex_);
        ++version_;
        // Taking the whole list means a waiter is rung by one notify only, and the sends below run
        // without the mutex held.
        woken.swap(waiters_);
    }
    blocked_.notify_all();
    for (auto& waiter : woken) waiter->bell.try_send(boost::system::error_code{});
}

Task<void> Notifier::wait_change(std::uint64_t seen) {
    auto ex = co_await asio::this_coro::executor;
    std::shared_ptr<AsyncWaiter> waiter;
    {
        std::lock_guard lock(mutex_);
        // With seen 4 and the version already at 5, the change came after the caller's check, so
        // this returns without suspending.
        if (version_ != seen) co_return;
        waiter = std::make_shared<AsyncWaiter>(ex);
        waiters_.push_back(waiter);
    }
    auto [ec] = co_await waiter->bell.async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) {
        {
            std::lock_guard lock(mutex_);
            // If a notify took the waiter first, the erase finds nothing.
            std::erase(waiters_, waiter);
        }
        throw boost::system::system_error(asio::error::operation_aborted);
    }
}

bool Notifier::wait_change_blocking(std::uint64_t seen,
                                    std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    const auto changed = [&] { return version_ != seen; };
    if (!deadline) {
        blocked_.wait(lock, changed);
        return true;
    }
    // The predicate absorbs spurious wake-ups, and a change found when the deadline passes still
    // counts as true.
    return blocked_.wait_until(lock, *deadline, changed);
}

std::optional<std::chrono::steady_clock::time_point> deadline_after(std::optional<std::chrono::milliseconds> timeout) {
    if (!timeout) return std::nullopt;
    // A negative timeout such as -5 ms counts as zero, which makes the wait a single check.
    const auto delay = *timeout < std::chrono::milliseconds::zero() ? std::chrono::milliseconds::zero() : *timeout;
    return sat_add(std::chrono::steady_clock::now(), delay);
}

}  // namespace vornalith::detail
