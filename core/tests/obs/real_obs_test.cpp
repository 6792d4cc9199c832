// Against a real OBS Studio (obs-websocket 5): run by run-with-obs-peer inside the peer's network
// namespace, which sets OBS_PEER_HOST, OBS_PEER_PORT and OBS_PEER_PASSWORD. Without them the tests
// are skipped. The peer starts with "Scene A" current; "Scene B" holds item 2 ("Title Text") hidden.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "obs_harness.hpp"

namespace vornalith::testing {
namespace {

struct Peer {
    std::string host;
    std::uint16_t port = 0;
    std::string password;
};

// All three variables have to be set; one missing makes the whole peer count as absent. The values
// are copied into strings, so the result does not depend on the environment staying unchanged.
std::optional<Peer> peer_from_environment() {
    const char* host = std::getenv("OBS_PEER_HOST");
    const char* port = std::getenv("OBS_PEER_PORT");
    const char* password = std::getenv("OBS_PEER_PASSWORD");
    if (!host || !port || !password) return std::nullopt;
    return Peer{host, std::uint16_t(std::stoi(port)), password};
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and must
// leave the test body itself. It also declares the peer variable that the rest of the test uses.
#define REQUIRE_PEER(peer)                                                              \
    auto peer = peer_from_environment();                                                \
    if (!peer) GTEST_SKIP() << "OBS_PEER_HOST, OBS_PEER_PORT and OBS_PEER_PASSWORD are unset"

bool is_connected(const ObsStatus& s) { return s.state == obs_state::kConnected; }

// The real limits, jitter included.
class RealObsHarness : public ObsHarness {
public:
    RealObsHarness() : ObsHarness(ObsTimings{}, false) {}
};

// Sends a request the way the front end does and returns its data. A failure is recorded and gives
// null, which is also what a successful request without data gives.
Json request(RealObsHarness& h, const std::string& type, const Json& data = nullptr) {
    auto out = h.request_operation(Json{{"request", type}, {"data", data}});
    EXPECT_TRUE(out.ok()) << type << ": " << (out.ok() ? "" : out.error());
    return out.ok() ? *out : Json();
}

// Asks OBS afresh on each call, so it shows what OBS holds and not what was last sent. An item
// that is not found is recorded as a failure, since the false returned would otherwise satisfy an
// EXPECT_FALSE.
bool item_enabled(RealObsHarness& h, const std::string& scene, int item) {
    const Json items = request(h, "GetSceneItemList", Json{{"sceneName", scene}});
    for (const auto& entry : items.value("sceneItems", Json::array()))
        if (entry.value("sceneItemId", -1) == item) return entry.value("sceneItemEnabled", false);
    ADD_FAILURE() << "no item " << item << " in " << scene;
    return false;
}

// Runs one of the peer's own shell functions, which obs-peer exports into this process's
// environment. Started straight as bash: /bin/sh would drop the exported functions.
void peer_command(const std::string& command) {
    // Bash passes an exported function on as an environment variable named BASH_FUNC_name%%, so
    // this variable shows whether start_obs can be called at all.
    ASSERT_NE(std::getenv("BASH_FUNC_start_obs%%"), nullptr) << "not started by obs-peer run";
    // posix_spawnp takes pointers to non-const char, so the arguments live in strings that can be
    // written to and that outlast the call.
    std::string bash = "bash", flag = "-c", script = command;
    char* argv[] = {bash.data(), flag.data(), script.data(), nullptr};
    pid_t pid = 0;
    // Handing over environ is what carries the exported functions and the OBS_PEER variables to
    // the child.
    ASSERT_EQ(posix_spawnp(&pid, "bash", nullptr, nullptr, argv, environ), 0);
    int status = 0;
    // Blocks until the command has ended, so the test goes on only after the stop or start has run
    // to its end.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

TEST(RealObs, ConnectsWithThePasswordAndReadsTheState) {
    REQUIRE_PEER(peer);
    RealObsHarness h;
    // An ok here only means that the target was accepted. The connection is made in the
    // background, so the test has to wait for the status before it reads any state or sends a
    // request.
    ASSERT_TRUE(h.connect(peer->host, peer->port, peer->password).ok());
    auto status = h.wait_status(is_connected);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->scene, "Scene A");
    EXPECT_FALSE(status->live);
    EXPECT_FALSE(status->recording);
    EXPECT_FALSE(status->error);

    const Json stats = request(h, "GetStats");
    EXPECT_TRUE(stats.contains("activeFps")) << stats.dump();
    // The reply has two destinations: the caller, and the stats field of the status record.
    EXPECT_EQ(obs_status(h.obs).stats, stats);
    const Json scenes = request(h, "GetSceneList");
    EXPECT_EQ(scenes["currentProgramSceneName"], "Scene A");
    EXPECT_EQ(scenes["scenes"].size(), 3u);
    EXPECT_FALSE(request(h, "GetStreamStatus")["outputActive"].get<bool>());
}

TEST(RealObs, ConnectsThroughEachLoopbackName) {
    REQUIRE_PEER(peer);
    for (const char* host : {"localhost", "::1", "127.0.0.1"}) {
        // A new harness for each name makes every connection start from nothing, so a success with
        // one name cannot stand in for the next.
        RealObsHarness h;
        ASSERT_TRUE(h.connect(host, peer->port, peer->password).ok()) << host;
        EXPECT_TRUE(h.wait_status(is_connected)) << host;
    }
}

TEST(RealObs, WrongPasswordIsRefused) {
    REQUIRE_PEER(peer);
    RealObsHarness h;
    // A wrong password does not make connect() fail; the refusal arrives later as the error state.
    ASSERT_TRUE(h.connect(peer->host, peer->port, peer->password + "-wrong").ok());
    auto status = h.wait_state(obs_state::kError);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->error, std::string(obs_text::kAuthRejectedPassword));
    EXPECT_TRUE(h.backoffs().empty());  // refused for good, not retried
}

TEST(RealObs, RequestsWhileDisconnectedAreRefused) {
    REQUIRE_PEER(peer);
    RealObsHarness h;
    // Nothing has been connected yet. The second half of the test repeats the check after a
    // disconnect, and as a rule's request, so both ways in give the same text.
    auto before = h.request_operation(Json{{"request", "GetStats"}});
    ASSERT_FALSE(before.ok());
    EXPECT_EQ(before.error(), obs_text::kNotConnected);
    ASSERT_TRUE(h.connect(peer->host, peer->port, peer->password).ok());
    ASSERT_TRUE(h.wait_status(is_connected));
    obs_disconnect(h.obs);
    // The disconnect takes effect in the background; without this wait the next request could
    // still find the connection open.
    ASSERT_TRUE(h.wait_state(obs_state::kDisconnected));
    auto after = h.control("SetCurrentProgramScene", Json{{"sceneName", "Scene B"}}, true);
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.error(), obs_text::kNotConnected);
}

TEST(RealObs, SwitchesScenesAndTogglesSources) {
    REQUIRE_PEER(peer);
    RealObsHarness h;
    // Two permissions, because the capability depends on who asks: obs.write for the front end and
    // automation.obs for a rule.
    ASSERT_TRUE(h.store->set_permission("obs.write", true).ok());
    ASSERT_TRUE(h.store->set_permission("automation.obs", true).ok());
    ASSERT_TRUE(h.connect(peer->host, peer->port, peer->password).ok());
    ASSERT_TRUE(h.wait_status(is_connected));

    // Through the front end's operation, then through a rule's request on the control queue.
    EXPECT_TRUE(request(h, "SetCurrentProgramScene", Json{{"sceneName", "Scene B"}}).is_null());
    // The reply does not change the status record. The scene gets there through OBS's event, which
    // may come after the reply, hence the wait.
    EXPECT_TRUE(h.wait_status([](const ObsStatus& s) { return s.scene == "Scene B"; }));
    auto by_rule = h.control("SetCurrentProgramScene", Json{{"sceneName", "Scene C"}}, true);
    ASSERT_TRUE(by_rule.ok()) << by_rule.error();
    EXPECT_TRUE(h.wait_status([](const ObsStatus& s) { return s.scene == "Scene C"; }));
    // Asks OBS itself, so the switch is not judged by the status record alone.
    EXPECT_EQ(request(h, "GetSceneList")["currentProgramSceneName"], "Scene C");

    EXPECT_FALSE(item_enabled(h, "Scene B", 2));
    request(h, "SetSceneItemEnabled", Json{{"sceneName", "Scene B"}, {"sceneItemId", 2}, {"sceneItemEnabled", true}});
    EXPECT_TRUE(item_enabled(h, "Scene B", 2));
    auto hidden = h.control("SetSceneItemEnabled",
                            Json{{"sceneName", "Scene B"}, {"sceneItemId", 2}, {"sceneItemEnabled", false}}, true);
    ASSERT_TRUE(hidden.ok()) << hidden.error();
    // The item ends hidden again, which is how the peer starts out.
    EXPECT_FALSE(item_enabled(h, "Scene B", 2));

    // OBS's refusals come back with their code and leave the connection up.
    auto missing = h.request_operation(Json{{"request", "SetCurrentProgramScene"}, {"data", {{"sceneName", "No Such Scene"}}}});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "OBS rechazó SetCurrentProgramScene (código 600)");
    auto no_item = h.control("SetSceneItemEnabled",
                             Json{{"sceneName", "Scene B"}, {"sceneItemId", 999}, {"sceneItemEnabled", true}}, true);
    ASSERT_FALSE(no_item.ok());
    EXPECT_EQ(no_item.error(), "OBS rechazó SetSceneItemEnabled (código 600)");
    // A refused request is not a failed connection: the state stays connected and no back-off wait
    // has been recorded.
    EXPECT_EQ(obs_status(h.obs).state, obs_state::kConnected);
    EXPECT_TRUE(h.backoffs().empty());
}

TEST(RealObs, RecordsAndFollowsTheRecordingState) {
    REQUIRE_PEER(peer);
    RealObsHarness h;
    ASSERT_TRUE(h.connect(peer->host, peer->port, peer->password).ok());
    ASSERT_TRUE(h.wait_status(is_connected));
    // The permission has not been granted yet, so the refusal is the application's own text and
    // not a rejection with an OBS code.
    auto refused = h.request_operation(Json{{"request", "StartRecord"}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Activa el permiso obs.record en Configuración");

    ASSERT_TRUE(h.store->set_permission("obs.record", true).ok());
    request(h, "StartRecord");
    EXPECT_TRUE(h.wait_status([](const ObsStatus& s) { return s.recording; }));
    EXPECT_TRUE(request(h, "GetRecordStatus")["outputActive"].get<bool>());
    // Stops what the test started, since the tests share one peer and the first one expects
    // recording to be false on connecting.
    request(h, "StopRecord");
    EXPECT_TRUE(h.wait_status([](const ObsStatus& s) { return !s.recording; }));
}

TEST(RealObs, ReconnectsWithBackOffAfterObsRestarts) {
    REQUIRE_PEER(peer);
    RealObsHarness h;
    ASSERT_TRUE(h.connect(peer->host, peer->port, peer->password).ok());
    ASSERT_TRUE(h.wait_status(is_connected));

    // The escaped quotes leave the variables for bash to expand inside the child process.
    peer_command("stop_obs \"$OBS_PEER_DIR\"");
    auto down = h.wait_state(obs_state::kReconnecting);
    ASSERT_TRUE(down);
    EXPECT_FALSE(down->live || down->recording);
    // This error appears once a retry has met the closed port, so it shows that reconnecting is
    // really being tried.
    auto refused = h.wait_status([](const ObsStatus& s) { return s.error == std::string(obs_text::kConnectRefused); });
    EXPECT_TRUE(refused);
    // A request made during the outage fails with the not-connected text; it is not held back for
    // the next connection.
    auto while_down = h.request_operation(Json{{"request", "GetStats"}});
    ASSERT_FALSE(while_down.ok());
    EXPECT_EQ(while_down.error(), obs_text::kNotConnected);

    peer_command("start_obs \"$OBS_PEER_DIR\" \"$OBS_PEER_PORT\" \"$OBS_PEER_PASSWORD\" Cut");
    // Allows a full minute, because OBS has to start up and the next attempt only comes when the
    // current back-off wait is over.
    auto back = h.wait_status(is_connected, std::chrono::seconds(60));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->scene, "Scene A");
    EXPECT_FALSE(back->error);
    const auto waits = h.backoffs();
    ASSERT_FALSE(waits.empty());
    // The first wait is one step of a second plus a jitter below 500 ms, so it lies between 1000
    // and 1499 ms.
    EXPECT_GE(waits.front(), std::chrono::seconds(1));
    EXPECT_LT(waits.front(), std::chrono::milliseconds(1500));
    EXPECT_TRUE(request(h, "GetStats").contains("activeFps"));
}

}  // namespace
}  // namespace vornalith::testing
