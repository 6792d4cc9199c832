// The feed under a steady load on loopback: 8 connected pages while the bus carries 500 messages a
// second for 30 seconds. It counts what every page received; it does not measure speed. Pages read
// as fast as they can, so no session falls the bus's 256 messages behind and nothing may be lost:
// every page gets every message, once, in publishing order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "overlay/overlay_test_server.hpp"

namespace vornalith::testing {
namespace {

constexpr int kMessagesPerSecond = 500;
constexpr int kSeconds = 30;
constexpr int kMessages = kMessagesPerSecond * kSeconds;

struct PageCount {
    long received = 0;
    long out_of_order = 0;  // duplicates and messages older than one already seen
    long missing = 0;       // sequence numbers skipped
    bool finished = false;  // the closing message arrived
};

TEST(OverlayFeedLoad, EightPagesAt500MessagesASecondFor30SecondsGetEveryMessage) {
    OverlayTestServer server;
    Overlay overlay = overlay_with(kUuid1, {valid_element()});
    StoredOverlay stored = server.save(overlay);

    std::vector<std::unique_ptr<FeedClient>> pages;
    for (std::size_t i = 0; i < kOverlayClientSlotCount; ++i) {
        pages.push_back(std::make_unique<FeedClient>());
        ASSERT_TRUE(pages.back()->open(server, feed_target(stored)));
        limit_reads(pages.back()->ws().next_layer(), 60);
        ASSERT_EQ(pages.back()->read(), model_message(overlay));
    }

    const std::string closing = json::write(bus::sound("fin", 1.0));
    std::vector<PageCount> counts(pages.size());
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        readers.emplace_back([&, i] {
            long expected = 0;
            for (;;) {
                auto text = pages[i]->read();
                if (!text) return;
                if (*text == closing) {
                    counts[i].finished = true;
                    return;
                }
                auto message = json::parse_json(*text);
                if (!message || !message->is_object()) continue;
                long seq = message->at("event").at("seq").get<long>();
                ++counts[i].received;
                if (seq < expected) ++counts[i].out_of_order;
                if (seq > expected) counts[i].missing += seq - expected;
                expected = std::max(expected, seq + 1);
            }
        });
    }

    // Paced on an absolute schedule, so a late wake-up is caught up rather than stretching the run.
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kMessages; ++n) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000LL * n / kMessagesPerSecond));
        server.events.publish(bus::event(Json{{"seq", n}, {"kind", "chat"}}));
    }
    server.events.publish(bus::sound("fin", 1.0));
    for (auto& reader : readers) reader.join();

    for (std::size_t i = 0; i < counts.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        EXPECT_TRUE(counts[i].finished);
        EXPECT_EQ(counts[i].received, kMessages);
        EXPECT_EQ(counts[i].missing, 0);
        EXPECT_EQ(counts[i].out_of_order, 0);
    }
    EXPECT_EQ(server.slots.available(), 0u);
}

}  // namespace
}  // namespace vornalith::testing
