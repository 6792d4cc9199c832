// The connector's records, checks and mappings, without a network.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "fake_twitch.hpp"
#include "twitch/eventsub_mapping.hpp"
#include "twitch/twitch_calls.hpp"

namespace vornalith::testing {
namespace {

// Members are filled by position, so the id must come before the features, as TwitchConfig
// declares them. Nothing is checked here, which lets a case carry an id or a feature that the
// checks refuse.
TwitchConfig config_of(std::string id, std::vector<std::string> features) { return {std::move(id), std::move(features)}; }

// Folds both outcomes into one string, so a table row can state either the scopes or the refusal.
// The prefix keeps a refusal apart from a valid config without features, whose result is the empty
// string.
std::string scopes_or_error(const TwitchConfig& config) {
    auto scopes = twitch_scopes_for(config);
    return scopes ? join_scopes(*scopes) : "error: " + scopes.error();
}

// The id is judged before the features: "abc-123" together with "nope" reports the id. Feature
// names are judged before their number: nine entries of which one is "Chat" report the unsupported
// name, while nine times "chat" reports too many.
TEST(TwitchConfigTest, ScopesFollowTheFeaturesAndTheChecksComeInOrder) {
    // One hundred characters is the longest id that passes; the row that appends "1" has 101 and
    // is refused.
    const std::string hundred(100, 'a');
    struct Case {
        TwitchConfig config;
        std::string expected;
    } cases[] = {
        {config_of(hundred, {}), ""},
        {config_of(hundred + "1", {}), "error: Client ID de Twitch inválido"},
        {config_of("", {}), "error: Client ID de Twitch inválido"},
        {config_of("abc-123", {}), "error: Client ID de Twitch inválido"},
        {config_of("abcñ", {}), "error: Client ID de Twitch inválido"},
        {config_of("abc-123", {"nope"}), "error: Client ID de Twitch inválido"},
        {config_of("abc", {"chat", "chat", "poll"}), "user:read:chat channel:read:polls"},
        {config_of("abc", {"chat", "chat.write", "follow", "subscription", "cheer", "redemption", "poll", "prediction"}),
         "user:read:chat user:write:chat moderator:read:followers channel:read:subscriptions bits:read "
         "channel:read:redemptions channel:read:polls channel:read:predictions"},
        {config_of("abc", {"chat", "chat", "chat", "chat", "chat", "chat", "chat", "chat", "chat"}),
         "error: Demasiadas funciones"},
        {config_of("abc", {"chat", "chat", "Chat", "chat", "chat", "chat", "chat", "chat", "chat"}),
         "error: Función de Twitch no soportada"},
    };
    // Repeated features add their scope once, so chat, chat, poll gives two scopes, in the order
    // the features first appear. Repeats still count towards the limit, since nine times "chat" is
    // refused while the eight different features pass.
    for (const auto& c : cases) EXPECT_EQ(scopes_or_error(c.config), c.expected) << c.config.client_id;
}

// The writer keeps the features exactly as given, repeats included, with the id first and no
// spaces. The sign-in tests compare the stored setting with this text, so a change of layout shows
// there too.
TEST(TwitchConfigTest, StoredFormIsCompactAndTheReadFormStrict) {
    EXPECT_EQ(twitch_config_to_json(config_of("abc", {"chat", "chat"})), R"({"client_id":"abc","features":["chat","chat"]})");
    // An array is read by position as well: first the id, then the list of features.
    auto positional = twitch_config_from_json(R"(["abc", ["poll"]])");
    ASSERT_TRUE(positional) << positional.error();
    EXPECT_EQ(positional->features, std::vector<std::string>{"poll"});
    // Refused in turn: a key the record does not have, a missing key, a key given twice, and text
    // after the closing brace.
    for (std::string_view bad : {R"({"client_id":"a","features":[],"x":1})", R"({"client_id":"a"})",
                                 R"({"client_id":"a","client_id":"b","features":[]})", R"({"client_id":"a","features":[]} x)"}) {
        auto decoded = twitch_config_from_json(bad);
        EXPECT_FALSE(decoded) << bad;
    }
    // The message has to name the offending key. Only that part is compared, so the rest of the
    // wording stays free.
    auto unknown = twitch_config_from_json(R"({"client_id":"a","features":[],"x":1})");
    EXPECT_NE(unknown.error().find("unknown field `x`"), std::string::npos) << unknown.error();
    // A value that is neither object nor array is refused with the name of the expected record.
    EXPECT_NE(twitch_config_from_json("5").error().find("struct TwitchConfig"), std::string::npos);
}

TEST(TwitchEndpointsTest, PublicOriginsByDefaultAndTheDevelopmentSettingsOverThem) {
    const TwitchEndpoints real;
    EXPECT_EQ(real.identity_origin, "https://id.twitch.tv");
    EXPECT_EQ(real.api_origin, "https://api.twitch.tv");
    EXPECT_EQ(real.eventsub_url, "wss://eventsub.wss.twitch.tv/ws");
    EXPECT_EQ(real.activate_host, "www.twitch.tv");
    ::setenv("VORNALITH_TWITCH_ID_ORIGIN", "https://127.0.0.1:9", 1);
    ::setenv("VORNALITH_TWITCH_EVENTSUB_URL", "wss://127.0.0.1:9/ws", 1);
    // The variables are read during this call, so they can be unset before the results are
    // compared. They belong to the whole process, and left in place they could reach tests that
    // run later in the same binary.
    const TwitchEndpoints read = twitch_endpoints_from_environment();
    ::unsetenv("VORNALITH_TWITCH_ID_ORIGIN");
    ::unsetenv("VORNALITH_TWITCH_EVENTSUB_URL");
    // A release build ignores the development settings, so the expected value depends on the build
    // under test.
    EXPECT_EQ(read.identity_origin, release_build() ? real.identity_origin : "https://127.0.0.1:9");
    EXPECT_EQ(read.eventsub_url, release_build() ? real.eventsub_url : "wss://127.0.0.1:9/ws");
    // The test sets no variable for this origin. It keeps its default, which shows that overriding
    // one endpoint leaves the others as they were.
    EXPECT_EQ(read.api_origin, real.api_origin);
}

TEST(TwitchStatusTest, JsonHasTheSixKeysSortedAndANullError) {
    // A status nobody has touched is already the disconnected one. Its unset texts and lists are
    // written as empty values rather than left out, and the error alone is null, so a reader finds
    // the same keys in each state.
    TwitchStatus status;
    EXPECT_EQ(json::write(twitch_status_to_json(status)),
              R"({"error":null,"login":"","scopes":[],"state":"disconnected","subscriptions":[],"user_id":""})");
    status.error = "x";
    EXPECT_EQ(twitch_status_to_json(status)["error"], "x");
}

TEST(TwitchTokensRecordTest, ParseReadsAnyOrderIgnoresOthersAndNeverQuotesAToken) {
    // Unlike the config record, this one skips keys it does not know and takes its members in a
    // different order from the one the writer uses.
    auto tokens = parse_tokens(R"({"expires_at":5,"x":true,"refresh_token":"r","access_token":"a"})");
    ASSERT_TRUE(tokens) << tokens.error();
    EXPECT_EQ(tokens->access_token, "a");
    EXPECT_EQ(tokens->expires_at, 5);
    // The positional form is access token, refresh token, expiry. A negative expiry is an ordinary
    // number here; it simply lies in the past.
    EXPECT_TRUE(parse_tokens(R"(["a","r",-3])"));
    // The writer escapes the quote inside the token and puts the expiry last. Other tests compare
    // the stored record as text, so this order of keys must hold.
    EXPECT_EQ(tokens_to_json(Tokens("a\"", "r", -1)), R"({"access_token":"a\"","refresh_token":"r","expires_at":-1})");
    // Refused in turn: no expiry, the access token given twice, an expiry with a fraction, and
    // text after the object.
    for (std::string_view bad : {R"({"access_token":"a","refresh_token":"r"})", R"({"access_token":"a","access_token":"b","refresh_token":"r","expires_at":1})",
                                 R"({"access_token":"a","refresh_token":"r","expires_at":1.5})",
                                 R"({"access_token":"a","refresh_token":"r","expires_at":1} [)"})
        EXPECT_FALSE(parse_tokens(bad)) << bad;
    // A damaged record with the token where the number belongs: the message names no token.
    auto damaged = parse_tokens(R"({"access_token":"a","refresh_token":"r","expires_at":"sekrit-token"})");
    ASSERT_FALSE(damaged);
    // The reader's own message quotes the string it stumbled on, which here is the token, so the
    // quoted part has to be gone before the error leaves parse_tokens.
    EXPECT_EQ(damaged.error().find("sekrit"), std::string::npos) << damaged.error();
    // The kind of value found is kept, so the error still tells what is wrong with the record.
    EXPECT_NE(damaged.error().find("invalid type: string"), std::string::npos) << damaged.error();
    // The escaped quote belongs to the quoted text, so the cut runs on to the real closing quote;
    // stopping early would leave the b behind. The space before the opening quote goes too, which
    // is why "string" is followed directly by the comma.
    EXPECT_EQ(redact_quoted_texts(R"(invalid type: string "a\"b", expected i64 at line 1 column 9)"),
              "invalid type: string, expected i64 at line 1 column 9");
}

TEST(TwitchTokensRecordTest, TokenReplyNeedsEveryFieldOnceAndZeroesTheBody) {
    HttpResponse reply;
    // Keys the record does not need, scope and token_type, are skipped. The negative lifetime is
    // handed on unchanged, as this step does not judge ranges.
    reply.body = R"({"access_token":"a","refresh_token":"r","expires_in":-10,"scope":["x"],"token_type":"bearer"})";
    auto decoded = read_token_response(reply);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->expires_in, -10);
    // Decoding clears the caller's body, so the tokens do not stay behind in the reply. A reply
    // can therefore be decoded once, and the next case has to fill the body again.
    EXPECT_TRUE(reply.body.empty());
    reply.body = R"({"access_token":"secret-a","expires_in":10})";
    auto missing = read_token_response(reply);
    ASSERT_FALSE(missing);
    // The error names the absent key, while the access token that did arrive stays out of it.
    EXPECT_NE(missing.error().find("missing field `refresh_token`"), std::string::npos) << missing.error();
    EXPECT_EQ(missing.error().find("secret-a"), std::string::npos);
}

// The first wait is the interval Twitch names, held between 1 and 30 seconds: 0 becomes 1 and 45
// becomes 30. Each slow_down adds 5 seconds up to a cap of 60, so 5 becomes 10 and 58 becomes 60
// rather than 63.
TEST(TwitchDeviceTest, PollWaitsAndRefusalsFollowTheRules) {
    TwitchTiming t;
    EXPECT_EQ(first_poll_wait(0, t), 1u);
    EXPECT_EQ(first_poll_wait(5, t), 5u);
    EXPECT_EQ(first_poll_wait(45, t), 30u);
    EXPECT_EQ(slowed_poll_wait(5, t), 10u);
    EXPECT_EQ(slowed_poll_wait(58, t), 60u);
    EXPECT_EQ(slowed_poll_wait(60, t), 60u);
    // A plain addition of 5 would wrap round to 4 here and make the polling faster; the result has
    // to be the cap.
    EXPECT_EQ(slowed_poll_wait(std::numeric_limits<std::uint64_t>::max(), t), 60u);
    // The reason is looked for under either of two keys, message or error, since refusals arrive
    // in both forms.
    EXPECT_EQ(classify_poll_refusal(R"({"status":400,"message":"authorization_pending"})"), PollAnswer::pending);
    EXPECT_EQ(classify_poll_refusal(R"({"error":"slow_down"})"), PollAnswer::slow_down);
    // A message that is not text does not hide the reason given under error.
    EXPECT_EQ(classify_poll_refusal(R"({"message":5,"error":"access_denied"})"), PollAnswer::denied);
    // A body that is no JSON, or a reason that is not known, ends the sign-in as refused instead
    // of being taken for pending, which would go on polling until the code expires.
    EXPECT_EQ(classify_poll_refusal("plain text"), PollAnswer::refused);
    EXPECT_EQ(classify_poll_refusal(R"({"message":"invalid device code"})"), PollAnswer::refused);
}

// The host may be in any letter case, and a port, a query or a fragment may follow. The scheme
// must be https, the path exactly /activate without a trailing slash or further letters, and a
// user name before the host is refused even when the host is right.
TEST(TwitchDeviceTest, OnlyTheActivationPageIsAccepted) {
    struct Case {
        std::string_view uri;
        std::string_view error;  // empty: accepted
    } cases[] = {
        {"https://www.twitch.tv/activate", ""},
        {"https://www.twitch.tv/activate?device-code=ABCDEFGH", ""},
        {"https://WWW.Twitch.TV:8443/activate#x", ""},
        {"http://www.twitch.tv/activate", "URL de autorización de Twitch no válida"},
        {"https://www.twitch.tv/activate/", "URL de autorización de Twitch no válida"},
        {"https://www.twitch.tv/activatex", "URL de autorización de Twitch no válida"},
        {"https://evil.example/activate", "URL de autorización de Twitch no válida"},
        {"https://user@www.twitch.tv/activate", "URL de autorización de Twitch no válida"},
    };
    for (const auto& c : cases) {
        Status checked = check_verification_uri(c.uri, "www.twitch.tv");
        // An accepted address is compared as empty text, so one assertion covers both outcomes.
        EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.uri;
    }
    // Text that cannot be read as a URL gets another message than a URL that leads elsewhere. Only
    // that difference is fixed here.
    Status not_url = check_verification_uri("not a url", "www.twitch.tv");
    ASSERT_FALSE(not_url);
    EXPECT_NE(not_url.error(), "URL de autorización de Twitch no válida");
}

TEST(HelixTest, AllowListIsExact) {
    for (std::string_view path : {"clips", "polls", "streams", "channels", "predictions", "chat/messages",
                                  "eventsub/subscriptions"})
        EXPECT_TRUE(is_allowed_helix_path(path)) << path;
    // The whole path has to match, letter for letter: another case, a slash at either end, the
    // /helix prefix or a further segment turns a listed path into one that is refused.
    for (std::string_view path : {"Streams", "/streams", "streams/", "/helix/streams", "", "users", "chat/messages/x"})
        EXPECT_FALSE(is_allowed_helix_path(path)) << path;
}

// The wait is the reset minus now plus one second, held between 1 and 60. A reset at now + 10
// gives 11, one 100 seconds ago gives 1 and one an hour ahead gives 60. Without a readable header
// the wait is 6, the same as for a reset 5 seconds away.
TEST(HelixTest, RateLimitWaitReadsTheResetHeader) {
    const std::int64_t now = 1'700'000'000;
    struct Case {
        // The value is read strictly: whole seconds with at most one sign. A leading space, a
        // fraction, two plus signs or a number beyond 64 bits counts as unreadable and gives 6,
        // while "+" before a number is accepted.
        std::optional<std::string> header;
        std::int64_t wait;
    } cases[] = {
        {std::to_string(now + 10), 11},
        {std::nullopt, 6},
        {"abc", 6},
        {" " + std::to_string(now + 10), 6},
        {std::to_string(now) + ".5", 6},
        {"+" + std::to_string(now + 2), 3},
        {"++1", 6},
        {std::to_string(now - 100), 1},
        {std::to_string(now + 3600), 60},
        {"9223372036854775807", 60},
        {"-9223372036854775808", 1},
        {"9223372036854775808", 6},
        {std::string("\x7F") + "1", 6},
    };
    for (const auto& c : cases) EXPECT_EQ(ratelimit_wait_secs(c.header, now), c.wait) << c.header.value_or("(none)");
    // 5 minus the smallest 64-bit number does not fit the type. The difference must stop at the
    // largest value and then meet the cap of 60; wrapped round it would be negative and give 1.
    EXPECT_EQ(ratelimit_wait_secs(std::string("5"), std::numeric_limits<std::int64_t>::min()), 60);
    // Here the assumed reset, now + 5, is what cannot be represented. Held at the largest value it
    // equals now, the difference is 0, and the extra second makes 1.
    EXPECT_EQ(ratelimit_wait_secs(std::nullopt, std::numeric_limits<std::int64_t>::max()), 1);
}

TEST(EventSubTest, SubscriptionBodiesCarryTheConditionOfTheirRow) {
    // Rows are picked by their position in the table, so reordering it breaks these checks.
    // Following needs the channel's id twice, as broadcaster and as moderator, and is the version
    // 2 subscription. Keys come out sorted.
    EXPECT_EQ(json::write(eventsub_subscription_body(kEventSubSubscriptions[2], "42", "sess")),
              R"({"condition":{"broadcaster_user_id":"42","moderator_user_id":"42"},)"
              R"("transport":{"method":"websocket","session_id":"sess"},"type":"channel.follow","version":"2"})");
    EXPECT_EQ(json::write(eventsub_subscription_body(kEventSubSubscriptions[0], "42", "s")["condition"]),
              R"({"broadcaster_user_id":"42"})");
    // The last row also names the user who reads, which is the channel's own account.
    EXPECT_EQ(json::write(eventsub_subscription_body(kEventSubSubscriptions.back(), "42", "s")["condition"]),
              R"({"broadcaster_user_id":"42","user_id":"42"})");
}

// Whether a failure is final is decided from its text alone. The texts of the first list are
// errors that the token, validation and store paths return, so rewording one of them there can
// change whether the session tries again. A single word such as "Autoriza" is not enough to match.
TEST(EventSubTest, FinalFailuresNameAuthorisationRevocationExpiryOrTheStore) {
    for (std::string_view text : {"Twitch necesita autorización", "La sesión de Twitch caducó o fue revocada; autoriza de nuevo",
                                  "Twitch revocó la sesión; vuelve a autorizar",
                                  "No se puede abrir el almacén seguro del sistema"})
        EXPECT_TRUE(is_final_twitch_failure(text)) << text;
    // A refused reconnect address is retried on the configured one, whatever its words.
    for (std::string_view text : {"El token no pertenece a este Client ID", "EventSub desconectado", "Base de datos ocupada",
                                  "Configura el Client ID público de Twitch", "EventSub sin message_id", "Autoriza",
                                  "URL de reconexión no autorizada"})
        EXPECT_FALSE(is_final_twitch_failure(text)) << text;
}

// The host must be the configured one in any letter case, or have whole labels in front of it.
// "evileventsub" fails because the added part does not end at a dot, and the two hosts with an
// empty label fail as well. The shorter parent host wss.twitch.tv is refused too.
TEST(EventSubTest, ReconnectUrlMustKeepSchemeHostAndPort) {
    // No port is written here, so the default of wss applies. An explicit :443 is therefore the
    // same port, and 8443 is not.
    const std::string configured = "wss://eventsub.wss.twitch.tv/ws";
    struct Case {
        std::string url;
        bool allowed;
    } cases[] = {
        {"wss://eventsub.wss.twitch.tv?id=abc", true},
        {"wss://EventSub.wss.twitch.tv:443/ws?id=1", true},
        {"wss://cell-a.eventsub.wss.twitch.tv/ws?challenge=abc", true},
        {"wss://a.b-2.eventsub.wss.twitch.tv/ws", true},
        {"ws://eventsub.wss.twitch.tv?id=abc", false},
        {"wss://eventsub.wss.twitch.tv.evil?id=abc", false},
        {"wss://evileventsub.wss.twitch.tv/ws", false},
        {"wss://.eventsub.wss.twitch.tv/ws", false},
        {"wss://a..eventsub.wss.twitch.tv/ws", false},
        {"wss://wss.twitch.tv/ws", false},
        {"wss://cell-a.eventsub.wss.twitch.tv:8443/ws", false},
        {"wss://eventsub.wss.twitch.tv:8443?id=abc", false},
        {"https://eventsub.wss.twitch.tv?id=abc", false},
    };
    for (const auto& c : cases) {
        Status checked = check_reconnect_url(c.url, configured);
        EXPECT_EQ(bool(checked), c.allowed) << c.url;
        // An accepted address holds no error to read, so the message is compared for refused rows
        // only.
        if (!c.allowed) {
            EXPECT_EQ(checked.error(), "URL de reconexión no autorizada") << c.url;
        }
    }
    // A loopback EventSub: the configured port is the one allowed.
    EXPECT_TRUE(check_reconnect_url("wss://127.0.0.1:4567/ws?x", "wss://127.0.0.1:4567/ws"));
    EXPECT_FALSE(check_reconnect_url("wss://127.0.0.1:4568/ws?x", "wss://127.0.0.1:4567/ws"));
    // Hosts are compared as text without being resolved, so localhost does not stand for
    // 127.0.0.1.
    EXPECT_FALSE(check_reconnect_url("wss://localhost:4567/ws?x", "wss://127.0.0.1:4567/ws"));
    // Extra labels are allowed in front of names, not of numeric addresses, where they would make
    // up something else entirely.
    EXPECT_FALSE(check_reconnect_url("wss://1.127.0.0.1:4567/ws", "wss://127.0.0.1:4567/ws"));
}

// The deadline is the keepalive time from the welcome plus 5 seconds of slack: 10 gives 15 and 0
// gives 5. A negative, fractional or null value counts as not given, and the result is then 35.
TEST(EventSubTest, WelcomeSetsTheReadDeadline) {
    TwitchTiming t;
    // Builds the smallest welcome that carries the value, at the depth where the code looks for
    // it. The parameter is a Json so that null and numbers of different types can go through the
    // same path.
    auto deadline = [&](Json keepalive) {
        Json welcome = {{"payload", {{"session", {{"keepalive_timeout_seconds", keepalive}}}}}};
        return welcome_read_deadline(welcome, t);
    };
    EXPECT_EQ(deadline(10), 15);
    EXPECT_EQ(deadline(0), 5);
    EXPECT_EQ(deadline(-1), 35);
    EXPECT_EQ(deadline(10.5), 35);
    EXPECT_EQ(deadline(nullptr), 35);
    // The value exceeds the signed range of the result, so it has to stop at the largest one.
    // Wrapped round, it would be a deadline in the past.
    EXPECT_EQ(deadline(std::numeric_limits<std::uint64_t>::max()), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(welcome_read_deadline(Json::object(), t), 35);
}

// ---- notifications to events ----

class MappingTest : public ::testing::Test {
protected:
    // There are three outcomes: an error, a success without an event for messages that are not of
    // interest, and a success with one. Tests that care about the difference call this one
    // directly.
    Result<std::optional<Event>> map(const Json& message) { return eventsub_notification_to_event(message, clock); }
    // For messages that must give an event. ASSERT cannot be used in a function that returns a
    // value, so a failure is recorded and an empty Event is returned, which lets the caller's
    // comparisons fail instead of reading an empty result.
    Event mapped(const Json& message) {
        auto result = map(message);
        EXPECT_TRUE(result) << (result ? "" : result.error());
        EXPECT_TRUE(result && *result);
        return result && *result ? **result : Event{};
    }
    // The time stands still unless a test moves it, so the time of an event can be compared
    // exactly.
    ManualClock clock{1'700'000'123'456};
};

// The text of a notification as Twitch sends it, from eventsub_notifications/ (see its README).
std::string twitch_notification_text(std::string_view type) {
    // The file is named after the subscription type, so a type added to the tables needs a file of
    // that name in this directory.
    const std::string path = std::string(VORNALITH_TWITCH_NOTIFICATIONS_DIR) + "/" + std::string(type) + ".json";
    // Binary mode hands the parser the file's bytes without any line-end translation.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that cannot be opened also reads as empty text, so this check reports it together
    // with its path.
    EXPECT_FALSE(text.str().empty()) << path;
    return text.str();
}

Json twitch_notification(std::string_view type) {
    auto parsed = json::parse_json(twitch_notification_text(type));
    // The error is read only when there is no value, as a parsed result has none.
    EXPECT_TRUE(parsed) << type << ": " << (parsed ? "" : parsed.error());
    return parsed ? *parsed : Json();
}

// Whole events are compared, so a field filled by mistake fails as well as a missing one. The
// value is the 100 bits of the cheer, the cost of 150 of the redemption and 1 elsewhere. The poll
// takes its id from the poll itself, the others from the message.
TEST_F(MappingTest, EveryMappedTypeReadsTwitchsOwnNotification) {
    struct Case {
        std::string_view type;
        std::string id, kind, user, message;
        std::int64_t value;
        std::string actor, reward;
    } cases[] = {
        {"channel.follow", "twitch:5d5c8ec8-5b1d-4c3a-9b0a-6f0a8a1d9e01", "follow", "testFromUser", "", 1, "91720314", ""},
        {"channel.subscribe", "twitch:0d1c5b3e-7f6a-4e29-a1c8-3b2e5f7d9a02", "subscription", "testFromUser", "", 1,
         "91720314", ""},
        {"channel.subscription.message", "twitch:6a7b8c9d-0e1f-4a2b-8c3d-4e5f6a7b8c03", "subscription", "testFromUser",
         "Hello from the Twitch CLI! twitchdevLeek", 1, "91720314", ""},
        {"channel.cheer", "twitch:7c8d9e0f-1a2b-4c3d-9e4f-5a6b7c8d9e04", "cheer", "testFromUser", "This is a test event.",
         100, "91720314", ""},
        {"channel.channel_points_custom_reward_redemption.add", "twitch:8d9e0f1a-2b3c-4d4e-8f5a-6b7c8d9e0f05",
         "redemption", "testFromUser", "Test Input From CLI", 150, "91720314", "c2f8a0d4-9e7b-4b61-8f3a-5d4c3b2a1e0f"},
        {"channel.poll.end", "twitch:poll:a8f3e2d1-4b5c-4d6e-9f7a-8b9c0d1e2f3a", "poll", "Comunidad", "Pineapple on pizza?",
         1, "", ""},
        {"channel.prediction.end", "twitch:0f1a2b3c-4d5e-4f6a-8b7c-8d9e0f1a2b07", "prediction", "Comunidad",
         "Will the developer finish this program?", 1, "", ""},
        {"stream.online", "twitch:1a2b3c4d-5e6f-4a7b-9c8d-9e0f1a2b3c08", "stream.online", "Comunidad", "", 1, "", ""},
        {"stream.offline", "twitch:2b3c4d5e-6f7a-4b8c-8d9e-0f1a2b3c4d09", "stream.offline", "Comunidad", "", 1, "", ""},
        {"channel.chat.message", "twitch:befa7b53-d79d-478f-86b9-120f112b044e", "chat", "viewer32", "Hi chat", 1, "4145994",
         ""},
    };
    // The views point at string literals in the table, so they stay valid for as long as the set
    // is used.
    std::set<std::string_view> covered;
    for (const auto& c : cases) {
        // Fields that are not set below keep the defaults of a new Event.
        Event expected;
        expected.id = c.id;
        expected.source = "twitch";
        expected.kind = c.kind;
        expected.user = c.user;
        expected.message = c.message;
        expected.value = c.value;
        expected.at = clock.now_ms();
        expected.actor_id = c.actor;
        expected.reward_id = c.reward;
        EXPECT_EQ(mapped(twitch_notification(c.type)), expected) << c.type;
        covered.insert(c.type);
    }
    // Every type the session subscribes to is mapped, and has its notification above.
    for (const auto& row : kEventSubSubscriptions) EXPECT_TRUE(covered.contains(row.type)) << row.type;
    // The table of mappings is checked separately from that of subscriptions, so a row added to
    // either one without a case above makes the test fail.
    for (const auto& row : kEventSubMappings) EXPECT_TRUE(covered.contains(row.subscription_type)) << row.subscription_type;
}

// The session maps the reader's tree of a frame's text; it gives what the text's generic value
// gives, for Twitch's own notifications and where keys repeat (the last one counts).
TEST_F(MappingTest, TheTreeOfTheTextMapsAsItsParsedValue) {
    // Reads one text through both parsers, maps both results and expects them to agree, whether in
    // an event, in none or in failing. It returns the event from the tree for further checks, or
    // an empty one after a mismatch.
    auto both = [&](const std::string& text) {
        auto tree = json::read_node(text);
        auto value = json::parse_json(text);
        EXPECT_TRUE(tree && value) << text;
        if (!tree || !value) return Event{};
        auto from_tree = eventsub_notification_to_event(*tree, clock);
        auto from_value = map(*value);
        // Only the fact of failing is compared. The texts of the two errors may differ.
        EXPECT_EQ(bool(from_tree), bool(from_value)) << text;
        if (!from_tree || !from_value) return Event{};
        EXPECT_EQ(*from_tree, *from_value) << text;
        return *from_tree ? **from_tree : Event{};
    };
    for (const auto& row : kEventSubMappings) {
        const Event event = both(twitch_notification_text(row.subscription_type));
        EXPECT_EQ(event.kind, row.kind) << row.subscription_type;
    }
    // The second payload replaces the first as a whole, which makes this a cheer and not a follow.
    // Inside its event the later user_name, bits and message count in the same way.
    const Event repeated = both(
        R"({"payload":{"subscription":{"type":"channel.follow"}},)"
        R"("metadata":{"message_id":"first","message_id":"second"},)"
        R"("payload":{"subscription":{"type":"channel.cheer"},)"
        R"("event":{"user_name":"a","bits":5,"message":"x","user_name":"b","bits":-3,"message":7}}})");
    EXPECT_EQ(repeated.id, "twitch:second");
    EXPECT_EQ(repeated.kind, "cheer");
    EXPECT_EQ(repeated.user, "b");
    EXPECT_EQ(repeated.value, -3);
    // The last message is the number 7, which is no text. It gives an empty message and does not
    // bring back the earlier "x".
    EXPECT_EQ(repeated.message, "");
    // Values that are no object on the way read as absent.
    EXPECT_EQ(both(R"({"metadata":{"message_id":"m"},"payload":{"subscription":{"type":"channel.follow"},"event":[1]}})")
                  .user,
              "Comunidad");
}

TEST_F(MappingTest, APollThatEndsAndIsLaterArchivedIsOnePoll) {
    Json ended = twitch_notification("channel.poll.end");
    Json archived = ended;
    archived["metadata"]["message_id"] = "3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e10";
    archived["payload"]["event"]["status"] = "archived";
    // The two notifications have different message ids, so an id built from those would count the
    // poll twice. Built from the poll's own id, both give the same event id, by which the second
    // can be recognised.
    EXPECT_EQ(mapped(archived).id, mapped(ended).id);
    // A poll event without the poll's id falls back on the message id.
    archived["payload"]["event"].erase("id");
    EXPECT_EQ(mapped(archived).id, "twitch:3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e10");
}

TEST_F(MappingTest, ChatThatASharedChatSessionBringsFromAnotherChannelIsNoEvent) {
    // Adds the fields of a shared chat to the ordinary notification. The source is a Json and not
    // a string so that null can be tried as well.
    auto with_source = [](Json source) {
        Json message = twitch_notification("channel.chat.message");
        Json& event = message["payload"]["event"];
        event["source_broadcaster_user_id"] = source;
        event["source_broadcaster_user_login"] = "streamer33";
        event["source_broadcaster_user_name"] = "streamer33";
        event["source_message_id"] = "e03f6d5d-8ec8-4c63-b473-9e5fe61e289b";
        event["source_badges"] = Json::array({{{"set_id", "subscriber"}, {"id", "3"}, {"info", "3"}}});
        return message;
    };
    auto other = map(with_source("112233"));
    ASSERT_TRUE(other) << other.error();
    // The message is valid, so this is a success without an event and not an error.
    EXPECT_FALSE(*other);
    // The channel's own chat during a shared session names the channel itself, or nothing.
    EXPECT_EQ(mapped(with_source("1971641")).message, "Hi chat");
    // An empty or null source counts as no source, so the message stays the channel's own.
    EXPECT_EQ(mapped(with_source("")).message, "Hi chat");
    EXPECT_EQ(mapped(with_source(nullptr)).message, "Hi chat");
    // Only chat is held back: a cheer names no source.
    Json cheer = twitch_notification("channel.cheer");
    cheer["payload"]["event"]["source_broadcaster_user_id"] = "112233";
    EXPECT_EQ(mapped(cheer).kind, "cheer");
}

TEST_F(MappingTest, UnknownTypesGiveNoneAndMappedOnesNeedAMessageId) {
    // A mapped type whose metadata is missing altogether; it is used below, after the types that
    // are not mapped.
    Json no_id = notification("channel.follow", "x", Json::object());
    no_id.erase("metadata");
    // Types match exactly, so a capital or a trailing space makes one unknown. Removing the
    // metadata shows the order: the type is looked up first, and an unknown one is passed over
    // before its message id is missed.
    for (std::string_view type : {"channel.raid", "Channel.follow", "channel.follow "}) {
        Json message = notification(type, "x", Json::object());
        message.erase("metadata");
        auto result = map(message);
        ASSERT_TRUE(result) << type;
        EXPECT_FALSE(*result) << type;
    }
    // Something that is no object has no type either, so it is passed over like an unknown one.
    EXPECT_FALSE(*map(Json::array()));
    EXPECT_EQ(map(no_id).error(), "EventSub sin message_id");
    Json numeric = notification("channel.follow", "x", Json::object());
    // A number is not converted to text; it counts as a missing id.
    numeric["metadata"]["message_id"] = 5;
    EXPECT_EQ(map(numeric).error(), "EventSub sin message_id");
    // An empty id is still an id. Only an absent one, or one that is no text, is refused.
    EXPECT_EQ(mapped(notification("channel.follow", "", Json::object())).id, "twitch:");
    EXPECT_TRUE(map(notification("channel.follow", std::string(193, 'a'), Json::object())));
    // The prefix "twitch:" takes 7 characters, so an id of 193 makes exactly 200 and passes, and
    // 194 makes 201 and is refused.
    EXPECT_EQ(map(notification("channel.follow", std::string(194, 'a'), Json::object())).error(), "Evento inválido");
}

TEST_F(MappingTest, FieldsFallBackAndAreCutByCharacters) {
    auto of = [&](std::string_view type, Json event) { return mapped(notification(type, "m", std::move(event))); };
    // A null counts as absent: the user falls back on the general name and the actor id stays
    // empty.
    Event cheer = of("channel.cheer", {{"user_name", nullptr}, {"user_id", nullptr}, {"bits", 7}});
    EXPECT_EQ(cheer.user, "Comunidad");
    EXPECT_EQ(cheer.actor_id, "");
    EXPECT_EQ(cheer.value, 7);
    // Only whole numbers that fit the signed 64-bit value are taken. 100.0, the text "100" and the
    // largest unsigned number all fall back on 1, while a negative number is kept.
    EXPECT_EQ(of("channel.cheer", {{"bits", 100.0}}).value, 1);
    EXPECT_EQ(of("channel.cheer", {{"bits", "100"}}).value, 1);
    EXPECT_EQ(of("channel.cheer", {{"bits", -5}}).value, -5);
    EXPECT_EQ(of("channel.cheer", {{"bits", std::numeric_limits<std::uint64_t>::max()}}).value, 1);
    // An empty name is present, so the fallback does not replace it.
    EXPECT_EQ(of("channel.follow", {{"user_name", ""}}).user, "");
    // For chat the text sits inside a message object, so a plain string in that place gives
    // nothing.
    EXPECT_EQ(of("channel.chat.message", {{"message", "just text"}}).message, "");
    // The title stands in for an input that is no text, but not for an empty one, as the next line
    // shows.
    EXPECT_EQ(of("channel.follow", {{"user_input", 5}, {"title", "t"}}).message, "t");
    EXPECT_EQ(of("channel.follow", {{"user_input", ""}, {"title", "t"}}).message, "");
    EXPECT_EQ(of("channel.follow", {{"message", "not read"}}).message, "");
    // A cheer reads its message and nothing else, so the title does not step in when the message
    // is unusable.
    EXPECT_EQ(of("channel.cheer", {{"message", Json::object()}, {"title", "t"}}).message, "");
    EXPECT_EQ(of("channel.subscription.message", {{"message", "no object"}}).message, "");
    // A redemption takes its value from the cost of the reward, even when bits are given too.
    Event redemption = of("channel.channel_points_custom_reward_redemption.add",
                          {{"bits", 10}, {"reward", {{"id", "r1"}, {"cost", 500}}}});
    EXPECT_EQ(redemption.value, 500);
    EXPECT_EQ(redemption.reward_id, "r1");
    // Without a usable cost the value is 0, where other types fall back on 1.
    EXPECT_EQ(of("channel.channel_points_custom_reward_redemption.add", {{"reward", {{"cost", 2.5}}}}).value, 0);
    EXPECT_EQ(of("channel.channel_points_custom_reward_redemption.add", Json::object()).value, 0);
    // The reward's id is copied whatever the type, not for redemptions alone.
    EXPECT_EQ(of("channel.cheer", {{"reward", {{"id", "kept"}}}}).reward_id, "kept");

    std::string long_name;
    for (int i = 0; i < 200; ++i) long_name += "é";
    Event cut = of("channel.follow", {{"user_name", long_name}, {"title", std::string(2500, 'x')}});
    // Each é takes two bytes in UTF-8, so the cut after 160 characters leaves 320 bytes. A cut by
    // bytes would give half the name and could split a character.
    EXPECT_EQ(count_chars(cut.user), 160u);
    EXPECT_EQ(cut.user.size(), 320u);
    EXPECT_EQ(cut.message.size(), 2000u);

    Json bare = notification("channel.channel_points_custom_reward_redemption.add", "m", Json::object());
    // Without any event object the message still maps, and all the fields fall back as they do for
    // an empty one.
    bare["payload"].erase("event");
    Event empty = mapped(bare);
    EXPECT_EQ(empty.user, "Comunidad");
    EXPECT_EQ(empty.value, 0);
    EXPECT_FALSE(empty.simulated);
    EXPECT_FALSE(empty.historical);
    EXPECT_EQ(empty.at, clock.now_ms());
}

}  // namespace
}  // namespace vornalith::testing
