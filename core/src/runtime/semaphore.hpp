#pragma once
// Counting semaphores (the 4 rule slots, the 8 overlay client slots). A permit is an RAII object
// that gives its slot back when destroyed; it may move between threads and across waits. Copies of
// a Semaphore share the same permits.
#include "runtime/runtime.hpp"

#include <cstddef>
#include <memory>
#include <optional>

namespace vornalith {

namespace detail {
struct SemaphoreState;
}

class Permit {
public:
    Permit() = default;
    Permit(Permit&& other) noexcept;
    Permit& operator=(Permit&& other) noexcept;
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit();

    // Gives the slot back now; idempotent.
    void release() noexcept;
    bool held() const { return state_ != nullptr; }
    explicit operator bool() const { return held(); }

private:
    friend class Semaphore;
    explicit Permit(std::shared_ptr<detail::SemaphoreState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::SemaphoreState> state_;
};

class Semaphore {
public:
    explicit Semaphore(std::size_t permits);

    // A permit if one is free right now (waiters queued by `acquire` go first).
    std::optional<Permit> try_acquire() const;
    // Waits in the calling coroutine for a permit; waiters are served in arrival order.
    // Cancellable through Asio's per-operation cancellation.
    Task<Permit> acquire() const;

    std::size_t available() const;  // free permits now
    std::size_t capacity() const;   // the permits it was made with
    std::size_t waiting() const;    // coroutines queued in acquire()

private:
    std::shared_ptr<detail::SemaphoreState> state_;
};

}  // namespace vornalith
