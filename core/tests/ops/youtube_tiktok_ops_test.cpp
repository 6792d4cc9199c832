// The YouTube and TikTok operations as the page calls them: their inputs, their endings and what
// they publish. (The connectors themselves are tested against a loopback Google and fake
// connector scripts in core/tests/youtube and core/tests/tiktok.)
#include "ops/command_harness.hpp"

namespace vornalith::testing {
namespace {

class YouTubeTikTokOps : public CommandTest {};

TEST_F(YouTubeTikTokOps, InputsAreReadBeforeAnything) {
    EXPECT_EQ(outcome(call("youtube.authorize", R"({"client_secret":"x"})")), "Falta el campo client_id");
    // The null secret passes, as the complaint is about the client id, which contains a space.
    EXPECT_EQ(outcome(call("youtube.authorize", R"({"client_id":"a b","client_secret":null})")),
              "Client ID de Google no válido");
    EXPECT_EQ(outcome(call("youtube.messages", "{}")), "Falta el campo chat_id");
    EXPECT_EQ(outcome(call("youtube.messages", R"({"chat_id":")" + std::string(257, 'c') + R"("})")),
              "Chat ID no válido");
    // Nobody has signed in during this test, so the call ends with the request to authorize
    // instead of a list.
    EXPECT_EQ(outcome(call("youtube.broadcasts")), "YouTube necesita autorización; inicia sesión con Google");
    EXPECT_EQ(outcome(call("tiktok.connect", "{}")), "Falta el campo username");
    EXPECT_EQ(outcome(call("tiktok.connect", R"({"username":"no valid"})")),
              "Usuario de TikTok no válido: usa de 2 a 24 letras, números, \"_\" o \".\"");
    // A single check at the end covers the refused calls above, since a message from any of them
    // would still be waiting.
    EXPECT_TRUE(published_texts().empty());
}

TEST_F(YouTubeTikTokOps, AuthorizeAnswersGooglesPageAndTheListenersLifetime) {
    auto reply = call("youtube.authorize", R"({"client_id":"1-x.apps.googleusercontent.com","client_secret":null})");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["expires_in"], 180);
    EXPECT_TRUE((*reply)["authorization_url"].get<std::string>().starts_with("https://accounts.google.com/o/oauth2/v2/auth?"));
    // The service is asked directly and already reports "authorizing" when the reply arrives,
    // before anyone has opened the returned address. The test stops there and does not complete
    // the sign-in.
    EXPECT_EQ(youtube_status(*core_->platform<YouTubeService>()).state, "authorizing");
}

TEST_F(YouTubeTikTokOps, DisconnectsEndWithTheCommonEnding) {
    // Nothing was connected beforehand, so disconnecting is not an error in that state: it still
    // succeeds and publishes both messages, the status first and the general change after it.
    EXPECT_EQ(outcome(call("youtube.disconnect")), R"(ok: {"ok":true})");
    EXPECT_EQ(published_texts(), (std::vector<std::string>{R"({"status":{"error":null,"state":"disconnected"},"type":"youtube.status"})",
                                                           R"({"type":"data.changed"})"}));
    EXPECT_EQ(outcome(call("tiktok.disconnect")), R"(ok: {"ok":true})");
    auto texts = published_texts();
    // The count must be asserted before the two elements are indexed, because a shorter list would
    // be read past its end.
    ASSERT_EQ(texts.size(), 2u);
    // Only the type of the TikTok status is checked, so its other members can change without
    // breaking this test, unlike the YouTube message above, which is compared in full.
    EXPECT_TRUE(texts[0].find(R"("type":"tiktok.status")") != std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], R"({"type":"data.changed"})");
}

}  // namespace
}  // namespace vornalith::testing
