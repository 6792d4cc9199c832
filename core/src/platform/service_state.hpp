#pragma once
// The two pieces every platform service keeps (see platform_service.hpp): its status record behind
// a short lock, and the slot of its one running task (a session, a sign-in), stopped through its
// token.
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/cancellation.hpp"

namespace vornalith {

template <class Status>
class StatusCell {
public:
    Status get() const {
        std::lock_guard lock(mutex_);
        return status_;
    }
    // Changes the status under the lock and returns a copy of the result to publish outside it.
    template <class F>
    Status update(F&& change) {
        std::lock_guard lock(mutex_);
        std::forward<F>(change)(status_);
        return status_;
    }

private:
    mutable std::mutex mutex_;
    Status status_{};
};

class TaskSlot {
public:
    void put(CancellationToken token) {
        std::lock_guard lock(mutex_);
        token_ = std::move(token);
    }
    std::optional<CancellationToken> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(token_, std::nullopt);
    }
    // Puts the token of a task about to start and gives back the one that was there, in one step,
    // so two starts at once never leave a task without its slot.
    std::optional<CancellationToken> replace(CancellationToken token) {
        std::lock_guard lock(mutex_);
        return std::exchange(token_, std::optional<CancellationToken>(std::move(token)));
    }
    // Takes the running task out of its slot and cancels it (outside the lock).
    void stop() {
        if (auto token = take()) token->cancel();
    }

private:
    std::mutex mutex_;
    std::optional<CancellationToken> token_;
};

}  // namespace vornalith
