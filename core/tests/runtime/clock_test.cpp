/*
 * Pins down how time points become whole milliseconds and how arithmetic, conversions and
 * durations clamp at the limits of their type instead of wrapping. The clock tests feed fixed
 * instants to the conversion and move a ManualClock by hand, while the real clock is only compared
 * with a lower bound. The arithmetic tests run inputs that sit on or beside a limit, next to a few
 * ordinary ones.
 */
#include "runtime/clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vornalith {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;
using Micro = std::chrono::microseconds;

TEST(Clock, UnixMillisecondsFloorAndNeverGoBelowZero) {
    struct Case {
        std::int64_t micros_since_1970;
        std::int64_t want;
    };
    // The part below a millisecond is dropped, so 1999 µs gives 1 and the last row loses its final
    // 456 µs. Instants before 1970 give 0, not a negative count.
    const Case cases[] = {
        {0, 0},
        {999, 0},
        {1000, 1},
        {1999, 1},
        {-1, 0},                       // just before 1970
        {-86'400'000'000LL, 0},        // a day before
        {1'767'139'200'123'456LL, 1'767'139'200'123},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unix_ms(system_clock::time_point(Micro(c.micros_since_1970))), c.want) << c.micros_since_1970;
    }
    EXPECT_GT(now_ms(), 1'600'000'000'000LL);
    EXPECT_GT(real_clock()->now_ms(), 1'600'000'000'000LL);
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
    ManualClock clock(1000);
    const auto start = clock.steady_now();
    EXPECT_EQ(clock.now_ms(), 1000);
    clock.advance(milliseconds(1500));
    EXPECT_EQ(clock.now_ms(), 2500);
    // The steady reading has an arbitrary start, so only the difference between two readings can
    // be checked.
    EXPECT_EQ(clock.steady_now() - start, milliseconds(1500));
    // Unlike unix_ms, the manual wall clock hands back a negative value unchanged.
    clock.set_wall_ms(-5);
    EXPECT_EQ(clock.now_ms(), -5);
    // The wall time must be positive here: from -5 the sum with the largest duration would still
    // fit, and nothing would saturate.
    clock.set_wall_ms(5);
    clock.advance(milliseconds::max());  // saturates
    EXPECT_EQ(clock.now_ms(), std::numeric_limits<std::int64_t>::max());
}

constexpr auto i64max = std::numeric_limits<std::int64_t>::max();
constexpr auto i64min = std::numeric_limits<std::int64_t>::min();
constexpr auto u64max = std::numeric_limits<std::uint64_t>::max();

TEST(Saturating, SignedArithmetic) {
    struct Case {
        std::int64_t a, b, add, sub, mul;
    };
    // Negating i64min gives one more than i64max, so that product clamps upward, while i64max
    // times -2 clamps to i64min.
    const Case cases[] = {
        {2, 3, 5, -1, 6},
        {i64max, 1, i64max, i64max - 1, i64max},
        {i64min, -1, i64min, i64min + 1, i64max},
        {i64min, 1, i64min + 1, i64min, i64min},
        {i64max, i64max, i64max, 0, i64max},
        {i64max, -2, i64max - 2, i64max, i64min},
        {-7, 0, -7, -7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b);
        EXPECT_EQ(sat_add(c.a, c.b), c.add);
        EXPECT_EQ(sat_sub(c.a, c.b), c.sub);
        EXPECT_EQ(sat_mul(c.a, c.b), c.mul);
    }
}

TEST(Saturating, UnsignedArithmeticAndConversions) {
    EXPECT_EQ(sat_add<std::uint64_t>(u64max, 1), u64max);
    EXPECT_EQ(sat_sub<std::uint64_t>(1, 2), 0u);
    EXPECT_EQ(sat_mul<std::uint64_t>(u64max / 2, 3), u64max);

    EXPECT_EQ(sat_cast<std::int64_t>(u64max), i64max);
    EXPECT_EQ(sat_cast<std::uint64_t>(std::int64_t{-1}), 0u);
    EXPECT_EQ(sat_cast<std::uint8_t>(300), 255);
    EXPECT_EQ(sat_cast<std::uint16_t>(65535), 65535);
    EXPECT_EQ(sat_cast<std::int8_t>(-1000), -128);
    EXPECT_EQ(sat_cast<std::int32_t>(std::int64_t{42}), 42);

    EXPECT_EQ(secs_to_ms(std::uint64_t{86'400}), 86'400'000);
    EXPECT_EQ(secs_to_ms(u64max), i64max);
    EXPECT_EQ(secs_to_ms(i64min), i64min);
    EXPECT_EQ(ms_duration(-5), milliseconds(0));
    EXPECT_EQ(ms_duration(5), milliseconds(5));
}

TEST(Saturating, InstantsPlusHugeDurationsClampToTheClockRange) {
    const auto now = std::chrono::steady_clock::now();
    // The largest millisecond count does not fit in the clock's finer ticks, so the clamp has to
    // come before the unit conversion.
    EXPECT_EQ(sat_add(now, milliseconds::max()), std::chrono::steady_clock::time_point::max());
    EXPECT_EQ(sat_add(now, std::chrono::hours::max()), std::chrono::steady_clock::time_point::max());
    EXPECT_EQ(sat_add(now, milliseconds::min()), std::chrono::steady_clock::time_point::min());
    EXPECT_EQ(sat_add(now, milliseconds(5)) - now, milliseconds(5));
}

}  // namespace
}  // namespace vornalith
