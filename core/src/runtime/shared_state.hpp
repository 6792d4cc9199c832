#pragma once
// Small pieces of state shared by every copy of the core's context: handles whose copies refer to
// the same object, each behind a short leaf mutex (no other lock is taken while it is held, and a
// holder never waits on anything). A holder that throws leaves the data as it was and the next
// holder carries on with it.
#include "runtime/cancellation.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vornalith {

// A shared value behind a mutex; `with` runs a short function on it under the lock.
template <class T>
class Shared {
public:
    Shared() : state_(std::make_shared<State>()) {}
    explicit Shared(T initial) : state_(std::make_shared<State>(std::move(initial))) {}

    template <class F>
    decltype(auto) with(F&& f) const {
        std::lock_guard lock(state_->mutex);
        return std::forward<F>(f)(state_->value);
    }
    T copy() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }
    bool same_as(const Shared& other) const { return state_ == other.state_; }

private:
    struct State {
        State() = default;
        explicit State(T v) : value(std::move(v)) {}
        std::mutex mutex;
        T value{};
    };
    std::shared_ptr<State> state_;
};

// The names of the event sources that are live now.
class LiveSources {
public:
    // Adds the name with `live` set, removes it otherwise; adding a present name or removing an
    // absent one changes nothing.
    void set(std::string_view source, bool live) const;
    bool any() const;
    bool contains(std::string_view source) const;
    std::vector<std::string> names() const;  // sorted
    bool same_as(const LiveSources& other) const { return names_.same_as(other.names_); }

private:
    Shared<std::set<std::string, std::less<>>> names_;
};

// The running rule jobs: job id to the token that stops the job. A job adds itself when it starts
// and removes itself when it ends.
class RuleJobs {
public:
    void add(std::string job_id, CancellationToken token) const;
    void remove(std::string_view job_id) const;
    std::size_t size() const;
    // Tells every running job to stop; each job still removes its own entry when it ends. The
    // tokens are cancelled after the lock is released, so a cancellation callback may use the map.
    void cancel_all() const;
    bool same_as(const RuleJobs& other) const { return jobs_.same_as(other.jobs_); }

private:
    Shared<std::map<std::string, CancellationToken, std::less<>>> jobs_;
};

// The event-order lock: a shared mutex without data, the outermost lock of the core.
class EventOrderLock {
public:
    EventOrderLock() : mutex_(std::make_shared<std::mutex>()) {}
    [[nodiscard]] std::unique_lock<std::mutex> lock() const { return std::unique_lock<std::mutex>(*mutex_); }
    bool same_as(const EventOrderLock& other) const { return mutex_ == other.mutex_; }

private:
    std::shared_ptr<std::mutex> mutex_;
};

}  // namespace vornalith
