// The Twitch operations through the dispatcher of a started core, against the loopback Twitch.
#include <gtest/gtest.h>

#include "app/core_runtime.hpp"
#include "fake_twitch_server.hpp"
#include "ops/command_harness.hpp"
#include "store/store.hpp"

namespace vornalith::testing {
namespace {

class TwitchOpsTest : public ::testing::Test {
protected:
    TwitchOpsTest() {
        // A free port can be taken by another program before the core binds it: try a few.
        for (int attempt = 0; attempt < 5 && !core; ++attempt) {
            {
                auto store = open_store((dir.path() / "vornalith.db").string());
                EXPECT_TRUE(store);
                if (!store) return;
                EXPECT_TRUE((*store)->set_setting("overlay.port", Json(free_loopback_port())));
            }
            CoreOptions options;
            options.twitch.endpoints = fake.endpoints();
            options.twitch.net = fake.server().net_config();
            options.twitch.timing.second = std::chrono::milliseconds(20);
            options.twitch.timing.request_timeout = 500;
            auto started = start_core(runtime(), secrets, dir.path(), std::move(options));
            if (started) core = *started;
            else if (attempt == 4) ADD_FAILURE() << started.error();
        }
        if (core) rx.emplace(core->events().subscribe());
    }
    ~TwitchOpsTest() override {
        if (!core) return;
        disconnect_all(*core);
        core->overlay.stop.cancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    static Runtime& runtime() {
        static Runtime* shared = new Runtime(Runtime::Options{3, 2, "twitch-ops-test"});
        return *shared;
    }
    std::string call(std::string_view op, Json input = Json::object()) {
        if (!core) return "error: the core did not start";
        auto reply = block_on(runtime(), dispatch_app_command(*core, op, std::move(input)));
        return reply ? json::write(*reply) : "error: " + reply.error();
    }
    std::vector<std::string> published_types() {
        std::vector<std::string> out;
        if (!rx) return out;
        for (;;) {
            BusRead read = rx->try_recv();
            if (!read.is_message()) return out;
            out.emplace_back(bus::type_of(read.message()));
        }
    }
    Json wait_status(std::string_view state) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (rx && std::chrono::steady_clock::now() < deadline) {
            BusRead read = rx->recv_blocking(std::chrono::milliseconds(100));
            if (read.is_message() && bus::type_of(read.message()) == "twitch.status" &&
                read.message()["status"]["state"] == state)
                return read.message()["status"];
        }
        ADD_FAILURE() << "no status " << state;
        return nullptr;
    }

    FakeTwitch fake;
    TempDir dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<CoreRuntime> core;
    std::optional<BusReceiver> rx;
};

TEST_F(TwitchOpsTest, SignInResumeSendQueryAndDisconnect) {
    fake.set("POST", "/oauth2/device",
             FakeReply::json(200, R"({"device_code":"dc","expires_in":1800,"interval":1,"user_code":"ABCD",)"
                                  R"("verification_uri":"https://www.twitch.tv/activate"})"));
    fake.set("POST", "/oauth2/token",
             FakeReply::json(200, R"({"access_token":"a1","refresh_token":"r1","expires_in":14000,"token_type":"bearer"})"));
    fake.grant({"user:read:chat", "user:write:chat"});
    fake.script(0, {FakeTwitch::send(welcome_message())});
    EXPECT_EQ(call("twitch.authorize", Json{{"client_id", kClientId}, {"features", {"chat", "chat.write"}}}),
              R"({"expires_in":1800,"user_code":"ABCD","verification_uri":"https://www.twitch.tv/activate"})");
    wait_status("connected");

    EXPECT_EQ(call("twitch.send", Json{{"message", "hola"}}), "error: Activa el permiso de enviar mensajes en Configuración");
    EXPECT_EQ(call("permission.set", Json{{"capability", "chat.send"}, {"granted", true}}), R"({"ok":true})");
    EXPECT_EQ(call("twitch.send", Json{{"message", "hola"}}), R"({"data":[{"is_sent":true,"message_id":"abc-123-def"}]})");
    EXPECT_EQ(call("twitch.send"), "error: Falta el campo message");
    EXPECT_EQ(call("twitch.query", Json{{"resource", "streams"}}), R"({"data":[],"pagination":{}})");
    EXPECT_EQ(call("twitch.query", Json{{"resource", 5}}), "error: Falta el campo resource");

    (void)published_types();
    fake.script(1, {FakeTwitch::send(welcome_message())});
    EXPECT_EQ(call("twitch.resume"), R"({"ok":true})");
    auto types = published_types();
    EXPECT_NE(std::find(types.begin(), types.end(), "data.changed"), types.end());
    wait_status("connected");

    EXPECT_EQ(call("twitch.disconnect"), R"({"ok":true})");
    EXPECT_EQ(fake.requests("POST", "/oauth2/revoke").size(), 1u);
    auto stored = secrets->get_secret(secret_keys::kTwitchTokens);
    EXPECT_TRUE(stored && !stored->has_value());
    Json snapshot = json::parse_json(call("snapshot")).value();
    EXPECT_EQ(snapshot["twitch"]["state"], "disconnected");
    EXPECT_EQ(snapshot["twitch"]["user_id"], "");
}

TEST_F(TwitchOpsTest, DisconnectWithoutConfirmationAnswersItsTextAndAnnouncesNoChange) {
    ASSERT_TRUE(secrets->set_secret(secret_keys::kTwitchTokens, R"({"access_token":"a","refresh_token":"r","expires_at":1})"));
    (void)published_types();
    EXPECT_EQ(call("twitch.disconnect"), "error: " + std::string(kTwitchRevocationUnconfirmed));
    auto types = published_types();
    EXPECT_EQ(std::find(types.begin(), types.end(), "data.changed"), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), "twitch.status"), types.end());
    EXPECT_EQ(call("twitch.resume"), "error: Configura el Client ID público de Twitch");
}

TEST_F(TwitchOpsTest, ResumeUsesTheClientIdThePageShowsAndKeepsTheStoredFeatures) {
    auto stored_config = [&] { return core->store().get_setting_text(kTwitchConfigKey)->value_or("<none>"); };
    auto shown_id = [&] { return json::parse_json(call("snapshot")).value()["twitch_config"]["client_id"]; };
    EXPECT_EQ(shown_id(), "");
    EXPECT_EQ(call("twitch.resume", Json{{"client_id", "abc 1"}}), "error: Client ID de Twitch inválido");
    EXPECT_EQ(call("twitch.resume", Json{{"client_id", 7}}), "error: Falta el campo client_id");
    EXPECT_EQ(stored_config(), "<none>");

    // Nothing stored yet: the shown id is kept, and the recovery says what is really missing.
    EXPECT_EQ(call("twitch.resume", Json{{"client_id", "tecleado1"}}), R"({"ok":true})");
    EXPECT_EQ(stored_config(), R"({"client_id":"tecleado1","features":[]})");
    EXPECT_EQ(wait_status("error")["error"], "Twitch necesita autorización");
    EXPECT_EQ(shown_id(), "tecleado1");

    // After a sign-in the stored id is shown, an empty or absent id changes nothing, another one
    // replaces it with the features of that sign-in.
    ASSERT_TRUE(core->store().set_setting_text(kTwitchConfigKey, R"({"client_id":"guardado2","features":["chat","follow"]})"));
    EXPECT_EQ(shown_id(), "guardado2");
    EXPECT_EQ(call("twitch.resume", Json{{"client_id", ""}}), R"({"ok":true})");
    EXPECT_EQ(call("twitch.resume"), R"({"ok":true})");
    EXPECT_EQ(stored_config(), R"({"client_id":"guardado2","features":["chat","follow"]})");
    EXPECT_EQ(call("twitch.resume", Json{{"client_id", "otro3"}}), R"({"ok":true})");
    EXPECT_EQ(stored_config(), R"({"client_id":"otro3","features":["chat","follow"]})");
}

}  // namespace
}  // namespace vornalith::testing
