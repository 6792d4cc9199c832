/*
 * Checks the cancellation token first through copies, callbacks and parent-child links, then
 * through coroutines on the runtime that sleep or wait on it. Copies share one state, cancellation
 * passes from parent to child only, and a callback stays registered as long as its registration
 * object lives. The sleeps answer true when their time ran out and false when the token cut them
 * short.
 */
#include "runtime/cancellation.hpp"
#include "runtime/timer.hpp"
#include "runtime_fixture.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vornalith {
namespace {

using testing::RuntimeTest;
using namespace std::chrono_literals;

TEST(CancellationToken, CancellingAnyCopyCancelsAllAndDroppingACopyCancelsNothing) {
    CancellationToken token;
    {
        CancellationToken dropped = token;
    }
    EXPECT_FALSE(token.is_cancelled());
    CancellationToken copy = token;
    copy.cancel();
    copy.cancel();
    EXPECT_TRUE(token.is_cancelled());
    EXPECT_TRUE(token.same_as(copy));
}

TEST(CancellationToken, CallbacksRunOnceAndNotAfterTheirRegistrationIsGone) {
    CancellationToken token;
    int kept = 0, dropped = 0;
    // The registration has to be kept in a variable; a discarded one would unregister the callback
    // at once.
    auto keep = token.on_cancel([&] { ++kept; });
    {
        auto gone = token.on_cancel([&] { ++dropped; });
    }
    token.cancel();
    token.cancel();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);

    int late = 0;
    auto after = token.on_cancel([&] { ++late; });
    EXPECT_EQ(late, 1) << "registering on a cancelled token runs the callback at once";
}

TEST(CancellationToken, ChildFollowsItsParentNotTheOtherWayRound) {
    CancellationToken parent;
    auto child = parent.child();
    auto grandchild = child.child();
    auto other_child = parent.child();
    // Cancelling one child must reach neither the parent nor the sibling `child`.
    other_child.cancel();
    EXPECT_FALSE(parent.is_cancelled());
    EXPECT_FALSE(child.is_cancelled());
    parent.cancel();
    EXPECT_TRUE(child.is_cancelled());
    EXPECT_TRUE(grandchild.is_cancelled());
}

TEST(CancellationToken, ACallbackThatThrowsDoesNotStopTheOthers) {
    // A hook that ignores its arguments is set while one callback throws on purpose, and cleared
    // at the end so that it does not stay on for later tests.
    set_task_error_hook([](std::string_view, std::string_view) {});
    CancellationToken token;
    bool second = false;
    auto a = token.on_cancel([] { throw std::runtime_error("boom"); });
    auto b = token.on_cancel([&] { second = true; });
    token.cancel();
    EXPECT_TRUE(second);
    set_task_error_hook({});
}

TEST(CancellationToken, UnregisteringWaitsForACallbackRunningOnAnotherThread) {
    CancellationToken token;
    std::atomic<bool> started{false}, finished{false};
    auto registration = std::make_unique<CancellationRegistration>(token.on_cancel([&] {
        started = true;
        std::this_thread::sleep_for(20ms);
        finished = true;
    }));
    // The loop below waits until the callback is running. An earlier reset could unregister it
    // before it ever ran, and `finished` would stay false.
    std::thread canceller([&] { token.cancel(); });
    while (!started) std::this_thread::yield();
    // Must block for the rest of the callback's 20 ms, as `finished` is set only at its end.
    registration.reset();
    EXPECT_TRUE(finished) << "the registration's owner may free what the callback uses once it is gone";
    canceller.join();
}

class CancellationAsync : public RuntimeTest {};

TEST_F(CancellationAsync, CancelCutsALongSleepShort) {
    CancellationToken token;
    auto sleeping = asio::co_spawn(runtime.executor(), sleep_for(std::chrono::hours(24), token), asio::use_future);
    // The cancel may come before or after the sleep has begun on the runtime; either way the
    // result is false.
    token.cancel();
    EXPECT_FALSE(sleeping.get());
}

TEST_F(CancellationAsync, SleepEndsNormallyWithoutCancelAndAtOnceWhenAlreadyCancelled) {
    CancellationToken token;
    EXPECT_TRUE(run([&]() -> Task<bool> { co_return co_await sleep_for(1ms, token); }));
    EXPECT_TRUE(run([&]() -> Task<bool> { co_return co_await sleep_for(-5ms, token); })) << "negative is zero";
    token.cancel();
    EXPECT_FALSE(run([&]() -> Task<bool> { co_return co_await sleep_for(std::chrono::hours(24), token); }));
    // Absurd delays clamp instead of overflowing the timer.
    CancellationToken later;
    auto huge = asio::co_spawn(runtime.executor(), sleep_for(std::chrono::milliseconds::max(), later), asio::use_future);
    later.cancel();
    EXPECT_FALSE(huge.get());
}

TEST_F(CancellationAsync, CancelledCompletesForWaitersFromBeforeAndAfterTheCancel) {
    CancellationToken token;
    auto before = asio::co_spawn(runtime.executor(), token.cancelled(), asio::use_future);
    token.cancel();
    // Would hang if a cancel that arrives while the waiter is being set up were missed.
    before.get();
    run([&]() -> Task<void> { co_await token.cancelled(); });
}

TEST_F(CancellationAsync, RacedAgainstWorkThatFinishesFirstItIsLeftCleanly) {
    using namespace asio::experimental::awaitable_operators;
    CancellationToken token;
    auto winner = run([&]() -> Task<std::size_t> {
        // `||` cancels the losing wait and resumes only once it has ended, so cancelled() must
        // give up without the token being cancelled.
        auto w = co_await (sleep_for(1ms) || token.cancelled());
        co_return w.index();
    });
    EXPECT_EQ(winner, 0u);
    token.cancel();  // no waiter is left to wake
}

}  // namespace
}  // namespace vornalith
