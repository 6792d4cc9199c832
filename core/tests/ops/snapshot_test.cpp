// The snapshot operation answers the state the store holds, and changes nothing.
#include "command_harness.hpp"

namespace vornalith::testing {
namespace {

class SnapshotTest : public CommandTest {};

// The test runs in two halves on one store: first with nothing saved, then after one save of
// preferences and one of an alert, so the second half shows that the snapshot follows the store.
TEST_F(SnapshotTest, AnswersTheStoredStateWithDefaultsForWhatIsMissing) {
    auto empty = call("snapshot", "null");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(json::write((*empty)["preferences"]), R"({"accent":"#A393E8","close_to_tray":true,"notifications":false})");
    EXPECT_EQ((*empty)["alerts"], Json::array());
    EXPECT_TRUE(published().empty());

    ASSERT_TRUE(call("preferences.save", R"({"accent":"#123abc","notifications":true})"));
    ASSERT_TRUE(call("document.save", R"({"bucket":"alerts","document":)" + alert_json(kUuid1) + "}"));
    // The two saves announce themselves, and reading the messages here discards them, so the check
    // at the end sees only what the snapshot itself published.
    published();
    auto snapshot = call("snapshot", "{}");
    ASSERT_TRUE(snapshot) << snapshot.error();
    EXPECT_EQ(json::write((*snapshot)["preferences"]), R"({"accent":"#123abc","close_to_tray":true,"notifications":true})");
    ASSERT_EQ((*snapshot)["alerts"].size(), 1u);
    EXPECT_EQ((*snapshot)["alerts"][0]["id"], kUuid1);
    // These members are checked for presence only, so a section with nothing to show must still
    // appear under its key rather than be left out.
    for (const char* key : {"bot", "voice", "obs", "obs_config", "twitch", "twitch_config", "youtube", "youtube_config", "tiktok", "overlays", "rules",
                            "events", "chat_messages", "permissions", "executions", "assets", "interactions",
                            "leaderboard", "active_jobs", "overlay_port", "overlay_clients"})
        EXPECT_TRUE(snapshot->contains(key)) << key;
    EXPECT_TRUE(published().empty());
}

}  // namespace
}  // namespace vornalith::testing
