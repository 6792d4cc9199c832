// A platform as small as a newcomer's first one: a status record with its field table and a
// service on the base. Its status messages, its part of the snapshot and its stop come with it.
#include <gtest/gtest.h>

#include "automation/automation_fixture.hpp"
#include "json/writer.hpp"
#include "platform/platform_service.hpp"

namespace vornalith {

struct KickStatus {
    std::string state = "disconnected";
    std::optional<std::string> error;
    std::string channel;
};

template <>
struct json::Record<KickStatus> {
    static constexpr std::string_view name = "KickStatus";
    static auto fields() {
        return std::make_tuple(required("state", &KickStatus::state), optional("error", &KickStatus::error),
                               required("channel", &KickStatus::channel));
    }
};

namespace {

class KickService final : public PlatformService<KickStatus> {
public:
    explicit KickService(CoreContext ctx) : PlatformService("kick", ctx.store, ctx) {}
};

class OtherService final : public PlatformService<KickStatus> {
public:
    explicit OtherService(CoreContext ctx) : PlatformService("other", ctx.store, ctx) {}
};

class PlatformServiceTest : public testing::AutomationTest {};

TEST_F(PlatformServiceTest, StatusMessagesSnapshotAndStopComeFromTheBase) {
    auto kick = std::make_shared<KickService>(ctx);
    kick->set_status("connected", std::nullopt);
    EXPECT_EQ(drain(), (std::vector<std::string>{
                           R"({"status":{"channel":"","error":null,"state":"connected"},"type":"kick.status"})"}));

    // A quiet change is carried by the next published one and by the snapshot.
    kick->change_status([](KickStatus& s) { s.channel = "ana"; });
    EXPECT_TRUE(drain().empty());
    Json snapshot = Json::object();
    kick->add_to_snapshot(snapshot);
    EXPECT_EQ(json::write(snapshot), R"({"kick":{"channel":"ana","error":null,"state":"connected"}})");

    CancellationToken running;
    kick->session().put(running);
    kick->stop();
    EXPECT_TRUE(running.is_cancelled());
    EXPECT_EQ(drain(), (std::vector<std::string>{
                           R"({"status":{"channel":"ana","error":null,"state":"disconnected"},"type":"kick.status"})"}));
}

TEST_F(PlatformServiceTest, TheRegisteredListFindsAPlatformByItsType) {
    auto kick = std::make_shared<KickService>(ctx);
    Platforms platforms{kick};
    EXPECT_EQ(platforms.find<KickService>(), kick);
    EXPECT_EQ(platforms.find<OtherService>(), nullptr);
    EXPECT_EQ(shared_of(*kick), kick);
}

}  // namespace
}  // namespace vornalith
