// Live chat polls and the sign-out against a loopback Google.
#include "youtube/fake_google.hpp"

namespace vornalith::testing {
namespace {

std::string item(std::string_view id, std::string_view type, std::string_view name, std::string_view text) {
    Json item = {{"kind", "youtube#liveChatMessage"},
                 {"snippet", {{"type", type}, {"displayMessage", text}, {"liveChatId", "Cg0KC2xpdmU"}}},
                 {"authorDetails", {{"displayName", name}, {"channelId", "UC-" + std::string(name)}}}};
    if (!id.empty()) item["id"] = id;
    return json::write(item);
}

std::string page(std::vector<std::string> items, std::optional<std::string> next, Json interval = 1000) {
    std::string out = R"({"kind":"youtube#liveChatMessageListResponse","pollingIntervalMillis":)" +
                      json::write(interval) + R"(,"items":[)";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    out += "]";
    if (next) out += R"(,"nextPageToken":")" + *next + "\"";
    return out + "}";
}

class Chat : public YouTubeTest {
protected:
    Chat() { store_token(3'600'000); }

    Result<Json> poll(std::string chat_id) {
        return run([&]() -> Task<Result<Json>> { co_return co_await youtube_poll_chat(*service, chat_id); });
    }
    void answer(std::string body) { server.route("GET", "/youtube/v3/liveChat/messages", FakeReply::json(200, std::move(body))); }
    std::vector<std::map<std::string, std::string>> poll_queries() {
        std::vector<std::map<std::string, std::string>> out;
        for (auto& r : requests_to("/youtube/v3/liveChat/messages")) out.push_back(pairs_of(r.query()));
        return out;
    }
};

TEST_F(Chat, ChatIdsOfOneTo256BytesArePolled) {
    answer(page({}, "p1"));
    EXPECT_EQ(poll("").error(), "Chat ID no válido");
    EXPECT_EQ(poll(std::string(257, 'c')).error(), "Chat ID no válido");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(poll(std::string(256, 'c')));
    EXPECT_TRUE(poll("a&maxResults=1#"));
    auto queries = poll_queries();
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0]["liveChatId"], std::string(256, 'c'));
    EXPECT_EQ(queries[1]["liveChatId"], "a&maxResults=1#");
    EXPECT_EQ(queries[1]["maxResults"], "200");
    EXPECT_EQ(requests_to("/youtube/v3/liveChat/messages")[0].query().rfind("part=id%2Csnippet%2CauthorDetails&", 0), 0u);
}

TEST_F(Chat, TheFirstPageIsHistoricalAndTheNextFollowsThePageTokenAfterFiveSeconds) {
    answer(page({item("m1", "textMessageEvent", "Ana", "hola")}, "page-2", 1000));
    auto first = poll("chat-1");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ((*first)["nextPageToken"], "page-2");  // the reply is the Data API's own
    std::vector<Json> events;
    int resets = 0;
    for (auto& message : take_all()) {
        if (message["type"] == "chat.reset") ++resets;
        if (message["type"] == "event") events.push_back(message["event"]);
    }
    EXPECT_EQ(resets, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["id"], "youtube:m1");
    EXPECT_EQ(events[0]["historical"], true);

    // YouTube asked for 1 s, but the floor is 5 s.
    clock->advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(poll("chat-1").error(), "Espera el intervalo mínimo indicado por YouTube antes de actualizar");
    // Another chat has its own wait.
    answer(page({}, std::nullopt));
    EXPECT_TRUE(poll("chat-2"));
    clock->advance(std::chrono::milliseconds(1));
    answer(page({item("m2", "textMessageEvent", "Bea", "qué tal")}, "page-3", 9000));
    ASSERT_TRUE(poll("chat-1"));
    events = published_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["historical"], false);
    auto queries = poll_queries();
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_FALSE(queries[0].contains("pageToken"));
    EXPECT_EQ(queries[2]["pageToken"], "page-2");

    // A longer interval from YouTube holds.
    clock->advance(std::chrono::milliseconds(8999));
    EXPECT_EQ(poll("chat-1").error(), "Espera el intervalo mínimo indicado por YouTube antes de actualizar");
}

TEST_F(Chat, PollIntervalsBelowTheFloorOrNotNumbersGiveFiveSeconds) {
    EXPECT_EQ(chat_poll_interval_ms(Json::parse(R"({"pollingIntervalMillis":-3})")), 5000);
    EXPECT_EQ(chat_poll_interval_ms(Json::parse(R"({"pollingIntervalMillis":"9000"})")), 5000);
    EXPECT_EQ(chat_poll_interval_ms(Json::parse(R"({})")), 5000);
    EXPECT_EQ(chat_poll_interval_ms(Json::parse(R"({"pollingIntervalMillis":5001})")), 5001);
    EXPECT_EQ(chat_poll_interval_ms(Json::parse(R"({"pollingIntervalMillis":1e300})")),
              std::numeric_limits<std::int64_t>::max());
}

TEST_F(Chat, ItemsMapToEventsByTypeAndMissingAuthorsGetDefaults) {
    Json bare = {{"id", "m5"}, {"snippet", {{"type", "superChatEvent"}}}};
    answer(page({item("m1", "textMessageEvent", "Ana", "hola"), item("m2", "superChatEvent", "Bea", "¡gracias!"),
                 item("m3", "tombstone", "Cid", "borrado"), item("m4", "newSponsorEvent", std::string(200, 'n'), ""),
                 json::write(bare), item("m6", "memberMilestoneChatEvent", "Eva", "1 año"),
                 item("m7", "superStickerEvent", "Fer", "")},
                "p"));
    ASSERT_TRUE(poll("chat-1"));
    auto events = published_events();
    std::vector<std::string> shown;
    for (auto& e : events) shown.push_back(e["id"].get<std::string>() + " " + e["kind"].get<std::string>());
    EXPECT_EQ(shown, (std::vector<std::string>{"youtube:m1 chat", "youtube:m2 custom", "youtube:m4 custom",
                                               "youtube:m5 custom", "youtube:m6 custom", "youtube:m7 custom"}));
    EXPECT_EQ(events[0]["user"], "Ana");
    EXPECT_EQ(events[0]["message"], "hola");
    EXPECT_EQ(events[0]["source"], "youtube");
    EXPECT_EQ(events[0]["actor_id"], "UC-Ana");
    EXPECT_EQ(events[0]["value"], 1);
    EXPECT_EQ(events[0]["at"], clock->now_ms());
    EXPECT_EQ(events[2]["user"].get<std::string>().size(), 160u);
    EXPECT_EQ(events[3]["user"], "Usuario");
    EXPECT_EQ(events[3]["message"], "");
    EXPECT_EQ(events[3]["actor_id"], "");
}

TEST_F(Chat, AFailingItemEndsThePollAndKeepsThePageForTheNextOne) {
    answer(page({item("m1", "textMessageEvent", "Ana", "hola"), item("", "textMessageEvent", "Bea", "sin id"),
                 item("m3", "textMessageEvent", "Cid", "después")},
                "p2"));
    EXPECT_EQ(poll("chat-1").error(), "Mensaje sin ID");
    auto events = published_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["id"], "youtube:m1");

    // The wait still holds; after it the same page is asked for again, and what it holds now
    // arrives (the item stored before is not repeated) as the first page's.
    EXPECT_EQ(poll("chat-1").error(), "Espera el intervalo mínimo indicado por YouTube antes de actualizar");
    clock->advance(std::chrono::milliseconds(5000));
    answer(page({item("m1", "textMessageEvent", "Ana", "hola"), item("m3", "textMessageEvent", "Cid", "después")}, "p2"));
    ASSERT_TRUE(poll("chat-1"));
    events = published_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["id"], "youtube:m3");
    EXPECT_EQ(events[0]["historical"], true);

    // An item the intake refuses (an id beyond what an event may carry) holds the page as well.
    clock->advance(std::chrono::milliseconds(5000));
    answer(page({item("m4", "textMessageEvent", "Dan", "uno"), item(std::string(200, 'x'), "textMessageEvent", "Eva", "dos")},
                "p3"));
    EXPECT_EQ(poll("chat-1").error(), "Evento inválido");
    clock->advance(std::chrono::milliseconds(5000));
    answer(page({}, "p3"));
    ASSERT_TRUE(poll("chat-1"));
    clock->advance(std::chrono::milliseconds(5000));
    ASSERT_TRUE(poll("chat-1"));
    auto queries = poll_queries();
    ASSERT_EQ(queries.size(), 5u);
    EXPECT_FALSE(queries[1].contains("pageToken"));
    EXPECT_EQ(queries[2]["pageToken"], "p2");
    EXPECT_EQ(queries[3]["pageToken"], "p2");
    EXPECT_EQ(queries[4]["pageToken"], "p3");
}

TEST_F(Chat, AFailedRequestLeavesThePollAsItWas) {
    server.route("GET", "/youtube/v3/liveChat/messages", FakeReply::json(500, "{}"));
    EXPECT_FALSE(poll("chat-1"));
    answer(page({item("m1", "textMessageEvent", "Ana", "hola")}, "p"));
    ASSERT_TRUE(poll("chat-1"));  // at once, and still the first page
    EXPECT_EQ(published_events().at(0)["historical"], true);
}

// ---- sign-out ----

class SignOut : public YouTubeTest {
protected:
    Status sign_out() { return run([&]() -> Task<Status> { co_return co_await youtube_sign_out(*service); }); }
};

TEST_F(SignOut, WithNothingStoredItIsConfirmedAndDisconnected) {
    EXPECT_TRUE(sign_out());
    EXPECT_EQ(service->status().state, "disconnected");
    EXPECT_EQ(drain_of_type("youtube.status").size(), 1u);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SignOut, TheRefreshTokenIsRevokedAndBothSecretsForgotten) {
    store_token(3'600'000, "1//to-revoke");
    ASSERT_TRUE(secrets->set_secret(secret_keys::kYouTubeClientSecret, "GOCSPX-k"));
    server.route("POST", "/revoke", FakeReply::json(200, "{}"));
    EXPECT_TRUE(sign_out());
    auto revoke = requests_to("/revoke");
    ASSERT_EQ(revoke.size(), 1u);
    EXPECT_EQ(revoke[0].body, "token=1%2F%2Fto-revoke");
    EXPECT_EQ(revoke[0].headers.get("Content-Type").value_or(""), "application/x-www-form-urlencoded");
    EXPECT_EQ(secret(secret_keys::kYouTubeTokens), "<none>");
    EXPECT_EQ(secret(secret_keys::kYouTubeClientSecret), "<none>");
    EXPECT_TRUE(*store->get_setting_text(kYouTubeClientIdKey));  // the client id stays
}

TEST_F(SignOut, AnUnconfirmedRevocationStillForgetsTheCredentials) {
    const std::string unconfirmed = "Credenciales locales eliminadas; revoca el acceso pendiente en tu cuenta Google";
    for (int status : {400, 503}) {
        store_token(3'600'000);
        server.route("POST", "/revoke", FakeReply::json(status, R"({"error":"invalid_token"})"));
        EXPECT_EQ(sign_out().error(), unconfirmed) << status;
        EXPECT_EQ(secret(secret_keys::kYouTubeTokens), "<none>");
        EXPECT_EQ(service->status().state, "disconnected");
    }
    // Damaged credentials cannot be revoked, but they do not stay behind either.
    ASSERT_TRUE(secrets->set_secret(secret_keys::kYouTubeTokens, "{not json"));
    EXPECT_EQ(sign_out().error(), unconfirmed);
    EXPECT_EQ(secret(secret_keys::kYouTubeTokens), "<none>");

    secrets->fail_reads(true);
    EXPECT_EQ(sign_out().error(), "No se puede abrir el almacén seguro del sistema");
}

}  // namespace
}  // namespace vornalith::testing
