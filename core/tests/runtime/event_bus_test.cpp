/*
 * Exercises the broadcast bus from both ends: senders publish JSON messages without waiting, and
 * each receiver reads its own backlog of up to 256 messages. A receiver that falls further behind
 * first gets a report of how many it missed, then the oldest message still kept. The reads come in
 * polling, blocking and coroutine form, and they give a message, a lag report, a closed mark or,
 * where nothing is ready, empty. Closing depends on the sender copies: the channel ends when the
 * last one is destroyed. The final tests check the JSON shape of the message builders.
 */
#include "runtime/cancellation.hpp"
#include "runtime/event_bus.hpp"
#include "runtime_fixture.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace vornalith {
namespace {

using testing::RuntimeTest;
using std::chrono::milliseconds;

// A braced list of pairs that each start with a string becomes a JSON object, here
// {"type":"event","n":n}.
BusMessage numbered(int n) { return BusMessage{{"type", "event"}, {"n", n}}; }

// Reads everything that is ready without waiting.
std::vector<BusRead> drain(BusReceiver& rx) {
    std::vector<BusRead> out;
    // Empty ends the loop and is not stored. Closed is stored and needs its own break, because a
    // closed receiver keeps answering closed and the loop would never finish.
    for (auto r = rx.try_recv(); !r.is_empty(); r = rx.try_recv()) {
        out.push_back(r);
        if (r.is_closed()) break;
    }
    return out;
}

TEST(EventBus, PublishingWithoutReadersIsDroppedSilently) {
    EventBus bus;
    // The result of publish is the number of subscribed receivers, so 0 means that nobody got the
    // message and it is not kept for later subscribers.
    EXPECT_EQ(bus.publish(numbered(1)), 0u);
    EXPECT_EQ(bus.publish(numbered(2)), 0u);

    // A reader sees only what is published after it subscribed.
    auto rx = bus.subscribe();
    EXPECT_TRUE(rx.try_recv().is_empty());
    EXPECT_EQ(bus.publish(numbered(3)), 1u);
    auto r = rx.try_recv();
    ASSERT_TRUE(r.is_message());
    EXPECT_EQ(r.message()["n"], 3);
}

TEST(EventBus, SlowReaderLosesTheOldestLearnsHowManyAndGoesOn) {
    EventBus bus;
    auto slow = bus.subscribe();
    auto fast = bus.subscribe();
    for (int i = 0; i < 300; ++i) {
        bus.publish(numbered(i));
        auto r = fast.try_recv();  // a reader that keeps up loses nothing
        ASSERT_TRUE(r.is_message());
        ASSERT_EQ(r.message()["n"], i);
    }

    auto reads = drain(slow);
    // Of 300 messages the newest 256 are kept and 300 - 256 = 44 are lost. The extra entry in
    // front is the lag report, and the first message after it is number 44.
    ASSERT_EQ(reads.size(), 1u + 256u);
    ASSERT_TRUE(reads[0].is_lagged());
    EXPECT_EQ(reads[0].missed(), 44u);
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(reads[1 + i].is_message());
        EXPECT_EQ(reads[1 + i].message()["n"], 44 + i);
    }

    // It keeps reading what comes next.
    bus.publish(numbered(300));
    auto next = slow.try_recv();
    ASSERT_TRUE(next.is_message());
    EXPECT_EQ(next.message()["n"], 300);
}

TEST(EventBus, LagCountForEachBacklog) {
    struct Case {
        int published;
        std::uint64_t missed;  // 0: no lag report
    };
    // The boundary lies between 256 and 257: a backlog of exactly 256 loses nothing, and one more
    // message pushes out one.
    for (const Case c : {Case{255, 0}, Case{256, 0}, Case{257, 1}, Case{300, 44}, Case{1000, 744}}) {
        SCOPED_TRACE(c.published);
        EventBus bus;
        auto rx = bus.subscribe();
        for (int i = 0; i < c.published; ++i) bus.publish(numbered(i));
        auto reads = drain(rx);
        std::size_t first_message = 0;
        if (c.missed != 0) {
            ASSERT_TRUE(reads.at(0).is_lagged());
            EXPECT_EQ(reads[0].missed(), c.missed);
            first_message = 1;
        }
        const auto kept = std::min(c.published, 256);
        ASSERT_EQ(reads.size(), first_message + kept);
        // With 1000 published, 256 are kept, so the first message read is number 744 and the last
        // is 999.
        EXPECT_EQ(reads[first_message].message()["n"], c.published - kept);
        EXPECT_EQ(reads.back().message()["n"], c.published - 1);
    }
}

TEST(EventBus, LaggingTwiceReportsEachLoss) {
    EventBus bus;
    auto rx = bus.subscribe();
    // 260 messages overflow the backlog by 4, so numbers 0 to 3 are gone and the next one to read
    // is 4.
    for (int i = 0; i < 260; ++i) bus.publish(numbered(i));
    auto first = rx.try_recv();
    ASSERT_TRUE(first.is_lagged());
    EXPECT_EQ(first.missed(), 4u);
    ASSERT_EQ(rx.try_recv().message()["n"], 4);  // read one, then fall behind again
    for (int i = 260; i < 600; ++i) bus.publish(numbered(i));
    auto second = rx.try_recv();
    ASSERT_TRUE(second.is_lagged());
    // Numbers 0 to 4 are already accounted for, so the reader is due number 5. After 600 messages
    // the oldest one kept is 344, which makes 344 - 5 = 339 new losses; the 4 reported earlier are
    // not counted again.
    EXPECT_EQ(second.missed(), 600u - 256u - 5u);
    EXPECT_EQ(rx.try_recv().message()["n"], 600 - 256);
}

TEST(EventBus, PublishNeverWaitsEvenUnderALockWithStalledReaders) {
    EventBus bus;
    auto stalled_a = bus.subscribe();
    auto stalled_b = bus.subscribe();
    std::mutex some_lock;
    std::lock_guard held(some_lock);  // publishing is allowed under any lock
    // Both receivers are counted each time although neither reads: a full backlog neither blocks
    // the sender nor unsubscribes the reader.
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(bus.publish(numbered(i)), 2u);
    auto r = stalled_a.try_recv();
    ASSERT_TRUE(r.is_lagged());
    EXPECT_EQ(r.missed(), 100000u - 256u);
}

TEST(EventBus, ReadersEndAfterTheLastSenderIsGone) {
    auto bus = std::make_unique<EventBus>();
    auto rx = bus->subscribe();
    // A copied bus is another sender on the same channel, so destroying the original leaves the
    // receiver open.
    auto copy = std::make_unique<EventBus>(*bus);
    bus->publish(numbered(1));
    bus.reset();
    EXPECT_TRUE(rx.try_recv().is_message());
    EXPECT_TRUE(rx.try_recv().is_empty()) << "a sender copy is still alive";

    copy->publish(numbered(2));
    copy.reset();
    auto last = rx.try_recv();
    ASSERT_TRUE(last.is_message()) << "what was published before the end is still read";
    EXPECT_EQ(last.message()["n"], 2);
    // Closed shows up only once the backlog is used up, and it is returned again on each later
    // read, in the blocking form too.
    EXPECT_TRUE(rx.try_recv().is_closed());
    EXPECT_TRUE(rx.try_recv().is_closed());
    EXPECT_TRUE(rx.recv_blocking().is_closed());
}

TEST(EventBus, BlockingReaderWakesForMessagesAndForTheEnd) {
    auto bus = std::make_unique<EventBus>();
    auto rx = bus->subscribe();
    std::vector<int> got;
    bool closed = false;
    std::thread reader([&] {
        for (;;) {
            auto r = rx.recv_blocking();
            if (r.is_closed()) {
                closed = true;
                return;
            }
            // With 100 messages in a backlog of 256 no lag report can occur, so the exact count
            // checked below holds however slowly the thread runs.
            if (r.is_message()) got.push_back(r.message()["n"]);
        }
    });
    for (int i = 0; i < 100; ++i) bus->publish(numbered(i));
    bus.reset();
    // The join has to come before got and closed are read, since the reader thread writes both
    // without a lock.
    reader.join();
    EXPECT_TRUE(closed);
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], i);
}

TEST(EventBus, BlockingReadWithTimeoutReturnsEmpty) {
    EventBus bus;
    auto rx = bus.subscribe();
    // A timeout gives empty, which differs from closed: the channel is still open and the next
    // read can succeed.
    EXPECT_TRUE(rx.recv_blocking(milliseconds(1)).is_empty());
    bus.publish(numbered(7));
    // Even a zero timeout returns a message that is already queued.
    EXPECT_TRUE(rx.recv_blocking(milliseconds(0)).is_message());
}

class EventBusAsync : public RuntimeTest {};

TEST_F(EventBusAsync, CoroutineReadersGetEveryMessageFromManyThreadsThenTheEnd) {
    auto bus = std::make_unique<EventBus>();
    constexpr int kReaders = 3, kThreads = 4, kPerThread = 50;  // 200 in all: within the capacity
    std::vector<std::future<std::vector<int>>> results;
    std::vector<BusReceiver> receivers;
    // All receivers subscribe before a sender starts, or they would miss the first messages. The
    // vector is also complete before the coroutines take references to its elements, because
    // growing it later would move them.
    for (int r = 0; r < kReaders; ++r) receivers.push_back(bus->subscribe());
    for (auto& rx : receivers) {
        results.push_back(asio::co_spawn(
            runtime.executor(),
            [&rx]() -> Task<std::vector<int>> {
                std::vector<int> seen;
                for (;;) {
                    auto r = co_await rx.recv();
                    if (r.is_closed()) co_return seen;
                    if (r.is_message()) seen.push_back(r.message()["n"]);
                }
            },
            asio::use_future));
    }
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread owns its own sender, destroyed along with the thread's function. Only then
        // can the reset after the joins be the one that closes the channel.
        senders.emplace_back([&, t, sender = EventBus(*bus)] {
            // The number carries its thread: 2049 is message 49 of thread 2, and n / 1000 gives
            // the thread back.
            for (int i = 0; i < kPerThread; ++i) sender.publish(numbered(t * 1000 + i));
        });
    }
    for (auto& s : senders) s.join();
    bus.reset();  // the last sender: the threads' copies are gone with them

    std::vector<int> first;
    for (auto& f : results) {
        auto seen = f.get();
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kPerThread));
        // Each thread's messages arrive in the order it sent them.
        for (int t = 0; t < kThreads; ++t) {
            int last = -1;
            for (int n : seen)
                if (n / 1000 == t) {
                    EXPECT_GT(n, last);
                    last = n;
                }
        }
        // All readers see one order.
        if (first.empty()) first = seen;
        else EXPECT_EQ(seen, first);
    }
}

TEST_F(EventBusAsync, WaitingReadCanLoseARaceToCancellationAndTheReaderGoesOn) {
    using namespace asio::experimental::awaitable_operators;
    EventBus bus;
    auto rx = bus.subscribe();
    CancellationToken stop;
    auto outcome = asio::co_spawn(
        runtime.executor(),
        [&]() -> Task<std::size_t> {
            // The || operator resumes when the first of the two finishes and cancels the other.
            // The index tells which one won: 0 for the read, 1 for the cancellation.
            auto winner = co_await (rx.recv() || stop.cancelled());
            co_return winner.index();
        },
        asio::use_future);
    stop.cancel();
    // Nothing has been published yet, so only the cancellation can win.
    EXPECT_EQ(outcome.get(), 1u);

    bus.publish(numbered(5));
    // The cancelled read must leave nothing behind that could swallow this message, or this second
    // read would wait forever.
    auto r = run([&]() -> Task<BusRead> { co_return co_await rx.recv(); });
    ASSERT_TRUE(r.is_message());
    EXPECT_EQ(r.message()["n"], 5);
}

TEST(BusMessages, EachBuilderMakesItsShape) {
    using nlohmann::json;
    struct Case {
        BusMessage got;
        json want;
    };
    // JSON objects compare equal whatever the order of their keys, so the wanted text can list the
    // type first. A null volume stays in the message as null instead of being left out.
    const Case cases[] = {
        {bus::event(json{{"id", "e"}}), json::parse(R"({"type":"event","event":{"id":"e"}})")},
        {bus::chat_reset("twitch"), json::parse(R"({"type":"chat.reset","source":"twitch"})")},
        {bus::alert(json{{"id", "a"}}), json::parse(R"({"type":"alert","alert":{"id":"a"}})")},
        {bus::sound("s1", 0.5), json::parse(R"({"type":"sound","asset_id":"s1","volume":0.5})")},
        {bus::sound("s1", nullptr), json::parse(R"({"type":"sound","asset_id":"s1","volume":null})")},
        {bus::overlay_updated("o1"), json::parse(R"({"type":"overlay.updated","id":"o1"})")},
        {bus::execution("j1", "ok"), json::parse(R"({"type":"execution","job_id":"j1","status":"ok"})")},
        {bus::bot_execution("ok"), json::parse(R"({"type":"bot.execution","status":"ok"})")},
        {bus::platform_status("twitch", json{{"state", "x"}}), json::parse(R"({"type":"twitch.status","status":{"state":"x"}})")},
        {bus::platform_status("youtube", json{{"state", "x"}}), json::parse(R"({"type":"youtube.status","status":{"state":"x"}})")},
        {bus::platform_status("tiktok", json{{"state", "x"}}), json::parse(R"({"type":"tiktok.status","status":{"state":"x"}})")},
        {bus::overlay_client(), json::parse(R"({"type":"overlay.client"})")},
        {bus::data_changed(), json::parse(R"({"type":"data.changed"})")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.want.dump();
    // Written with keys in byte order, as generic values are.
    EXPECT_EQ(bus::execution("j", "s").dump(), R"({"job_id":"j","status":"s","type":"execution"})");
}

TEST(BusMessages, TypeOf) {
    EXPECT_EQ(bus::type_of(bus::data_changed()), "data.changed");
    // A value that is not an object, a type that is not a string and a missing type all give the
    // empty string rather than an exception.
    EXPECT_EQ(bus::type_of(nlohmann::json::array()), "");
    EXPECT_EQ(bus::type_of(nlohmann::json{{"type", 3}}), "");
    EXPECT_EQ(bus::type_of(nlohmann::json::object()), "");
}

}  // namespace
}  // namespace vornalith
