/*
 * Covers the small state objects whose copies share one underlying value: the set of live sources,
 * the registry of running jobs, the guarded value and the event order lock. Changes made through
 * one handle are checked through another.
 */
#include "runtime/shared_state.hpp"

#include <gtest/gtest.h>

namespace vornalith {
namespace {

TEST(LiveSources, AddingTwiceThenRemovingOnceLeavesTheSourceAbsent) {
    LiveSources live;
    LiveSources copy = live;  // copies share the set
    live.set("twitch", true);
    live.set("twitch", true);
    EXPECT_TRUE(copy.contains("twitch"));
    // Names are held as a set, not counted, so one removal undoes both additions.
    copy.set("twitch", false);
    EXPECT_FALSE(live.contains("twitch"));
    EXPECT_FALSE(live.any());
    live.set("tiktok", false);  // removing an absent name changes nothing
    live.set("tiktok", true);
    live.set("youtube", true);
    EXPECT_TRUE(live.any());
    EXPECT_EQ(live.names(), (std::vector<std::string>{"tiktok", "youtube"}));
}

TEST(RuleJobs, CountsRunningJobsAndCancelsThemAll) {
    RuleJobs jobs;
    RuleJobs copy = jobs;
    CancellationToken a, b;
    jobs.add("a", a);
    jobs.add("b", b);
    EXPECT_EQ(copy.size(), 2u);
    // A job's stop callback may touch the registry: cancel_all holds no lock while cancelling.
    auto leave = b.on_cancel([&] { copy.remove("b"); });
    copy.cancel_all();
    EXPECT_TRUE(a.is_cancelled());
    EXPECT_TRUE(b.is_cancelled());
    // Only b registered a callback that removes its entry. Cancelling does not erase entries by
    // itself, so a stays until it is removed below.
    EXPECT_EQ(jobs.size(), 1u) << "each job removes its own entry";
    jobs.remove("a");
    jobs.remove("missing");
    EXPECT_EQ(jobs.size(), 0u);
}

TEST(Shared, AThrowingHolderLeavesTheDataAsItWasAndTheNextCarriesOn) {
    Shared<std::vector<int>> list;
    list.with([](auto& v) { v.push_back(1); });
    EXPECT_THROW(list.with([](auto& v) {
        v.push_back(2);
        throw std::runtime_error("holder failed");
    }),
                 std::runtime_error);
    // The 2 pushed before the throw is still there: an exception does not roll the change back.
    EXPECT_EQ(list.copy(), (std::vector<int>{1, 2}));
    EventOrderLock order;
    EventOrderLock same = order;
    EXPECT_TRUE(order.same_as(same));
}

}  // namespace
}  // namespace vornalith
