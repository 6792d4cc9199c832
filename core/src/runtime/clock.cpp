#include "runtime/clock.hpp"

namespace vornalith {

std::int64_t unix_ms(std::chrono::system_clock::time_point at) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(at.time_since_epoch()).count();
    return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

std::int64_t now_ms() { return unix_ms(std::chrono::system_clock::now()); }

std::int64_t SystemClock::now_ms() const { return vornalith::now_ms(); }

SteadyInstant SystemClock::steady_now() const { return std::chrono::steady_clock::now(); }

std::shared_ptr<const Clock> real_clock() {
    static const auto clock = std::make_shared<const SystemClock>();
    return clock;
}

ManualClock::ManualClock(std::int64_t wall_ms, SteadyInstant steady) : wall_ms_(wall_ms), steady_(steady) {}

std::int64_t ManualClock::now_ms() const {
    std::lock_guard lock(mutex_);
    return wall_ms_;
}

SteadyInstant ManualClock::steady_now() const {
    std::lock_guard lock(mutex_);
    return steady_;
}

void ManualClock::set_wall_ms(std::int64_t wall_ms) {
    std::lock_guard lock(mutex_);
    wall_ms_ = wall_ms;
}

void ManualClock::advance(std::chrono::milliseconds by) {
    std::lock_guard lock(mutex_);
    wall_ms_ = sat_add<std::int64_t>(wall_ms_, by.count());
    steady_ = sat_add(steady_, by);
}

}  // namespace vornalith
