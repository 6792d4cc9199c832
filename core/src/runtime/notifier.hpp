#pragma once
// The wake-up mechanism under every waiting primitive of the runtime: a version counter that a
// writer bumps after changing guarded state, and that readers wait on, either in a coroutine or on a
// plain thread. Readers read the version while still holding the lock of the state they checked, so
// a change made after their check always shows up as a newer version: no wake-up is lost.
// `notify` never blocks beyond its own short mutex and never runs waiter code inline.
#include "runtime/runtime.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vornalith {

// The result of a wait with a deadline on a plain thread.
enum class WaitOutcome { ready, closed, timed_out };

}  // namespace vornalith

namespace vornalith::detail {

class Notifier {
public:
    Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    std::uint64_t version() const;
    // Bumps the version and wakes every waiter.
    void notify();

    // Completes once the version differs from `seen`. Cancellable through the usual Asio
    // per-operation cancellation (it then throws operation_aborted like any Asio operation).
    Task<void> wait_change(std::uint64_t seen);

    // Blocks the calling thread until the version differs from `seen` or the deadline passes;
    // false on timeout.
    bool wait_change_blocking(std::uint64_t seen, std::optional<std::chrono::steady_clock::time_point> deadline);

private:
    struct AsyncWaiter;
    mutable std::mutex mutex_;
    std::condition_variable blocked_;
    std::uint64_t version_ = 0;
    std::vector<std::shared_ptr<AsyncWaiter>> waiters_;
};

// A deadline `timeout` from now, or none.
std::optional<std::chrono::steady_clock::time_point> deadline_after(std::optional<std::chrono::milliseconds> timeout);

}  // namespace vornalith::detail
