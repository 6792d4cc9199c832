// Tokens, the device-code sign-in and Helix against the loopback Twitch.
#include <gtest/gtest.h>

#include "fake_twitch.hpp"
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "runtime/timer.hpp"
#include "twitch/eventsub_mapping.hpp"

namespace vornalith::testing {
namespace {

// The lifetime is in seconds from the moment of the reply, while the stored record holds a point
// in time in milliseconds. The tests below convert between the two. Either token may be passed
// empty to make an incomplete reply.
std::string token_reply(std::string_view access, std::string_view refresh, std::int64_t expires_in = 14124) {
    return json::write(Json{{"access_token", access}, {"refresh_token", refresh}, {"expires_in", expires_in},
                            {"scope", Json::array({"user:read:chat"})}, {"token_type", "bearer"}});
}

TEST_F(TwitchTest, OnlySecureOriginsAreAccepted) {
    // Each lambda has a type of its own. The plus sign turns them into plain function pointers of
    // one type, which the list in the loop requires.
    for (auto change : {+[](TwitchEndpoints& e) { e.identity_origin = "http://127.0.0.1:1"; },
                        +[](TwitchEndpoints& e) { e.api_origin = "ftp://127.0.0.1"; },
                        +[](TwitchEndpoints& e) { e.eventsub_url = "ws://127.0.0.1:1/ws"; }}) {
        // A new copy for each round, so that a single origin is wrong at a time and the others
        // stay valid.
        TwitchServiceOptions bad = options;
        change(bad.endpoints);
        auto made = new_twitch_service(store, secrets, ctx, bad);
        // The origins are checked when the service is made, so a wrong one is reported before any
        // request could go out.
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error(), "Origen no válido: solo se admiten direcciones https o wss");
    }
}

// ---- the access token ----

TEST_F(TwitchTest, AStoredTokenWithAMinuteLeftIsUsedAsItIs) {
    start();
    save_config();
    // The last argument is the time left in milliseconds by the test clock. Exactly one minute
    // still counts as enough; the next test starts one millisecond below it.
    save_tokens("access-1", "refresh-1", 60'000);
    auto token = run(twitch_access_token(*service));
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(token->view(), "access-1");
    // No call to the token endpoint shows that the stored token was handed out directly.
    EXPECT_TRUE(fake.requests("POST", "/oauth2/token").empty());
}

TEST_F(TwitchTest, ALessThanAMinuteLeftRefreshesAndStoresTheRotatedPair) {
    start();
    save_config();
    // The same reply answers both rounds. Its 100 seconds are more than the minute of margin, so
    // the refreshed token is usable at once.
    fake.on("POST", "/oauth2/token", FakeReply::json(200, token_reply("access-2", "refresh-2", 100)));
    // One value lies just inside the minute of margin, the other has already expired; both must
    // lead to a refresh.
    for (std::int64_t left : {59'999, -5}) {
        // The round before stored the new pair, so the old one is put back to make the second
        // round refresh again.
        save_tokens("access-1", "refresh-1", left);
        auto token = run(twitch_access_token(*service));
        ASSERT_TRUE(token) << token.error();
        EXPECT_EQ(token->view(), "access-2");
        // Both tokens are replaced together, and the 100 seconds of the reply become the clock's
        // time plus 100,000 ms. Keeping the old refresh token would leave a record that cannot be
        // refreshed later.
        EXPECT_EQ(stored_tokens(), R"({"access_token":"access-2","refresh_token":"refresh-2","expires_at":)" +
                                       std::to_string(clock->now_ms() + 100'000) + "}");
    }
    auto refreshes = fake.requests("POST", "/oauth2/token");
    ASSERT_EQ(refreshes.size(), 2u);
    // The refresh sends the old refresh token as a form, with the public client id and no client
    // secret.
    EXPECT_EQ(refreshes[0].body, "client_id=abc123clientid&grant_type=refresh_token&refresh_token=refresh-1");
    EXPECT_EQ(refreshes[0].headers.get("Content-Type"), "application/x-www-form-urlencoded");
}

// Spells out the stored record by hand, so the comparison does not depend on the writer it checks.
// The tokens are not escaped, so they must not contain quotes or backslashes.
std::string record_text(std::string_view access, std::string_view refresh, std::int64_t expires_at) {
    return R"({"access_token":")" + std::string(access) + R"(","refresh_token":")" + std::string(refresh) +
           R"(","expires_at":)" + std::to_string(expires_at) + "}";
}

TEST_F(TwitchTest, ARefreshWithoutExpiresInKeepsThePairAndTheValidationLearnsTheExpiry) {
    start();
    save_config();
    // No time is left, so the next request for a token has to refresh.
    save_tokens("access-1", "refresh-1", 0);
    fake.on("POST", "/oauth2/token",
            FakeReply::json(200, R"({"access_token":"access-2","refresh_token":"refresh-2","scope":[],"token_type":"bearer"})"));
    auto token = run(twitch_access_token(*service));
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(token->view(), "access-2");
    // The old refresh token is spent: the new pair is kept, good for an hour until Twitch says more.
    const std::int64_t now = clock->now_ms();
    // Without a lifetime in the reply one hour is assumed, 3,600,000 ms from now. Refusing the
    // reply instead would lose the only refresh token that still works.
    EXPECT_EQ(stored_tokens(), record_text("access-2", "refresh-2", now + 3'600'000));

    fake.set("GET", "/oauth2/validate",
             FakeReply::json(200, R"({"client_id":"abc123clientid","login":"streamer","scopes":[],"user_id":"1337","expires_in":14124})"));
    ASSERT_TRUE(run(validate_twitch_token(*service)));
    // Validation reports 14,124 seconds, far from the assumed hour, so the expiry is rewritten as
    // now plus 14,124,000 ms. The tokens themselves stay the same.
    EXPECT_EQ(stored_tokens(), record_text("access-2", "refresh-2", now + 14'124'000));
    // Learning the expiry took no second refresh; the one counted here is from the start of the
    // test.
    EXPECT_EQ(fake.requests("POST", "/oauth2/token").size(), 1u);
    // Within a minute of the stored expiry, and for 0 (a token that does not expire), nothing is written.
    clock->advance(std::chrono::seconds(30));
    // The clock has moved 30 seconds and the reply still says 14,124, so the computed expiry is
    // 30,000 ms later than the stored one. That is less than a minute and not worth a write to the
    // store.
    ASSERT_TRUE(run(validate_twitch_token(*service)));
    fake.set("GET", "/oauth2/validate",
             FakeReply::json(200, R"({"client_id":"abc123clientid","scopes":[],"user_id":"1337","expires_in":0})"));
    // Taken literally, a lifetime of 0 would mark the token as expired now and cause a refresh on
    // each use.
    ASSERT_TRUE(run(validate_twitch_token(*service)));
    EXPECT_EQ(stored_tokens(), record_text("access-2", "refresh-2", now + 14'124'000));
}

TEST_F(TwitchTest, CallersNearExpiryShareOneRefresh) {
    start();
    save_config();
    save_tokens("access-1", "refresh-1", 0);
    fake.on("POST", "/oauth2/token", FakeReply::json(200, token_reply("access-2", "refresh-2")));
    // The lambda has a name because the coroutine reads its captures from the lambda object, which
    // must therefore outlive the run.
    auto many = [&]() -> Task<std::vector<std::string>> {
        std::vector<std::string> out;
        using namespace boost::asio::experimental::awaitable_operators;
        // The && operator starts both calls and waits for both, so the second arrives while the
        // first is still refreshing.
        auto [a, b] = co_await (twitch_access_token(*service) && twitch_access_token(*service));
        out.emplace_back(a ? std::string(a->view()) : a.error());
        out.emplace_back(b ? std::string(b->view()) : b.error());
        co_return out;
    };
    // Both callers get the new token, the one that waited as well as the one that refreshed.
    EXPECT_EQ(run(many()), (std::vector<std::string>{"access-2", "access-2"}));
    // A second request would send refresh-1 again after it had been spent, and could end the
    // session for both callers.
    EXPECT_EQ(fake.requests("POST", "/oauth2/token").size(), 1u);
}

TEST_F(TwitchTest, RefusedOrIncompleteRefreshesKeepTheStoredRecord) {
    start();
    save_config();
    save_tokens("access-1", "refresh-1", 0);
    // Taken before any failure, so that the record can be compared byte for byte after the three
    // replies that follow.
    const std::string before = stored_tokens();
    fake.on("POST", "/oauth2/token", FakeReply::json(400, R"({"status":400,"message":"Invalid refresh token"})"));
    auto refused = run(twitch_access_token(*service));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "La sesión de Twitch caducó o fue revocada; autoriza de nuevo");
    fake.set("POST", "/oauth2/token", FakeReply::json(200, token_reply("access-2", "")));
    // A reply with an empty refresh token is refused as a whole, although its access token would
    // work, because storing it would leave nothing to refresh with.
    EXPECT_EQ(run(twitch_access_token(*service)).error(), "Twitch devolvió credenciales incompletas");
    fake.set("POST", "/oauth2/token", FakeReply::json(200, R"({"access_token":"leaked-secret"})"));
    auto undecodable = run(twitch_access_token(*service));
    ASSERT_FALSE(undecodable);
    // The reply lacks a field and so cannot be decoded. The error must say so without repeating
    // the access token that was in it.
    EXPECT_EQ(undecodable.error().find("leaked-secret"), std::string::npos);
    // Neither a refusal nor an unusable reply may overwrite the record, so a later attempt can
    // still use the same refresh token.
    EXPECT_EQ(stored_tokens(), before);
    secrets->fail_reads(true);
    // A store that cannot be opened and a store without a record give different errors. The first
    // must not look like a missing sign-in.
    EXPECT_EQ(run(twitch_access_token(*service)).error(), "No se puede abrir el almacén seguro del sistema");
    secrets->fail_reads(false);
    ASSERT_TRUE(secrets->delete_secret(secret_keys::kTwitchTokens));
    EXPECT_EQ(run(twitch_access_token(*service)).error(), "Twitch necesita autorización");
    // The record exists but holds a number where the token belongs. It is an error, and its
    // wording is left open.
    ASSERT_TRUE(secrets->set_secret(secret_keys::kTwitchTokens, "{\"access_token\":1}"));
    EXPECT_FALSE(run(twitch_access_token(*service)));
}

TEST_F(TwitchTest, ACancelledRefreshStillStoresItsReply) {
    start();
    save_config();
    save_tokens("access-1", "refresh-1", 0);
    // The identity service answers late; the caller gives up before that.
    fake.server().handle([](const FakeRequest& request) {
        // The reply comes after 300 ms and the caller waits 100, so the refresh is under way when
        // it is abandoned.
        if (request.path() != "/oauth2/token") return FakeReply::text(404, "");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return FakeReply::json(200, token_reply("access-2", "refresh-2"));
    });
    // The || operator ends with whichever finishes first and cancels the other. Index 1 means that
    // the sleep won and the token request was cancelled.
    auto give_up = [&]() -> Task<bool> {
        using namespace boost::asio::experimental::awaitable_operators;
        auto first = co_await (twitch_access_token(*service) || sleep_for(std::chrono::milliseconds(100)));
        co_return first.index() == 1;
    };
    EXPECT_TRUE(run(give_up()));
    // The refresh has to go on without its caller. Once Twitch has answered, refresh-1 is spent,
    // and dropping the reply would lose the only valid pair. The write happens at an unknown
    // moment, hence the waiting.
    eventually([&] { return stored_tokens().find("refresh-2") != std::string::npos; }, "the rotated pair stored");
    auto next = run(twitch_access_token(*service));
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->view(), "access-2");
    // The second caller found the stored pair, so the abandoned request is still the only one.
    EXPECT_EQ(fake.requests("POST", "/oauth2/token").size(), 1u);
}

// ---- validation ----

TEST_F(TwitchTest, ValidationLearnsTheUserAndResetsTheChatOnlyForANewAccount) {
    start();
    save_config();
    save_tokens();
    // Sets the scopes that the fake reports when it is asked to validate.
    fake.grant({"user:read:chat", "bits:read"});
    ASSERT_TRUE(run(validate_twitch_token(*service)));
    TwitchStatus status = twitch_status(*service);
    EXPECT_EQ(status.user_id, kUserId);
    EXPECT_EQ(status.login, "streamer");
    EXPECT_EQ(status.scopes, (std::vector<std::string>{"user:read:chat", "bits:read"}));
    // Validation uses the scheme OAuth in its header, where the Helix calls below use Bearer.
    EXPECT_EQ(fake.requests("GET", "/oauth2/validate").at(0).headers.get("Authorization"), "OAuth access-1");
    // The status held no user before, so the first validation counts as a new account and resets
    // the chat once. Draining also empties the list for the next check.
    EXPECT_EQ(drain_of_type(bus::kChatReset).size(), 1u);
    ASSERT_TRUE(run(validate_twitch_token(*service)));
    // The same user again is no change, so a repeated validation does not clear the chat.
    EXPECT_TRUE(drain_of_type(bus::kChatReset).empty());
    EXPECT_TRUE(drain_of_type("twitch.status").empty());  // validation publishes nothing
}

// The checks run in this order: the HTTP status, the client id, the presence of a user id, then
// its content. The client id is compared with its case, and an array has none at all. A numeric
// user id counts as missing, while an empty one is refused by a later check with its own message.
TEST_F(TwitchTest, ValidationRepliesAreCheckedInOrder) {
    start();
    save_config();
    save_tokens();
    struct Case {
        FakeReply reply;
        std::string error;
    } cases[] = {
        {FakeReply::json(401, R"({"status":401,"message":"invalid access token"})"), "Twitch revocó la sesión; vuelve a autorizar"},
        {FakeReply::json(200, R"({"client_id":"ABC123CLIENTID","user_id":"1"})"), "El token no pertenece a este Client ID"},
        {FakeReply::json(200, R"(["abc123clientid"])"), "El token no pertenece a este Client ID"},
        {FakeReply::json(200, R"({"client_id":"abc123clientid","user_id":5})"), "Twitch no identificó al usuario"},
        {FakeReply::json(200, R"({"client_id":"abc123clientid","user_id":""})"), "Identidad de chat inválida"},
    };
    for (auto& c : cases) {
        fake.set("GET", "/oauth2/validate", c.reply);
        Status checked = run(validate_twitch_token(*service));
        EXPECT_EQ(checked ? "" : checked.error(), c.error);
    }
    fake.set("GET", "/oauth2/validate", FakeReply::json(200, R"({"client_id":"abc123clientid","user_id":"7","scopes":[]})"));
    ASSERT_TRUE(run(validate_twitch_token(*service)));
    // A missing login is not an error; it reads as empty text.
    EXPECT_EQ(twitch_status(*service).login, "");
    // A token without scopes: Twitch says null.
    service->change_status([](TwitchStatus& s) { s.scopes = {"bits:read"}; });
    // A scope is put into the status first, so that the null can be seen to clear it rather than
    // leave it alone.
    fake.set("GET", "/oauth2/validate", FakeReply::json(200, R"({"client_id":"abc123clientid","user_id":"7","scopes":null})"));
    Status no_scopes = run(validate_twitch_token(*service));
    ASSERT_TRUE(no_scopes) << no_scopes.error();
    EXPECT_EQ(twitch_status(*service).scopes, std::vector<std::string>{});
    fake.set("GET", "/oauth2/validate", FakeReply::json(200, R"({"client_id":"abc123clientid","user_id":"8","login":"x"})"));
    // Unlike null, a reply without the scopes key is refused.
    EXPECT_FALSE(run(validate_twitch_token(*service)));
    EXPECT_EQ(twitch_status(*service).user_id, "8");  // replaced before the scopes failed
    EXPECT_EQ(twitch_status(*service).login, "x");
}

// ---- disconnect ----

TEST_F(TwitchTest, DisconnectRevokesDeletesAndPublishesAFreshStatus) {
    start();
    save_config();
    save_tokens();
    // Marks Twitch as a live source by hand, so that its removal by the disconnect can be seen.
    set_live_source(ctx, "twitch", true);
    // Fills fields that a fresh status leaves empty; without them the checks for a reset would
    // pass on a status that was not reset.
    service->change_status([](TwitchStatus& s) { s.login = "streamer"; s.subscriptions = {"stream.online"}; });
    ASSERT_TRUE(run(twitch_disconnect(*service)));
    // The access token is the one sent for revocation, together with the client id.
    EXPECT_EQ(fake.requests("POST", "/oauth2/revoke").at(0).body, "client_id=abc123clientid&token=access-1");
    // The record is gone from the store, which stored_tokens shows as empty text.
    EXPECT_EQ(stored_tokens(), "");
    EXPECT_FALSE(ctx.live_sources.contains("twitch"));
    // Takes the status from what was published, so this also checks that the change was announced.
    Json status = wait_status("disconnected");
    EXPECT_EQ(status["login"], "");
    EXPECT_EQ(status["subscriptions"], Json::array());
    // Nothing stored: nothing to revoke, and still a success.
    ASSERT_TRUE(run(twitch_disconnect(*service)));
    // The count is unchanged from the first disconnect, so the second one sent nothing.
    EXPECT_EQ(fake.requests("POST", "/oauth2/revoke").size(), 1u);
}

// Whether Twitch confirms or not, the local record is deleted and the status starts afresh. The
// error tells the user only that the revocation is not certain. A record or a configuration that
// cannot be read leads to the same result, as there is then nothing to send a proper revocation
// with.
TEST_F(TwitchTest, DisconnectWithoutConfirmationStillForgetsTheCredentials) {
    const std::string unconfirmed = std::string(kTwitchRevocationUnconfirmed);
    struct Case {
        std::string name;
        // Each case prepares its own records, because the disconnect before it deleted the tokens
        // and the configuration may be left from an earlier case.
        std::function<void()> arrange;
    } cases[] = {
        {"refused", [&] { save_config(); save_tokens(); fake.set("POST", "/oauth2/revoke", FakeReply::text(400, "")); }},
        {"unanswered", [&] { save_config(); save_tokens(); fake.set("POST", "/oauth2/revoke", FakeReply::never_answer()); }},
        {"damaged tokens", [&] { save_config(); ASSERT_TRUE(secrets->set_secret(secret_keys::kTwitchTokens, "[1]")); }},
        {"no configuration", [&] { (void)db.exec("DELETE FROM settings WHERE key='twitch.config'"); save_tokens(); }},
        {"damaged configuration", [&] { ASSERT_TRUE(store->set_setting_text(kTwitchConfigKey, R"({"client_id":"a"})")); save_tokens(); }},
    };
    options.timing.request_timeout = 10;  // the unanswered revocation gives up after 200 ms
    // The options are read when the service is made, so the shorter timeout has to be set before
    // this.
    start();
    for (auto& c : cases) {
        c.arrange();
        Status done = run(twitch_disconnect(*service));
        EXPECT_EQ(done ? "" : done.error(), unconfirmed) << c.name;
        // The tokens must be gone even though the call reported an error.
        EXPECT_EQ(stored_tokens(), "") << c.name;
        EXPECT_EQ(wait_status("disconnected")["user_id"], "") << c.name;
    }
    save_tokens();
    secrets->fail_reads(true);
    // With the store unreadable the disconnect cannot tell what it holds, so it returns the
    // store's own error and not the unconfirmed revocation.
    EXPECT_EQ(run(twitch_disconnect(*service)).error(), "No se puede abrir el almacén seguro del sistema");
    secrets->fail_reads(false);
    secrets->fail_deletes(true);
    // The last case of the table left a damaged configuration. A valid one is needed here, so that
    // the failing delete is the only thing wrong.
    save_config();
    EXPECT_EQ(run(twitch_disconnect(*service)).error(), "No se pudo eliminar la credencial del sistema");
    // The record could not be deleted, so it is still there, and the error must be this one rather
    // than the milder one about the revocation.
    EXPECT_NE(stored_tokens(), "");
    secrets->fail_deletes(false);
}

// ---- device-code sign-in ----

Json device_reply(std::uint64_t expires_in = 1800, std::uint64_t interval = 1,
                  std::string uri = "https://www.twitch.tv/activate?device-code=ABCDEFGH") {
    // The lifetime and the interval are given in seconds, and the tests shorten the seconds
    // themselves through the timing options. The address carries a query, which the check of the
    // activation page allows.
    return Json{{"device_code", "ike3GM8QIdYZs43KdrWPIO36LofILoCyFEzjlQ91"}, {"expires_in", expires_in},
                {"interval", interval}, {"user_code", "ABCDEFGH"}, {"verification_uri", uri}};
}

// The input has the same form as the stored configuration and goes through the same strict
// reading, so an extra key is refused.
Json authorize_input(std::vector<std::string> features = {"chat", "follow"}) {
    return Json{{"client_id", kClientId}, {"features", features}};
}

// The call returns as soon as the code is known, and the polling goes on in the background. The
// rest is therefore followed through the published states, from authorizing to connected.
TEST_F(TwitchTest, SignInPollsThroughPendingAndSlowDownThenConnects) {
    start();
    fake.set("POST", "/oauth2/device", FakeReply::json(200, json::write(device_reply(3600, 1))));
    // The replies are used in the order they are added: still pending, slow down, then the tokens.
    // After slow_down the interval of 1 grows to 6 of the timing record's seconds.
    fake.on("POST", "/oauth2/token", FakeReply::json(400, R"({"status":400,"message":"authorization_pending"})"));
    fake.on("POST", "/oauth2/token", FakeReply::json(400, R"({"error":"slow_down"})"));
    fake.on("POST", "/oauth2/token", FakeReply::json(200, token_reply("access-1", "refresh-1")));
    fake.grant({"user:read:chat", "moderator:read:followers"});
    // The fake's first EventSub connection greets with a welcome, without which the session would
    // not get as far as connected.
    fake.script(0, {FakeTwitch::send(welcome_message())});
    auto reply = run(twitch_authorize(service, authorize_input()));
    ASSERT_TRUE(reply) << reply.error();
    // The caller gets what the user has to see. The device code is left out, since whoever holds
    // it can collect the tokens.
    EXPECT_EQ(json::write(*reply),
              R"({"expires_in":3600,"user_code":"ABCDEFGH","verification_uri":"https://www.twitch.tv/activate?device-code=ABCDEFGH"})");
    EXPECT_EQ(wait_status("authorizing")["error"], nullptr);
    // The scopes are joined with spaces and then encoded, so a colon becomes %3A and a space %20.
    EXPECT_EQ(fake.requests("POST", "/oauth2/device").at(0).body,
              "client_id=abc123clientid&scopes=user%3Aread%3Achat%20moderator%3Aread%3Afollowers");
    Json connected = wait_status("connected");
    // The two stream subscriptions need no feature; the other two come from follow and chat. The
    // order is that of the subscription table, not that of the features in the input.
    EXPECT_EQ(connected["subscriptions"],
              Json::array({"stream.online", "stream.offline", "channel.follow", "channel.chat.message"}));
    auto polls = fake.requests("POST", "/oauth2/token");
    ASSERT_EQ(polls.size(), 3u);
    // The poll repeats the scopes of the first request and carries the device code, which the
    // polls need and the user does not.
    EXPECT_EQ(polls[0].body,
              "client_id=abc123clientid&device_code=ike3GM8QIdYZs43KdrWPIO36LofILoCyFEzjlQ91&grant_type=urn%3Aietf%3A"
              "params%3Aoauth%3Agrant-type%3Adevice_code&scopes=user%3Aread%3Achat%20moderator%3Aread%3Afollowers");
    EXPECT_NE(stored_tokens().find("refresh-1"), std::string::npos);
    // The configuration is stored along with the tokens, so a later start can use it.
    EXPECT_EQ(*store->get_setting_text(kTwitchConfigKey), R"({"client_id":"abc123clientid","features":["chat","follow"]})");
}

TEST_F(TwitchTest, SignInFailuresEndInTheErrorState) {
    // A second lasts 5 ms here, so even the code that expires after 3 of them is done in about 15
    // ms.
    options.timing.second = std::chrono::milliseconds(5);
    start();
    struct Case {
        // The name labels a failure, as the reply alone would not tell which case it was.
        std::string name;
        Json device;
        FakeReply poll;
        std::string error;
    } cases[] = {
        {"denied", device_reply(), FakeReply::json(400, R"({"message":5,"error":"access_denied"})"),
         "Autorización Twitch cancelada por el usuario"},
        {"refused", device_reply(), FakeReply::text(400, "plain text"),
         "Twitch rechazó el código de dispositivo; vuelve a conectar"},
        {"expired", device_reply(3, 1), FakeReply::json(400, R"({"message":"authorization_pending"})"),
         "El código de Twitch ha caducado"},
        {"empty access token", device_reply(), FakeReply::json(200, token_reply("", "r")),
         "Twitch devolvió credenciales incompletas"},
    };
    for (auto& c : cases) {
        // Setting replaces the reply of the case before, whereas adding would queue behind it.
        fake.set("POST", "/oauth2/device", FakeReply::json(200, json::write(c.device)));
        fake.set("POST", "/oauth2/token", c.poll);
        auto reply = run(twitch_authorize(service, authorize_input()));
        // Starting the sign-in succeeds in each case. The failure happens later, during the
        // polling, and can reach the user only through the status.
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(wait_status("error")["error"], c.error) << c.name;
        // In none of these cases may a part of the credentials be stored, also not when the reply
        // held a refresh token without an access token.
        EXPECT_EQ(stored_tokens(), "") << c.name;
    }
    fake.set("POST", "/oauth2/token", FakeReply::json(200, R"({"access_token":"a","expires_in":1})"));
    ASSERT_TRUE(run(twitch_authorize(service, authorize_input())));
    // The reply could not be decoded, and the status carries the decoder's reason, which names the
    // missing key.
    EXPECT_NE(wait_status("error")["error"].get<std::string>().find("missing field `refresh_token`"), std::string::npos);
}

TEST_F(TwitchTest, ARefusedSignInChangesNothing) {
    start();
    // A configuration that differs from the one in the input, so an overwrite would show.
    save_config({"poll"});
    // Stands for a session that is already running. It must survive an attempt that fails before
    // the user has been given a code.
    CancellationToken running = new_twitch_session_token(*service);
    struct Case {
        FakeReply device;
        Json input;
        std::string error;
    } cases[] = {
        {FakeReply::json(400, R"({"status":400,"message":"invalid client"})"), authorize_input(),
         "Twitch rechazó la autorización (HTTP 400)"},
        {FakeReply::json(200, json::write(device_reply(1800, 5, "http://www.twitch.tv/activate"))), authorize_input(),
         "URL de autorización de Twitch no válida"},
        {FakeReply::json(200, json::write(device_reply(1800, 5, "https://www.twitch.tv/activate/"))), authorize_input(),
         "URL de autorización de Twitch no válida"},
        {FakeReply::json(200, json::write(device_reply())), Json{{"client_id", "a-b"}, {"features", Json::array()}},
         "Client ID de Twitch inválido"},
    };
    for (auto& c : cases) {
        fake.set("POST", "/oauth2/device", c.device);
        auto reply = run(twitch_authorize(service, c.input));
        EXPECT_EQ(reply ? "" : reply.error(), c.error);
    }
    auto extra = run(twitch_authorize(service, Json{{"client_id", "a"}, {"features", Json::array()}, {"x", 1}}));
    EXPECT_NE(extra.error().find("unknown field `x`"), std::string::npos);
    fake.set("POST", "/oauth2/device", FakeReply::json(200, R"({"device_code":"secret-device","user_code":"A"})"));
    auto undecodable = run(twitch_authorize(service, authorize_input()));
    // The reply lacks most of its fields. The error must not repeat the device code it contained.
    EXPECT_EQ(undecodable.error().find("secret-device"), std::string::npos);
    // The old session is to be stopped only when the new sign-in has really begun. Stopping it
    // earlier would cost the user a working connection for a mistyped id.
    EXPECT_FALSE(running.is_cancelled());
    EXPECT_EQ(*store->get_setting_text(kTwitchConfigKey), R"({"client_id":"abc123clientid","features":["poll"]})");
    // No status was published either, so the interface goes on showing the old state.
    EXPECT_TRUE(drain_of_type("twitch.status").empty());
}

TEST_F(TwitchTest, ANewSignInCancelsThePollingOneSilently) {
    start();
    fake.set("POST", "/oauth2/device", FakeReply::json(200, json::write(device_reply())));
    // The answer stays pending for good, so the first sign-in is still polling when the second
    // begins.
    fake.set("POST", "/oauth2/token", FakeReply::json(400, R"({"message":"authorization_pending"})"));
    ASSERT_TRUE(run(twitch_authorize(service, authorize_input())));
    wait_status("authorizing");
    ASSERT_TRUE(run(twitch_authorize(service, authorize_input())));
    wait_status("authorizing");
    // This ends the second sign-in too, so that no poller should be left to publish anything.
    stop_twitch_session(*service);
    wait_status("disconnected");
    // Gives a cancelled poller time to publish an error by mistake; without the pause the next
    // check could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(drain_of_type("twitch.status").empty());
}

// ---- Helix ----

TEST_F(TwitchTest, HelixRefusesPathsOffTheListBeforeAnyToken) {
    start();
    // Neither a configuration nor tokens are stored, so if the path were checked later, the error
    // would be about those instead.
    for (std::string_view path : {"Streams", "/streams", "/helix/streams", "", "users"}) {
        auto reply = run(helix_request(*service, "GET", std::string(path), {}, std::nullopt));
        EXPECT_EQ(reply.error(), "Endpoint Twitch no permitido") << path;
    }
    // Not a single request went out, to Helix or to the identity service.
    EXPECT_TRUE(fake.server().requests().empty());
}

TEST_F(TwitchTest, HelixSendsItsHeadersAndAnswersByStatus) {
    start();
    save_config();
    save_tokens();
    fake.set("GET", "/helix/clips", FakeReply::json(200, R"({"data":[1]})"));
    auto clips = run(helix_request(*service, "GET", "clips", {{"broadcaster_id", "1 2"}}, std::nullopt));
    ASSERT_TRUE(clips) << clips.error();
    // The reply is returned as a whole, with its data key, and is not unwrapped.
    EXPECT_EQ((*clips)["data"], Json::array({1}));
    auto sent = fake.requests("GET", "/helix/clips").at(0);
    // Query values are encoded, the space as %20 and not as a plus sign.
    EXPECT_EQ(sent.query(), "broadcaster_id=1%202");
    EXPECT_EQ(sent.headers.get("Authorization"), "Bearer access-1");
    EXPECT_EQ(sent.headers.get("Client-Id"), kClientId);
    fake.set("GET", "/helix/polls", FakeReply::text(204, ""));
    // A reply without a body, status 204, becomes an empty object, so callers can look for keys
    // without a special case.
    EXPECT_EQ(*run(helix_request(*service, "GET", "polls", {}, std::nullopt)), Json::object());
    fake.set("GET", "/helix/polls", FakeReply::text(401, ""));
    EXPECT_EQ(run(helix_request(*service, "GET", "polls", {}, std::nullopt)).error(),
              "Twitch Helix rechazó la petición (HTTP 401); revisa permisos y autorización");
    fake.set("GET", "/helix/polls", FakeReply::text(200, "not json"));
    // Status 200 is not enough; a body that is no JSON is still an error.
    EXPECT_FALSE(run(helix_request(*service, "GET", "polls", {}, std::nullopt)));
    Json body = {{"b", 1}, {"a", 2}};
    ASSERT_TRUE(run(helix_request(*service, "POST", "eventsub/subscriptions", {}, body)));
    auto posted = fake.requests("POST", "/helix/eventsub/subscriptions").at(0);
    // The keys are written in sorted order, whatever the order in which the body was built.
    EXPECT_EQ(posted.body, R"({"a":2,"b":1})");
    EXPECT_EQ(posted.headers.get("Content-Type"), "application/json");
}

TEST_F(TwitchTest, HelixWaitsOutA429ByItsResetAndRetriesWithAFreshToken) {
    start();
    save_config();
    save_tokens();
    FakeReply limited = FakeReply::text(429, "");
    limited.headers.set("Ratelimit-Reset", std::to_string(clock->now_ms() / 1000));  // now: wait 1 s
    // Queued before the success, so the first try is limited and the second goes through.
    fake.on("GET", "/helix/channels", limited);
    fake.on("GET", "/helix/channels", FakeReply::json(200, R"({"data":["ok"]})"));
    auto reply = run(helix_request(*service, "GET", "channels", {}, std::nullopt));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["data"], Json::array({"ok"}));
    EXPECT_EQ(fake.requests("GET", "/helix/channels").size(), 2u);
    // The third 429 in a row gets no wait; chat never waits.
    fake.set("GET", "/helix/channels", limited);
    EXPECT_EQ(run(helix_request(*service, "GET", "channels", {}, std::nullopt)).error(),
              "Twitch Helix rechazó la petición (HTTP 429); revisa permisos y autorización");
    // Two requests from the success above and three from this call: the first try and two retries.
    // The third refusal is returned to the caller.
    EXPECT_EQ(fake.requests("GET", "/helix/channels").size(), 5u);
    fake.set("POST", "/helix/chat/messages", limited);
    EXPECT_FALSE(run(helix_request(*service, "POST", "chat/messages", {}, Json::object())));
    // Chat is sent once only, so a limited message fails at once instead of appearing late.
    EXPECT_EQ(fake.requests("POST", "/helix/chat/messages").size(), 1u);
    // No reply at all.
    fake.set("GET", "/helix/clips", FakeReply::never_answer());
    options.timing.request_timeout = 10;
    // The service copies nothing from later changes to the options, so a new one is made to take
    // the shorter timeout.
    start();
    EXPECT_EQ(run(helix_request(*service, "GET", "clips", {}, std::nullopt)).error(), "No se pudo contactar con Twitch Helix");
}

TEST_F(TwitchTest, HelixRetriesA429NoSoonerThanTheResetItNamed) {
    start();
    save_config();
    save_tokens();
    // The reply names a reset 10 s ahead of the service's clock: the retry waits 11 of the timing
    // record's seconds. Arrival times are recorded where the requests land; timers never fire
    // early, so the gap between them is a lower bound that holds on any machine.
    const std::int64_t reset_in = 10;
    // The handler and the test body both use the list of arrivals, so both take this lock.
    std::mutex mutex;
    // The steady clock is not moved by changes to the system time, which could make the gap look
    // shorter or longer.
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    fake.server().handle([&](const FakeRequest& request) {
        if (request.path() != "/helix/channels") return FakeReply::text(404, "");
        std::lock_guard lock(mutex);
        arrivals.push_back(std::chrono::steady_clock::now());
        // The arrival is recorded before the reply is chosen, so the first request sees one entry
        // and is limited, and the second sees two and succeeds.
        if (arrivals.size() > 1) return FakeReply::json(200, R"({"data":["ok"]})");
        FakeReply limited = FakeReply::text(429, "");
        // The header counts whole seconds, so the clock's milliseconds are divided by 1000 before
        // the 10 are added.
        limited.headers.set("Ratelimit-Reset", std::to_string(clock->now_ms() / 1000 + reset_in));
        return limited;
    });
    auto reply = run(helix_request(*service, "GET", "channels", {}, std::nullopt));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["data"], Json::array({"ok"}));
    std::lock_guard lock(mutex);
    ASSERT_EQ(arrivals.size(), 2u);
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(arrivals[1] - arrivals[0]);
    // The wait is the 10 seconds up to the reset plus the extra one. Written with the timing
    // record's second, the bound also holds when the tests shorten it.
    EXPECT_GE(gap.count(), ((reset_in + 1) * options.timing.second).count());
}

TEST_F(TwitchTest, QueriesAskAboutTheOwnChannel) {
    start();
    save_config();
    save_tokens();
    // The status has no user id yet, so there is no channel to ask about.
    EXPECT_EQ(run(twitch_query(*service, "streams")).error(), "Primero conecta Twitch");
    // The missing connection is reported before the path is looked at. The same path gives the
    // other error at the end, once the user is known.
    EXPECT_EQ(run(twitch_query(*service, "users")).error(), "Primero conecta Twitch");
    service->change_status([](TwitchStatus& s) { s.user_id = "42"; });
    // Knowing the user is enough for a query; the session does not have to be connected at that
    // moment.
    service->set_status("reconnecting", std::nullopt);
    ASSERT_TRUE(run(twitch_query(*service, "streams")));
    fake.set("GET", "/helix/channels", FakeReply::json(200, R"({"data":[]})"));
    ASSERT_TRUE(run(twitch_query(*service, "channels")));
    // The same id goes out under different names: streams are asked for by user_id, channels by
    // broadcaster_id.
    EXPECT_EQ(fake.requests("GET", "/helix/streams").at(0).query(), "user_id=42");
    EXPECT_EQ(fake.requests("GET", "/helix/channels").at(0).query(), "broadcaster_id=42");
    EXPECT_EQ(run(twitch_query(*service, "users")).error(), "Endpoint Twitch no permitido");
}

// ---- chat ----

class TwitchChatTest : public TwitchTest {
protected:
    // Writes the user, the scopes and the state straight into the status, so the chat checks can
    // be tried without a sign-in or a socket.
    void connect(std::vector<std::string> scopes = {"user:write:chat"}, std::string state = "connected") {
        service->change_status([&](TwitchStatus& s) {
            s.user_id = "42";
            s.scopes = scopes;
        });
        service->set_status(state, std::nullopt);
    }
    // Returns one text for both outcomes, so each check below fits on one line.
    std::string send(std::string message) {
        auto reply = run(send_twitch_chat(*service, std::move(message)));
        return reply ? "sent" : reply.error();
    }
};

TEST_F(TwitchChatTest, ChecksComeInOrderBeforeAnyRequest) {
    start();
    save_config();
    save_tokens();
    // All the conditions are unmet at first and are then met one at a time. Each error therefore
    // shows which check comes next: the permission, the connection, the scope, the length.
    connect({}, "reconnecting");
    EXPECT_EQ(send("hola"), "Activa el permiso de enviar mensajes en Configuración");
    grant("chat.send");
    EXPECT_EQ(send("hola"), "Conecta Twitch antes de enviar mensajes");
    connect({});
    EXPECT_EQ(send("hola"), "Vuelve a autorizar Twitch con Enviar mensajes / bot");
    connect();
    std::string emoji;
    // One emoji of four bytes, 500 times, makes 2,000 bytes. It has to pass, since the limit
    // counts characters.
    for (int i = 0; i < 500; ++i) emoji += "\xF0\x9F\x98\x80";
    const std::string length_error = "El mensaje debe tener entre 1 y 500 caracteres";
    // The last character is the ideographic space, so blank means blank in Unicode and not only in
    // ASCII.
    EXPECT_EQ(send(" \t\u3000"), length_error);
    EXPECT_EQ(send(""), length_error);
    // The spaces count towards the length: 499 letters and two spaces make 501. Trimming only
    // decides whether the message is empty.
    EXPECT_EQ(send(" " + std::string(499, 'a') + " "), length_error);
    EXPECT_TRUE(fake.requests("POST", "/helix/chat/messages").empty());
    EXPECT_EQ(send(std::string(500, 'a')), "sent");
    EXPECT_EQ(send(emoji), "sent");
    EXPECT_EQ(send("  hola  "), "sent");
    // The text is sent with its spaces, as typed. The channel's own id serves both as the channel
    // and as the sender.
    EXPECT_EQ(fake.requests("POST", "/helix/chat/messages").back().body,
              R"({"broadcaster_id":"42","message":"  hola  ","sender_id":"42"})");
}

// Twitch may answer 200 and still not show the message, so the reply itself has to say that it was
// sent. The value must be the boolean true, not the text "true". Without a drop reason, or with no
// data at all as after a 204, a general message takes its place.
TEST_F(TwitchChatTest, AMessageTwitchDropsIsAnError) {
    start();
    save_config();
    save_tokens();
    grant("chat.send");
    connect();
    struct Case {
        FakeReply reply;
        std::string result;
    } cases[] = {
        {FakeReply::json(200, R"({"data":[{"message_id":"","is_sent":false,"drop_reason":{"code":"msg_duplicate","message":"Mensaje repetido"}}]})"),
         "Twitch no aceptó el mensaje: Mensaje repetido"},
        {FakeReply::json(200, R"({"data":[]})"), "Twitch no aceptó el mensaje: revisa las restricciones del chat"},
        {FakeReply::json(200, R"({"data":[{"is_sent":"true"}]})"), "Twitch no aceptó el mensaje: revisa las restricciones del chat"},
        {FakeReply::text(204, ""), "Twitch no aceptó el mensaje: revisa las restricciones del chat"},
    };
    for (auto& c : cases) {
        fake.set("POST", "/helix/chat/messages", c.reply);
        EXPECT_EQ(send("hola"), c.result);
    }
}

}  // namespace
}  // namespace vornalith::testing
