/*
 * Exercises three kinds of channel: a watch that keeps only the latest value, a bounded queue, and
 * one-shot replies, alone and carried inside queued requests. The plain tests work both ends from
 * ordinary threads, while the fixture tests put an end into a coroutine on the runtime. Lifetime
 * is part of what is checked: moving an end into a short inner block destroys it there, and the
 * other end must then report the closure, though what is still unread comes first.
 */
#include "runtime/oneshot.hpp"
#include "runtime/queue.hpp"
#include "runtime/watch.hpp"
#include "runtime_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace vornalith {
namespace {

using testing::RuntimeTest;
using std::chrono::milliseconds;

// ---- watch ----

TEST(Watch, ReadersSeeTheLatestValueWithoutWaiting) {
    auto [tx, rx] = make_watch<std::string>("disconnected");
    EXPECT_EQ(rx.borrow(), "disconnected");
    EXPECT_FALSE(rx.has_changed()) << "a new receiver has seen the current value";
    tx.send("connecting");
    tx.send("connected");
    EXPECT_TRUE(rx.has_changed());
    // borrow does not mark the value as seen, so the first wait below is still ready; that wait
    // does mark it, and the second one times out.
    EXPECT_EQ(rx.borrow(), "connected");
    EXPECT_EQ(rx.changed_blocking(milliseconds(0)), WaitOutcome::ready) << "two sends are one change";
    EXPECT_EQ(rx.changed_blocking(milliseconds(0)), WaitOutcome::timed_out);

    auto late = tx.subscribe();
    EXPECT_EQ(late.borrow(), "connected");
    EXPECT_FALSE(late.has_changed());
}

TEST(Watch, EndsOnceEverySenderIsGoneAndNothingIsUnseen) {
    auto [tx, rx] = make_watch<int>(0);
    {
        auto extra = tx;
        extra.send(1);
    }
    EXPECT_FALSE(rx.closed());
    // Assigning a new sender releases the old one. The copy `extra` was dropped earlier without
    // closing the channel, because `tx` still held it open.
    tx = WatchSender<int>(5);  // the original channel loses its last sender
    EXPECT_TRUE(rx.closed());
    EXPECT_EQ(rx.changed_blocking(), WaitOutcome::ready) << "the unseen value still counts";
    EXPECT_EQ(rx.borrow(), 1);
    EXPECT_EQ(rx.changed_blocking(), WaitOutcome::closed);
}

class WatchAsync : public RuntimeTest {};

TEST_F(WatchAsync, CoroutineWaitsForTheChangeSentFromAnotherThread) {
    auto [tx, rx] = make_watch<int>(0);
    auto waiting = asio::co_spawn(
        runtime.executor(),
        [&rx]() -> Task<int> {
            std::vector<int> seen;
            // Marks what it read as seen: a plain borrow could read 3 while the version of 3 is
            // still unseen, and the wait below would then end at once with that version.
            while (co_await rx.changed()) {
                // The writer does not wait for the reader, so 1 and 2 may be overwritten before
                // they are read. Only the last value, 3, is sure to be seen, and the loop ends on
                // it.
                if (rx.borrow_and_update() == 3) co_return 3;
            }
            co_return -1;
        },
        asio::use_future);
    std::thread writer([&tx] {
        for (int i = 1; i <= 3; ++i) tx.send(i);
    });
    writer.join();
    EXPECT_EQ(waiting.get(), 3);

    // The value 3 was already marked as seen, so this wait can end only through the loss of the
    // sender, which gives false.
    auto ended = asio::co_spawn(
        runtime.executor(), [&rx]() -> Task<bool> { co_return co_await rx.changed(); }, asio::use_future);
    { auto gone = std::move(tx); }
    EXPECT_FALSE(ended.get());
}

// ---- queue ----

TEST(Queue, TrySendReportsFullAndClosed) {
    auto [tx, rx] = make_queue<int>(2);
    EXPECT_EQ(tx.try_send(1), SendOutcome::sent);
    EXPECT_EQ(tx.try_send(2), SendOutcome::sent);
    // A refused item is not kept: 3 is sent again after a read has made room, and comes out once.
    EXPECT_EQ(tx.try_send(3), SendOutcome::full);
    EXPECT_EQ(rx.try_recv(), 1);
    EXPECT_EQ(tx.try_send(3), SendOutcome::sent);
    rx.close();
    EXPECT_EQ(tx.try_send(4), SendOutcome::closed);
    EXPECT_EQ(rx.try_recv(), 2) << "items queued before the close are still read";
    EXPECT_EQ(rx.try_recv(), 3);
    EXPECT_EQ(rx.try_recv(), std::nullopt);
}

TEST(Queue, ReceiverDrainsThenEndsWhenSendersAreGone) {
    auto [tx, rx] = make_queue<int>(4);
    auto second = tx;
    ASSERT_EQ(tx.try_send(1), SendOutcome::sent);
    ASSERT_EQ(second.try_send(2), SendOutcome::sent);
    { auto a = std::move(tx); auto b = std::move(second); }
    // Having no senders is not enough: the queue counts as closed only when its two items have
    // been read as well.
    EXPECT_FALSE(rx.closed());
    EXPECT_EQ(rx.recv_blocking(), 1);
    EXPECT_EQ(rx.recv_blocking(), 2);
    EXPECT_EQ(rx.recv_blocking(), std::nullopt);
    EXPECT_TRUE(rx.closed());
}

TEST(Queue, SendersLearnThatTheReceiverIsGone) {
    auto [tx, rx] = make_queue<int>(1);
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.is_closed());
    EXPECT_EQ(tx.try_send(1), SendOutcome::closed);
}

class QueueAsync : public RuntimeTest {};

TEST_F(QueueAsync, AWaitingSendGoesThroughWhenRoomIsMade) {
    auto [tx, rx] = make_queue<int>(1);
    ASSERT_EQ(tx.try_send(1), SendOutcome::sent);
    // The queue holds one item and is full, so this send waits unless the read below comes first;
    // in both orders it succeeds and 2 comes out after 1.
    auto sending = asio::co_spawn(
        runtime.executor(), [&tx]() -> Task<bool> { co_return co_await tx.send(2); }, asio::use_future);
    EXPECT_EQ(rx.recv_blocking(), 1);
    EXPECT_TRUE(sending.get());
    EXPECT_EQ(rx.recv_blocking(), 2);

    // A sender waiting on a full queue is released with false when the receiver goes.
    ASSERT_EQ(tx.try_send(3), SendOutcome::sent);
    auto refused = asio::co_spawn(
        runtime.executor(), [&tx]() -> Task<bool> { co_return co_await tx.send(4); }, asio::use_future);
    // Nothing is read here, so 4 never finds room and its send ends with false, whether it was
    // already waiting or starts after the close.
    rx.close();
    EXPECT_FALSE(refused.get());
}

// ---- requests with one-shot replies ----

struct Request {
    int question;
    OneshotSender<int> reply;
};

TEST_F(QueueAsync, RequestsCarryReplySlotsThatTheServerAnswers) {
    auto [tx, rx] = make_queue<Request>(32);
    // The server answers every other request and drops the rest unanswered.
    spawn(runtime.executor(), "server", [rx = std::make_shared<QueueReceiver<Request>>(std::move(rx))]() -> Task<void> {
        while (auto request = co_await rx->recv()) {
            if (request->question % 2 == 0) request->reply.send(request->question * 10);
        }
    });
    // Moves the only sender into the lambda, so the server's loop ends once the lambda is gone.
    auto answers = run([tx = std::move(tx)]() mutable -> Task<std::vector<std::optional<int>>> {
        std::vector<std::optional<int>> out;
        for (int q = 0; q < 4; ++q) {
            auto [reply, answer] = make_oneshot<int>();
            EXPECT_EQ(tx.try_send(Request{q, std::move(reply)}), SendOutcome::sent);
            // Waits for each reply before asking again, so at most one request is in the queue.
            out.push_back(co_await answer.recv());
        }
        co_return out;
    });
    // Question 0 gets a real reply of 0, which is not the same as none; 2 gives 20, and the odd
    // ones, 1 and 3, were dropped.
    EXPECT_EQ(answers, (std::vector<std::optional<int>>{0, std::nullopt, 20, std::nullopt}));
}

TEST(Oneshot, ARequestDroppedByAFullQueueReadsAsClosed) {
    auto [tx, rx] = make_queue<Request>(1);
    auto [first_reply, first_answer] = make_oneshot<int>();
    ASSERT_EQ(tx.try_send(Request{1, std::move(first_reply)}), SendOutcome::sent);
    auto [reply, answer] = make_oneshot<int>();
    // The refused request is destroyed by the end of this statement together with its reply
    // sender, so the read below ends as closed without a time limit.
    ASSERT_EQ(tx.try_send(Request{2, std::move(reply)}), SendOutcome::full);
    std::optional<int> out;
    EXPECT_EQ(answer.recv_blocking(out), WaitOutcome::closed);
    EXPECT_EQ(first_answer.try_recv(out), WaitOutcome::timed_out) << "still queued, still pending";
}

TEST(Oneshot, ReplyFromAnotherThreadAndReplyToAGoneRequester) {
    auto [reply, answer] = make_oneshot<std::string>();
    std::thread server([reply = std::move(reply)]() mutable { EXPECT_TRUE(reply.send("hecho")); });
    std::optional<std::string> out;
    EXPECT_EQ(answer.recv_blocking(out), WaitOutcome::ready);
    EXPECT_EQ(out, "hecho");
    server.join();

    auto [late_reply, late_answer] = make_oneshot<int>();
    { auto gone = std::move(late_answer); }
    // With the requester gone, the replier can tell beforehand, and a send reports false.
    EXPECT_TRUE(late_reply.is_closed());
    EXPECT_FALSE(late_reply.send(1));
}

TEST(Oneshot, BlockingReadTimesOutAndStillGetsTheLaterReply) {
    auto [reply, answer] = make_oneshot<int>();
    std::optional<int> out;
    EXPECT_EQ(answer.recv_blocking(out, milliseconds(1)), WaitOutcome::timed_out);
    reply.send(9);
    // The reply is already there, so the short limit is enough; the earlier timeout has not used
    // up the receiver.
    EXPECT_EQ(answer.recv_blocking(out, milliseconds(1)), WaitOutcome::ready);
    EXPECT_EQ(out, 9);
}

}  // namespace
}  // namespace vornalith
