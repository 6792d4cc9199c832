// The EventSub session and its supervision against the loopback Twitch.
#include <gtest/gtest.h>

#include "fake_twitch.hpp"

namespace vornalith::testing {
namespace {

class EventSubSessionTest : public TwitchTest {
protected:
    // A stored sign-in with these features and granted scopes, resumed.
    void resume(std::vector<std::string> features = {}, std::vector<std::string> scopes = {}) {
        start();
        save_config(std::move(features));
        save_tokens();
        fake.grant(std::move(scopes));
        Status resumed = twitch_resume(service);
        ASSERT_TRUE(resumed) << resumed.error();
        EXPECT_EQ(wait_status("connecting")["error"], nullptr);
    }
    std::string follow(std::string_view id, std::string_view user = "Cool_User") {
        return json::write(notification("channel.follow", id,
                                        {{"user_id", "1234"}, {"user_login", "cool_user"}, {"user_name", user},
                                         {"broadcaster_user_id", kUserId}, {"followed_at", "2020-07-15T18:16:11.17106713Z"}}));
    }
    std::vector<std::string> stored_event_ids() {
        std::vector<std::string> ids;
        auto events = store->recent_events();
        if (events)
            for (const auto& e : *events) ids.push_back(e.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::vector<Json> subscription_requests() {
        std::vector<Json> out;
        for (const auto& r : fake.requests("POST", "/helix/eventsub/subscriptions")) out.push_back(json::parse_json(r.body).value());
        return out;
    }
};

TEST_F(EventSubSessionTest, WithoutFeaturesOnlyTheStreamIsFollowed) {
    fake.script(0, {FakeTwitch::send(welcome_message("session-1"))});
    resume();
    Json connected = wait_status("connected");
    EXPECT_EQ(connected["subscriptions"], Json::array({"stream.online", "stream.offline"}));
    EXPECT_EQ(connected["error"], nullptr);
    EXPECT_EQ(connected["user_id"], kUserId);
    auto requests = subscription_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["transport"]["session_id"], "session-1");
    EXPECT_EQ(fake.connection_targets().at(0), "/ws?keepalive_timeout_seconds=30");
    eventually([&] { return !fake.requests("GET", "/helix/streams").empty(); }, "the live check");
    EXPECT_FALSE(ctx.live_sources.contains("twitch"));
}

TEST_F(EventSubSessionTest, MissingScopesAndRefusedSubscriptionsAreShownAsProblems) {
    fake.on("POST", "/helix/eventsub/subscriptions", FakeReply::json(202, R"({"data":[]})"));
    fake.on("POST", "/helix/eventsub/subscriptions", FakeReply::json(202, R"({"data":[]})"));
    fake.on("POST", "/helix/eventsub/subscriptions", FakeReply::json(403, R"({"status":403})"));
    fake.on("POST", "/helix/eventsub/subscriptions", FakeReply::json(202, R"({"data":[]})"));
    fake.set("GET", "/helix/streams", FakeReply::json(200, R"({"data":[{"id":"1","type":"live"}]})"));
    fake.script(0, {FakeTwitch::send(welcome_message())});
    resume({"follow", "chat", "cheer", "chat.write"}, {"user:read:chat", "bits:read"});
    Json connected = wait_status("connected");
    EXPECT_EQ(connected["error"],
              "Falta permiso para follow. No se pudo suscribir a cheer; revisa permisos y requisitos del canal");
    EXPECT_EQ(connected["subscriptions"], Json::array({"stream.online", "stream.offline", "channel.chat.message"}));
    auto requests = subscription_requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3]["condition"], (Json{{"broadcaster_user_id", kUserId}, {"user_id", kUserId}}));
    eventually([&] { return ctx.live_sources.contains("twitch"); }, "the channel marked live");
}

TEST_F(EventSubSessionTest, TheSubscriptionFeatureAlsoFollowsResubscriptions) {
    fake.script(0, {FakeTwitch::send(welcome_message())});
    fake.script(1, {FakeTwitch::send(welcome_message())});
    resume({"subscription"}, {"channel:read:subscriptions"});
    Json connected = wait_status("connected");
    EXPECT_EQ(connected["subscriptions"],
              Json::array({"stream.online", "stream.offline", "channel.subscribe", "channel.subscription.message"}));
    auto requests = subscription_requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3]["version"], "1");
    EXPECT_EQ(requests[3]["condition"], (Json{{"broadcaster_user_id", kUserId}}));
    // Without the scope, the feature's one problem is named once.
    fake.grant({});
    fake.push(0, close_step());
    wait_status("reconnecting");
    EXPECT_EQ(wait_status("connected")["error"], "Falta permiso para subscription");
}

TEST_F(EventSubSessionTest, ARefusedStreamSubscriptionNamesNoFeature) {
    fake.on("POST", "/helix/eventsub/subscriptions", FakeReply::json(400, "{}"));
    fake.on("POST", "/helix/eventsub/subscriptions", FakeReply::json(202, "{}"));
    fake.script(0, {FakeTwitch::send(welcome_message())});
    resume();
    EXPECT_EQ(wait_status("connected")["error"], "No se pudo suscribir a ; revisa permisos y requisitos del canal");
}

TEST_F(EventSubSessionTest, NoSubscriptionAtAllRetriesWithGrowingPauses) {
    fake.set("POST", "/helix/eventsub/subscriptions", FakeReply::json(400, "{}"));
    for (std::size_t i = 0; i < 4; ++i) fake.script(i, {FakeTwitch::send(welcome_message())});
    resume();
    std::vector<std::chrono::steady_clock::time_point> failures;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wait_status("reconnecting")["error"], "No se pudo crear ninguna suscripción EventSub");
        failures.push_back(std::chrono::steady_clock::now());
    }
    // Pauses of 1, 2 and 4 seconds (20 ms each here) come between the sessions.
    EXPECT_GE(failures[3] - failures[2], std::chrono::milliseconds(80));
    EXPECT_EQ(twitch_status(*service).subscriptions, std::vector<std::string>{});
}

TEST_F(EventSubSessionTest, NotificationsReachTheIntakeInOrderAndOnce) {
    fake.script(0, {FakeTwitch::send(welcome_message())});
    resume({"follow"}, {"moderator:read:followers"});
    wait_status("connected");
    fake.script(0, {FakeTwitch::send(follow("m-1", "first")),
                    FakeTwitch::send(follow("m-1", "first again")),
                    FakeTwitch::send(json::write(notification("channel.raid", "m-2", Json::object()))),
                    FakeTwitch::send(keepalive_message()),
                    FakeTwitch::send(follow("m-3", "third"))});
    std::vector<std::string> users;
    while (users.size() < 2) {
        Json message = next_of_type(bus::kEvent);
        if (message.is_null()) break;
        users.push_back(message["event"]["user"]);
    }
    EXPECT_EQ(users, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(stored_event_ids(), (std::vector<std::string>{"twitch:m-1", "twitch:m-3"}));
    EXPECT_EQ(twitch_status(*service).state, "connected");
}

TEST_F(EventSubSessionTest, AFailureAfterTheEventWasStoredKeepsTheSession) {
    save_raw("alerts", "broken", "{\"not\":\"an alert\"}");
    fake.script(0, {FakeTwitch::send(welcome_message())});
    resume({"follow"}, {"moderator:read:followers"});
    wait_status("connected");
    fake.script(0, {FakeTwitch::send(follow("m-1"))});
    Json shown = wait_status("connected");
    EXPECT_NE(shown["error"], nullptr);
    fake.script(0, {FakeTwitch::send(follow("m-2"))});
    eventually([&] { return stored_event_ids().size() == 2; }, "the second event stored");
    EXPECT_EQ(fake.connections(), 1u);
}

TEST_F(EventSubSessionTest, SessionEndsAreRetriedWithTheirTexts) {
    // Each case on a connection of its own, one after the other, on one supervision.
    Json no_id = notification("stream.online", "x", Json::object());
    no_id["metadata"].erase("message_id");
    std::vector<std::pair<std::vector<WsStep>, std::string>> script = {
        {{FakeTwitch::send(welcome_message()), close_step(4003)}, "EventSub desconectado"},
        {{FakeTwitch::send(welcome_message()), drop_step()}, "EventSub desconectado"},
        {{FakeTwitch::send(welcome_message("s", Json(1)))}, "EventSub dejó de enviar keepalives"},
        {{FakeTwitch::send(welcome_message()), FakeTwitch::send(json::write(no_id))}, "EventSub sin message_id"},
        {{FakeTwitch::send(R"({"metadata":{"message_type":"session_welcome"},"payload":{"session":{}}})")},
         "Sesión EventSub sin identificador"},
        {{FakeTwitch::send("not json")}, ""},
    };
    for (std::size_t i = 0; i < script.size(); ++i) fake.script(i, script[i].first);
    resume();
    for (const auto& [steps, error] : script) {
        Json status = wait_status("reconnecting");
        if (!error.empty()) EXPECT_EQ(status["error"], error);
        else EXPECT_NE(status["error"], nullptr);
    }
}

TEST_F(EventSubSessionTest, KeepalivesKeepASilentSessionOpen) {
    options.timing.keepalive_margin = 2;  // keepalive 1 s: 3 s (60 ms) of silence at most
    std::vector<WsStep> steps = {FakeTwitch::send(welcome_message("s", Json(1)))};
    for (int i = 0; i < 10; ++i) {
        steps.push_back(FakeTwitch::pause(std::chrono::milliseconds(20)));
        steps.push_back(FakeTwitch::send(keepalive_message()));
    }
    fake.script(0, steps);
    resume();
    wait_status("connected");
    Json ended = wait_status("reconnecting");
    EXPECT_EQ(ended["error"], "EventSub dejó de enviar keepalives");
    EXPECT_GE(fake.requests("GET", "/helix/streams").size(), 1u);
}

TEST_F(EventSubSessionTest, AReconnectMovesTheSessionWithoutResubscribing) {
    auto old_ended = std::make_shared<std::atomic<bool>>(false);
    fake.script(0, {FakeTwitch::send(welcome_message("old", Json(600))),
                    FakeTwitch::pause(std::chrono::milliseconds(50)),
                    FakeTwitch::send(reconnect_message(fake.server().ws_url("/ws?reconnect=1"))),
                    read_until_closed(old_ended)});
    fake.script(1, {FakeTwitch::send(welcome_message("new", Json(600))), FakeTwitch::send(follow("after-move"))});
    resume({"follow"}, {"moderator:read:followers"});
    wait_status("connected");
    eventually([&] { return stored_event_ids() == std::vector<std::string>{"twitch:after-move"}; },
               "the event of the new connection");
    EXPECT_EQ(fake.connection_targets().at(1), "/ws?reconnect=1");
    EXPECT_EQ(subscription_requests().size(), 3u);
    eventually([&] { return old_ended->load(); }, "the old connection closed");
    EXPECT_EQ(twitch_status(*service).subscriptions,
              (std::vector<std::string>{"stream.online", "stream.offline", "channel.follow"}));
    EXPECT_TRUE(drain_of_type("twitch.status").empty());
}

TEST_F(EventSubSessionTest, AReconnectToAHostBelowTheEventSubNameIsFollowed) {
    // The EventSub endpoint by name, and Twitch moving the session to a host below that name; the
    // test's resolver puts both on the fake, whose certificate carries both names.
    const std::string host = std::string(net_testing::kTestHostName);
    const std::string cell = "cell-a." + host;
    const std::string port = std::to_string(fake.server().port());
    options.net = fake.server().net_config_resolving({host, cell});
    options.endpoints.eventsub_url = "wss://" + host + ":" + port + "/ws";
    auto old_ended = std::make_shared<std::atomic<bool>>(false);
    fake.script(0, {FakeTwitch::send(welcome_message("old", Json(600))),
                    FakeTwitch::send(reconnect_message("wss://" + cell + ":" + port + "/ws?challenge=4e8f1a")),
                    read_until_closed(old_ended)});
    fake.script(1, {FakeTwitch::send(welcome_message("new", Json(600))), FakeTwitch::send(follow("after-move"))});
    resume({"follow"}, {"moderator:read:followers"});
    wait_status("connected");
    eventually([&] { return stored_event_ids() == std::vector<std::string>{"twitch:after-move"}; },
               "the event of the new connection");
    std::vector<std::string> hosts;
    for (const auto& r : fake.server().requests())
        if (r.path() == "/ws") hosts.emplace_back(r.headers.get("Host").value_or(""));
    EXPECT_EQ(hosts, (std::vector<std::string>{host + ":" + port, cell + ":" + port}));
    EXPECT_EQ(fake.connection_targets().at(1), "/ws?challenge=4e8f1a");
    EXPECT_EQ(subscription_requests().size(), 3u);
    eventually([&] { return old_ended->load(); }, "the old connection closed");
    EXPECT_EQ(twitch_status(*service).state, "connected");
}

TEST_F(EventSubSessionTest, ARefusedReconnectAddressStartsOverOnTheConfiguredOne) {
    const std::string port = std::to_string(fake.server().port());
    std::vector<std::string> refused = {"wss://127.0.0.1:" + std::to_string(fake.server().port() + 1) + "/ws",
                                        "wss://evil127.0.0.1:" + port + "/ws", "ws://127.0.0.1:" + port + "/ws"};
    for (std::size_t i = 0; i < refused.size(); ++i)
        fake.script(i, {FakeTwitch::send(welcome_message("s" + std::to_string(i))),
                        FakeTwitch::send(reconnect_message(refused[i]))});
    fake.script(refused.size(), {FakeTwitch::send(welcome_message("fresh")), FakeTwitch::send(follow("still-followed"))});
    resume({"follow"}, {"moderator:read:followers"});
    for (std::size_t i = 0; i < refused.size(); ++i) {
        wait_status("connected");
        EXPECT_EQ(wait_status("reconnecting")["error"], "URL de reconexión no autorizada") << refused[i];
    }
    Json connected = wait_status("connected");
    EXPECT_EQ(connected["error"], nullptr);
    eventually([&] { return stored_event_ids() == std::vector<std::string>{"twitch:still-followed"}; },
               "the event after the fresh subscriptions");
    // Every session went to the configured address and subscribed again with its own session id.
    for (const auto& target : fake.connection_targets()) EXPECT_EQ(target, "/ws?keepalive_timeout_seconds=30");
    auto requests = subscription_requests();
    ASSERT_EQ(requests.size(), 3 * (refused.size() + 1));
    EXPECT_EQ(requests.back()["transport"]["session_id"], "fresh");
}

TEST_F(EventSubSessionTest, AReconnectThatDoesNotWelcomeIsRetried) {
    fake.script(0, {FakeTwitch::send(welcome_message()),
                    FakeTwitch::send(reconnect_message(fake.server().ws_url("/ws?reconnect=1")))});
    fake.script(1, {FakeTwitch::send(follow("too-early"))});
    fake.script(2, {FakeTwitch::send(welcome_message())});
    resume();
    EXPECT_EQ(wait_status("reconnecting")["error"], "Reconexión EventSub inválida");
    wait_status("connected");
    EXPECT_TRUE(stored_event_ids().empty());
}

TEST_F(EventSubSessionTest, ARevocationDropsItsTypeAndTheSessionGoesOn) {
    fake.script(0, {FakeTwitch::send(welcome_message())});
    resume({"cheer"}, {"bits:read"});
    wait_status("connected");
    fake.script(0, {FakeTwitch::send(revocation_message("channel.cheer")), FakeTwitch::send(follow("still-here"))});
    Json revoked = wait_status("connected");
    EXPECT_EQ(revoked["error"], "Twitch revocó una suscripción; vuelve a autorizar los permisos necesarios");
    EXPECT_EQ(revoked["subscriptions"], Json::array({"stream.online", "stream.offline"}));
    eventually([&] { return stored_event_ids().size() == 1; }, "the next notification");
}

TEST_F(EventSubSessionTest, TheValidationAgainAfterTheIntervalCanEndTheTask) {
    options.timing.validation_interval = 2;  // 40 ms
    std::vector<WsStep> steps = {FakeTwitch::send(welcome_message())};
    for (int i = 0; i < 200; ++i) {
        steps.push_back(FakeTwitch::pause(std::chrono::milliseconds(10)));
        steps.push_back(FakeTwitch::send(keepalive_message()));
    }
    fake.script(0, steps);
    resume();
    wait_status("connected");
    eventually([&] { return fake.requests("GET", "/oauth2/validate").size() >= 2; }, "a second validation");
    fake.set("GET", "/oauth2/validate", FakeReply::json(401, R"({"status":401})"));
    EXPECT_EQ(wait_status("error")["error"], "Twitch revocó la sesión; vuelve a autorizar");
}

TEST_F(EventSubSessionTest, ResumeChecksTheStoredConfigurationFirst) {
    start();
    save_tokens();
    CancellationToken running = new_twitch_session_token(*service);
    EXPECT_EQ(twitch_resume(service).error(), "Configura el Client ID público de Twitch");
    ASSERT_TRUE(store->set_setting_text(kTwitchConfigKey, R"({"client_id":"a-b","features":[]})"));
    EXPECT_EQ(twitch_resume(service).error(), "Client ID de Twitch inválido");
    EXPECT_FALSE(running.is_cancelled());
    EXPECT_TRUE(drain_of_type("twitch.status").empty());
}

TEST_F(EventSubSessionTest, ASecondResumeReplacesTheFirstTask) {
    fake.script(0, {FakeTwitch::send(welcome_message())});
    fake.script(1, {FakeTwitch::send(welcome_message())});
    resume();
    wait_status("connected");
    ASSERT_TRUE(twitch_resume(service));
    wait_status("connecting");
    wait_status("connected");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fake.connections(), 2u);
    EXPECT_TRUE(drain_of_type("twitch.status").empty());  // the first task ended without a word
}

TEST_F(EventSubSessionTest, AStartThatCannotValidateStops) {
    fake.set("GET", "/oauth2/validate", FakeReply::json(401, "{}"));
    resume();
    EXPECT_EQ(wait_status("error")["error"], "Twitch revocó la sesión; vuelve a autorizar");
    EXPECT_EQ(fake.connections(), 0u);
}

TEST_F(EventSubSessionTest, CancellingDuringAPauseEndsWithoutAFurtherStatus) {
    fake.set("POST", "/helix/eventsub/subscriptions", FakeReply::json(400, "{}"));
    options.timing.backoff_initial = 500;  // 10 s
    fake.script(0, {FakeTwitch::send(welcome_message())});
    resume();
    wait_status("reconnecting");
    service->session().stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(drain_of_type("twitch.status").empty());
    EXPECT_EQ(fake.connections(), 1u);
}

}  // namespace
}  // namespace vornalith::testing
