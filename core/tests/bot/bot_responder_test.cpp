/*
 * Feeds chat events to the bot responder and checks which ones it answers, what it sends and what
 * it records. Most tests call the responder directly with a scripted chat link and wait for its
 * status, while a manual clock is moved to meet the cooldowns and the limit on replies. Commands
 * are read from the store, so they must be saved before an event is handled and may change while
 * the responder lives. The last two tests replace one end each: first the events arrive through
 * the intake, then the replies leave through the real link to a fake Helix.
 */
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "bot/bot_responder.hpp"
#include "twitch/fake_twitch.hpp"

namespace vornalith::testing {

namespace {

// Twitch's side of the bot as the test plays it: every message handed over is kept, and each
// send answers with the next scripted result (success once they run out).
struct FakeChat {
    // Held by the link's callbacks and by take(), because the responder runs on the shared runtime
    // and not on the test's thread.
    std::mutex mutex;
    std::vector<std::string> sent;
    // Used from the front, one for each send. A scripted error affects that send alone; the next
    // finds the queue empty and succeeds.
    std::deque<Result<Json>> results;
    std::string own_user_id = "1337";

    // Both callbacks point back at this object, so it has to outlive every responder given the
    // link.
    BotChatLink link() {
        return BotChatLink{
            .own_user_id = [this] {
                std::lock_guard lock(mutex);
                return own_user_id;
            },
            .send = [this](std::string message) { return send(std::move(message)); },
        };
    }
    Task<Result<Json>> send(std::string message) {
        // Held to the end of the coroutine, which is fine because it never suspends in between.
        // The message is kept before the result is chosen, so failed sends are counted in `sent`
        // too.
        std::lock_guard lock(mutex);
        sent.push_back(std::move(message));
        if (results.empty()) co_return Json{{"data", Json::array({{{"is_sent", true}}})}};
        Result<Json> next = std::move(results.front());
        results.pop_front();
        co_return next;
    }
    // Empties the list as it reads it, so each check sees the messages since the previous one.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        return std::exchange(sent, {});
    }
};

class BotTest : public TwitchTest {
protected:
    void configure(bool enabled, std::vector<BotCommand> commands) {
        ASSERT_TRUE(store->save_bot_config(BotConfig{enabled, std::move(commands)}));
    }
    // The status the responder recorded for one event, or "-" when it left the event alone.
    std::string handle(BotResponder& bot, const Event& e) {
        // The call blocks until the coroutine has finished, which is what keeps the references to
        // the bot and the event valid inside it.
        auto handled = boost::asio::co_spawn(shared_runtime().executor(), bot.handle(e), boost::asio::use_future).get();
        return handled ? *handled : "-";
    }
    // The default sender differs from the account id "1337" in FakeChat, so the message is not
    // taken for the bot's own.
    std::string say(BotResponder& bot, std::string message, std::string actor = "42") {
        return handle(bot, chat(std::move(message), std::move(actor)));
    }

    FakeChat twitch_chat;
};

// The placeholder appears twice to show that every occurrence is filled in, not just the first.
const BotCommand kHola{"!hola", "¡Hola {user}! {user}, bienvenida", 10};
const BotCommand kRedes{"!Redes", "Sígueme en todas partes", 30};

}  // namespace

TEST_F(BotTest, TheFirstWordOfTheMessageMatchesATriggerInAnyCase) {
    configure(true, {kHola, kRedes});
    BotResponder bot(ctx, twitch_chat.link());
    struct Case { const char* message; const char* status; };
    // Leading blanks are skipped, and the word must equal the whole trigger: "!holas" fails and so
    // does a trigger later in the text. A no-break space ends the word like an ordinary one.
    const Case cases[] = {
        {"!HOLA", "success"},
        {"  \t!hola a todos", "success"},
        {"!redes", "success"},
        {"!REDES", "success"},
        {"hola", "-"},
        {"di !hola", "-"},
        {"!holas", "-"},
        {"!hola\u00A0amigos", "success"},
        {"", "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(say(bot, c.message), c.status) << c.message;
        clock->advance(std::chrono::seconds(31));  // past every cooldown
    }
    EXPECT_EQ(twitch_chat.take(), (std::vector<std::string>{"¡Hola Ana! Ana, bienvenida", "¡Hola Ana! Ana, bienvenida",
                                                            "Sígueme en todas partes", "Sígueme en todas partes",
                                                            "¡Hola Ana! Ana, bienvenida"}));
    // A user name holding the placeholder is not filled again.
    EXPECT_EQ(handle(bot, chat("!hola", "43", "{user}")), "success");
    // The name is inserted once into both places and the result is not scanned again, or the
    // braces would be replaced a second time.
    EXPECT_EQ(twitch_chat.take(), std::vector<std::string>{"¡Hola {user}! {user}, bienvenida"});
}

TEST_F(BotTest, EachCommandKeepsItsOwnCooldown) {
    configure(true, {kHola, kRedes});
    BotResponder bot(ctx, twitch_chat.link());
    EXPECT_EQ(say(bot, "!hola"), "success");
    // One millisecond short of ten seconds; the step of 1 ms further down completes them, and the
    // command answers again.
    clock->advance(std::chrono::milliseconds(9'999));
    EXPECT_EQ(say(bot, "!HOLA", "43"), "-");  // the cooldown is the command's, whoever asks
    EXPECT_EQ(say(bot, "!redes"), "success");
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(say(bot, "!hola"), "success");
    EXPECT_EQ(say(bot, "!redes"), "-");
    // A stored change of the trigger's letter case keeps the same cooldown.
    configure(true, {BotCommand{"!HOLA", "otra", 10}});
    EXPECT_EQ(say(bot, "!hola"), "-");
    // Two replies to "!hola" and one to "!redes"; the messages that met a cooldown sent nothing.
    EXPECT_EQ(twitch_chat.take().size(), 3u);
}

TEST_F(BotTest, TwentyRepliesInAnySixtySeconds) {
    std::vector<BotCommand> commands;
    // Twenty different commands, so that the limit shared by all of them is reached before any
    // single cooldown gets in the way.
    for (int i = 1; i <= 20; ++i) commands.push_back({"!c" + std::to_string(i), "r" + std::to_string(i), 5});
    configure(true, commands);
    BotResponder bot(ctx, twitch_chat.link());
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(say(bot, "!c" + std::to_string(i)), "success") << i;
        clock->advance(std::chrono::milliseconds(100));
    }
    // The replies went out from 0 to 1.9 s and the clock stood at 2 s; now it is 7 s, and "!c1" is
    // past its 5 s.
    clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(say(bot, "!c1"), "-");  // out of its cooldown, but the window is full
    // 60 s after the first reply it leaves the window; the refused command had not spent its cooldown.
    clock->advance(std::chrono::milliseconds(60'000 - 5'000 - 2'000));
    EXPECT_EQ(say(bot, "!c1"), "success");
    // At exactly 60 s the first reply has left and the new "!c1" has taken its place, so the
    // window is full again until the reply of 0.1 s leaves too.
    EXPECT_EQ(say(bot, "!c2"), "-");
    clock->advance(std::chrono::milliseconds(100));
    EXPECT_EQ(say(bot, "!c2"), "success");
    EXPECT_EQ(twitch_chat.take().size(), 22u);
}

TEST_F(BotTest, WhatTheBotLeavesAlone) {
    configure(false, {kHola});
    BotResponder bot(ctx, twitch_chat.link());
    EXPECT_EQ(say(bot, "!hola"), "-");  // disabled
    configure(true, {kHola});
    EXPECT_EQ(say(bot, "!hola", "1337"), "-");  // its own account
    // Each copy differs from an answered message in one field, so each refusal has a single cause.
    Event simulated = chat("!hola");
    simulated.simulated = true;
    Event historical = chat("!hola");
    historical.historical = true;
    Event youtube = chat("!hola");
    youtube.source = "youtube";
    Event follow = chat("!hola");
    follow.kind = "follow";
    for (const Event& e : {simulated, historical, youtube, follow}) EXPECT_EQ(handle(bot, e), "-") << json::write(event_to_value(e));
    EXPECT_TRUE(twitch_chat.take().empty());
    EXPECT_TRUE(executions().empty());
    // With nobody signed in, no message counts as its own.
    twitch_chat.own_user_id.clear();
    // Both ids are empty and therefore equal; a plain comparison would take this sender for the
    // bot itself.
    EXPECT_EQ(say(bot, "!hola", ""), "success");
}

TEST_F(BotTest, EveryReplyIsRecordedAndAnnounced) {
    configure(true, {kHola, kRedes});
    BotResponder bot(ctx, twitch_chat.link());
    twitch_chat.results.emplace_back(Error{"Activa el permiso de enviar mensajes en Configuración"});
    const Event refused = chat("!hola");
    EXPECT_EQ(handle(bot, refused), "error");
    const Event answered = chat("!redes");
    EXPECT_EQ(handle(bot, answered), "success");
    // The first field is "bot" in place of a rule id. On success the detail is the trigger as
    // configured, "!Redes", not as it was typed.
    EXPECT_EQ(executions(), (std::vector<std::string>{
                                "bot|" + refused.id + "|error|Activa el permiso de enviar mensajes en Configuración",
                                "bot|" + answered.id + "|success|!Redes"}));
    EXPECT_EQ(drain_of_type(bus::kBotExecution).size(), 2u);
}

TEST_F(BotTest, TheTaskAnswersWhatTheIntakePublishes) {
    configure(true, {kHola});
    // Started before the event is ingested, so the task is there when the intake publishes it.
    spawn_bot_responder(shared_runtime().executor(), ctx, twitch_chat.link());
    ingest(chat("!hola"));
    // The status depends on the result of the send, so once this message arrives the reply has
    // already been handed over and can be read.
    EXPECT_EQ(json::write(next_of_type(bus::kBotExecution)), R"({"status":"success","type":"bot.execution"})");
    EXPECT_EQ(twitch_chat.take(), std::vector<std::string>{"¡Hola Ana! Ana, bienvenida"});
}

TEST_F(BotTest, RepliesLeaveThroughHelixAsTheStreamer) {
    start();
    save_config();
    save_tokens();
    service->change_status([](TwitchStatus& s) {
        s.user_id = std::string(kUserId);
        // The account's scopes already allow writing; the refusal below comes from the separate
        // chat.send permission, which has not been granted yet.
        s.scopes = {"user:read:chat", "user:write:chat"};
    });
    service->set_status("connected", std::nullopt);
    configure(true, {kHola});
    BotResponder bot(ctx, twitch_chat_link(service));

    // Without the permission the send is refused before any request, and recorded so.
    EXPECT_EQ(say(bot, "!hola"), "error");
    EXPECT_TRUE(fake.requests("POST", "/helix/chat/messages").empty());
    grant("chat.send");
    // Passes the ten seconds of the command, so the second try does not depend on whether the
    // refused one started its cooldown.
    clock->advance(std::chrono::seconds(10));
    EXPECT_EQ(say(bot, "!hola"), "success");
    auto sent = fake.requests("POST", "/helix/chat/messages");
    ASSERT_EQ(sent.size(), 1u);
    // Broadcaster and sender are the same id: the reply is posted in the streamer's own channel
    // under the streamer's account.
    EXPECT_EQ(sent[0].body, R"({"broadcaster_id":"1337","message":"¡Hola Ana! Ana, bienvenida","sender_id":"1337"})");
    // The streamer's own messages, as EventSub delivers them, are not answered.
    clock->advance(std::chrono::seconds(10));
    // The cooldown was passed just before, so only the sender's id can explain the silence.
    // Without this check a reply that begins with a trigger could set the bot off again.
    EXPECT_EQ(say(bot, "!hola", std::string(kUserId)), "-");
    EXPECT_EQ(executions().front().substr(executions().front().rfind('|') + 1),
              "Activa el permiso de enviar mensajes en Configuración");
}

}  // namespace vornalith::testing
