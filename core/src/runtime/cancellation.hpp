#pragma once
// Cancellation tokens: a shared flag that stops connector sessions, the overlay server and rule
// jobs. Cancelling any copy cancels them all; dropping a copy cancels nothing. A coroutine waits for
// cancellation with `cancelled()`, usually raced against other work:
//
//     using namespace boost::asio::experimental::awaitable_operators;
//     co_await (session.run() || token.cancelled());
#include "runtime/runtime.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace vornalith {

namespace detail {
struct CancellationState;
}

class CancellationToken;

// Keeps a cancellation callback registered; destroying it unregisters the callback (after which
// it is guaranteed not to start).
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(CancellationRegistration&& other) noexcept;
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    ~CancellationRegistration();
    void reset() noexcept;

private:
    friend class CancellationToken;
    CancellationRegistration(std::weak_ptr<detail::CancellationState> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}
    std::weak_ptr<detail::CancellationState> state_;
    std::uint64_t id_ = 0;
};

class CancellationToken {
public:
    CancellationToken();  // a new token, not cancelled

    // Idempotent and thread-safe. Runs the registered callbacks on the calling thread, outside the
    // token's lock.
    void cancel() const;
    bool is_cancelled() const;

    // Runs `callback` once when the token is cancelled (at once, on this thread, if it already is).
    // The callback must not block; it should post work, not do it.
    [[nodiscard]] CancellationRegistration on_cancel(std::function<void()> callback) const;

    // Completes when the token is cancelled (at once if it already is). Cancellable through Asio's
    // per-operation cancellation, so it can lose a race in `a || token.cancelled()`. The wait keeps
    // its own copy of the token, so the token it was called on may go first.
    Task<void> cancelled() const;

    // A new token that is cancelled when this one is (but not the other way round).
    CancellationToken child() const;

    bool same_as(const CancellationToken& other) const { return state_ == other.state_; }

private:
    static Task<void> wait_cancelled(CancellationToken token);
    std::shared_ptr<detail::CancellationState> state_;
};

}  // namespace vornalith
