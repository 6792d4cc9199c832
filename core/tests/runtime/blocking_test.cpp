// Blocking jobs raced against a quicker branch: the loser is cancelled on the awaiting side while
// the job still runs on the blocking pool; the job must run to its end untouched and the caller
// must see it finish before it goes on.
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime_fixture.hpp"

namespace vornalith::testing {
namespace {

using namespace asio::experimental::awaitable_operators;

class BlockingJobs : public RuntimeTest {};

Task<void> short_wait() {
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::microseconds(50));
    co_await timer.async_wait(asio::use_awaitable);
}

TEST_F(BlockingJobs, ALostRaceNeverCancelsTheJobAndTheCallerWaitsForItsEnd) {
    std::atomic<int> finished{0};
    const int rounds = run([&]() -> Task<int> {
        int rounds = 0;
        for (; rounds < 300; ++rounds) {
            const int before = finished.load();
            co_await (run_blocking(runtime.blocking_executor(), [&] {
                          std::this_thread::sleep_for(std::chrono::microseconds(200));
                          finished.fetch_add(1);
                      }) ||
                      short_wait());
            // `||` waits for both branches: the job ended before the race did.
            if (finished.load() != before + 1) co_return -1;
        }
        co_return rounds;
    });
    EXPECT_EQ(rounds, 300);
    EXPECT_EQ(finished.load(), 300);
}

TEST_F(BlockingJobs, AwaitOnGivesTheTasksValueFromTheOtherExecutor) {
    const int value = run([&]() -> Task<int> {
        int got = co_await await_on(runtime.blocking_executor(), []() -> Task<int> { co_return 41; }());
        co_return got + 1;
    });
    EXPECT_EQ(value, 42);
}

// A task on another strand that loses a race is cancelled there, and a cancellation that comes as
// the task ends is dropped: thousands of rounds where both happen at about the same moment.
TEST_F(BlockingJobs, ATaskOnAnotherStrandTakesTheLosersCancellationOnItsOwnStrand) {
    auto strand = asio::make_strand(runtime.executor());
    std::atomic<int> cancelled{0};
    std::atomic<int> ended{0};
    const int rounds = run([&]() -> Task<int> {
        int rounds = 0;
        for (; rounds < 3000; ++rounds) {
            // Half the rounds the task waits far longer than the other branch: it must be cut short.
            const auto wait = rounds % 2 ? std::chrono::microseconds(50) : std::chrono::microseconds(20'000'000);
            co_await (run_on_strand(strand, [](auto wait, std::atomic<int>& cancelled, std::atomic<int>& ended,
                                               decltype(strand) strand) -> Task<void> {
                          if (!strand.running_in_this_thread()) co_return;
                          asio::steady_timer timer(co_await asio::this_coro::executor, wait);
                          auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
                          (ec ? cancelled : ended).fetch_add(1);
                      }(wait, cancelled, ended, strand)) ||
                      short_wait());
        }
        co_return rounds;
    });
    EXPECT_EQ(rounds, 3000);
    EXPECT_EQ(cancelled.load() + ended.load(), 3000);
    EXPECT_GE(cancelled.load(), 1500);
}

}  // namespace
}  // namespace vornalith::testing
