#pragma once
// The system's clocks and the saturating arithmetic used on outside numbers (timestamps, expiries,
// delays): a value from a peer or the database can be anything, so sums and products clamp to the
// type's range instead of overflowing.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace vornalith {

// Milliseconds since 1970-01-01 UTC, floored; a clock set before 1970 reads 0. Every timestamp the
// system stores or sends uses this value.
std::int64_t now_ms();

// The same rule applied to one instant of the system clock (exposed so the rule can be tested).
std::int64_t unix_ms(std::chrono::system_clock::time_point at);

using SteadyInstant = std::chrono::steady_clock::time_point;

// The two clocks as one constructor parameter: components that stamp times or measure windows take
// a shared Clock, with SystemClock as the default and ManualClock in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t now_ms() const = 0;       // wall clock, milliseconds since 1970
    virtual SteadyInstant steady_now() const = 0;  // monotonic clock for cooldowns and windows
};

class SystemClock final : public Clock {
public:
    std::int64_t now_ms() const override;
    SteadyInstant steady_now() const override;
};

// The process-wide real clock.
std::shared_ptr<const Clock> real_clock();

// A clock that moves only when told to; thread-safe.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t wall_ms = 0, SteadyInstant steady = SteadyInstant{});
    std::int64_t now_ms() const override;
    SteadyInstant steady_now() const override;
    void set_wall_ms(std::int64_t wall_ms);
    void advance(std::chrono::milliseconds by);  // moves both clocks, saturating

private:
    mutable std::mutex mutex_;
    std::int64_t wall_ms_;
    SteadyInstant steady_;
};

// ---- saturating arithmetic ----

template <std::integral T>
constexpr T sat_add(T a, T b) {
    T out{};
    if (!__builtin_add_overflow(a, b, &out)) return out;
    if constexpr (std::is_signed_v<T>) return b < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    else return std::numeric_limits<T>::max();
}

template <std::integral T>
constexpr T sat_sub(T a, T b) {
    T out{};
    if (!__builtin_sub_overflow(a, b, &out)) return out;
    if constexpr (std::is_signed_v<T>) return b > 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    else return T{0};
}

template <std::integral T>
constexpr T sat_mul(T a, T b) {
    T out{};
    if (!__builtin_mul_overflow(a, b, &out)) return out;
    if constexpr (std::is_signed_v<T>) return ((a < 0) != (b < 0)) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    else return std::numeric_limits<T>::max();
}

// Converts between integer types, clamping to the range of To.
template <std::integral To, std::integral From>
constexpr To sat_cast(From v) {
    if (std::in_range<To>(v)) return static_cast<To>(v);
    if constexpr (std::is_signed_v<From>) {
        if (v < 0) return std::numeric_limits<To>::min();
    }
    return std::numeric_limits<To>::max();
}

// Seconds (signed or unsigned, any width) to signed milliseconds, saturating.
template <std::integral T>
constexpr std::int64_t secs_to_ms(T secs) {
    return sat_mul<std::int64_t>(sat_cast<std::int64_t>(secs), 1000);
}

// A millisecond count from outside as a duration; negative counts become zero.
constexpr std::chrono::milliseconds ms_duration(std::int64_t ms) {
    return std::chrono::milliseconds(ms < 0 ? 0 : ms);
}

// An instant plus a duration, clamped to the clock's range (a huge delay means "far future").
template <class ClockT, class Dur1, class Rep, class Period>
constexpr std::chrono::time_point<ClockT, Dur1> sat_add(std::chrono::time_point<ClockT, Dur1> at,
                                                        std::chrono::duration<Rep, Period> by) {
    using TP = std::chrono::time_point<ClockT, Dur1>;
    using D = typename TP::duration;
    using R = typename D::rep;
    // Convert `by` to the time point's unit without overflowing.
    const auto max_by = std::chrono::duration_cast<std::chrono::duration<long double, Period>>(D::max()).count();
    const auto min_by = std::chrono::duration_cast<std::chrono::duration<long double, Period>>(D::min()).count();
    const long double want = static_cast<long double>(by.count());
    // A step beyond the unit's whole range lands beyond the range from any instant near now.
    if (want >= max_by) return TP::max();
    if (want <= min_by) return TP::min();
    return TP(D(sat_add<R>(at.time_since_epoch().count(), std::chrono::duration_cast<D>(by).count())));
}

}  // namespace vornalith
