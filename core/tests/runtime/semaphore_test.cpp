/*
 * Checks a counting semaphore whose slots are held by Permit objects and come back when a permit
 * is released or destroyed. The first tests use the non-waiting try_acquire, alone and from many
 * threads. The coroutine tests queue waiters on a full semaphore, then release or cancel, to show
 * that permits are handed over in arrival order and that a cancelled wait loses none. They poll
 * waiting() to know when a coroutine is really queued.
 */
#include "runtime/cancellation.hpp"
#include "runtime/semaphore.hpp"
#include "runtime_fixture.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vornalith {
namespace {

using testing::RuntimeTest;

TEST(Semaphore, TryAcquireHandsOutAtMostTheCapacityAndPermitsGiveTheirSlotBack) {
    Semaphore slots(4);
    std::vector<Permit> held;
    for (int i = 0; i < 4; ++i) {
        auto p = slots.try_acquire();
        ASSERT_TRUE(p);
        // The permit has to be moved out of p, which is destroyed at the end of each round and
        // would give the slot back.
        held.push_back(std::move(*p));
    }
    EXPECT_FALSE(slots.try_acquire());
    EXPECT_EQ(slots.available(), 0u);

    held.pop_back();
    EXPECT_EQ(slots.available(), 1u);
    Permit moved = std::move(held.back());
    // This destroys the moved-from permit, which no longer owns a slot, so the count stays at 1.
    // Releasing the new owner twice then raises it by one only, to 2.
    held.pop_back();
    EXPECT_EQ(slots.available(), 1u) << "a moved permit is still held";
    moved.release();
    moved.release();
    EXPECT_EQ(slots.available(), 2u) << "release is idempotent";
    held.clear();
    EXPECT_EQ(slots.available(), slots.capacity());
}

TEST(Semaphore, CopiesShareThePermits) {
    Semaphore a(1);
    Semaphore b = a;
    auto p = a.try_acquire();
    ASSERT_TRUE(p);
    EXPECT_FALSE(b.try_acquire());
}

TEST(Semaphore, ManyThreadsNeverHoldMoreThanTheCapacity) {
    Semaphore slots(3);
    std::atomic<int> inside{0}, most{0}, entered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // The permit lives until the end of the if statement, after inside has gone down
                // again, so inside cannot exceed the number of permits held.
                if (auto p = slots.try_acquire()) {
                    const int now = ++inside;
                    int seen = most.load();
                    // Raises the maximum without a lock: a failed exchange reloads seen, and the
                    // loop stops once another thread has stored a value at least as high.
                    while (now > seen && !most.compare_exchange_weak(seen, now)) {}
                    ++entered;
                    --inside;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_LE(most.load(), 3);
    // Without this check the test would also pass if no thread ever got a permit.
    EXPECT_GT(entered.load(), 0);
    EXPECT_EQ(slots.available(), 3u);
}

class SemaphoreAsync : public RuntimeTest {};

TEST_F(SemaphoreAsync, WaitersAreServedInOrderAndTryAcquireDoesNotJumpTheQueue) {
    Semaphore slot(1);
    auto first = slot.try_acquire();
    ASSERT_TRUE(first);
    std::mutex order_mutex;
    std::vector<int> order;
    std::vector<std::future<void>> waiting;
    CancellationToken go;  // each waiter holds its permit until this is cancelled
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(asio::co_spawn(
            runtime.executor(),
            [&, i]() -> Task<void> {
                auto permit = co_await slot.acquire();
                {
                    std::lock_guard lock(order_mutex);
                    order.push_back(i);
                }
                co_await go.cancelled();
            },
            asio::use_future));
        // Start the next waiter only once this one is queued, so the arrival order is known.
        while (slot.waiting() != static_cast<std::size_t>(i + 1)) std::this_thread::yield();
    }
    first->release();  // handed straight to the first waiter
    EXPECT_FALSE(slot.try_acquire()) << "a newcomer must not take the permit from the waiters";
    while (slot.waiting() != 2) std::this_thread::yield();
    EXPECT_FALSE(slot.try_acquire());
    // Lets the holder finish, which passes the permit on to the next in line. The token stays
    // cancelled, so the later waiters do not stop here either.
    go.cancel();
    // Waiting for all three also makes it valid to read order without its mutex.
    for (auto& w : waiting) w.get();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(slot.available(), 1u);
    EXPECT_EQ(slot.waiting(), 0u);
}

TEST_F(SemaphoreAsync, AnAbandonedWaitLeaksNoPermit) {
    using namespace asio::experimental::awaitable_operators;
    Semaphore slot(1);
    auto held = slot.try_acquire();
    ASSERT_TRUE(held);
    CancellationToken give_up;
    auto outcome = asio::co_spawn(
        runtime.executor(),
        [&]() -> Task<std::size_t> {
            auto winner = co_await (slot.acquire() || give_up.cancelled());
            co_return winner.index();
        },
        asio::use_future);
    while (slot.waiting() != 1) std::this_thread::yield();
    give_up.cancel();
    EXPECT_EQ(outcome.get(), 1u);
    EXPECT_EQ(slot.waiting(), 0u);
    // If the cancelled waiter were still queued, this permit would go to it and available() would
    // stay at 0.
    held->release();
    EXPECT_EQ(slot.available(), 1u);
    EXPECT_TRUE(slot.try_acquire());
}

}  // namespace
}  // namespace vornalith
