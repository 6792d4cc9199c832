#pragma once
// The chat bot: one bus reader that takes the "event" messages and answers the commands of the
// stored "bot.config" in Twitch chat. It answers only live Twitch chat (not simulated, not
// historical, not its own account's messages) while the bot is enabled; each command keeps its
// own cooldown, and the bot sends at most 20 replies in any 60 s. Every reply it tries is written
// to the execution log (rule id "bot") and announced as {"type":"bot.execution","status":…}.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "context/core_context.hpp"
#include "json/value.hpp"
#include "models/event.hpp"
#include "runtime/event_bus.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

class TwitchService;

inline constexpr std::size_t kBotReplyLimit = 20;
inline constexpr std::chrono::seconds kBotReplyWindow{60};
inline constexpr std::string_view kBotCooldownPrefix = "bot:";
inline constexpr std::string_view kBotExecutionRule = "bot";

// What the bot needs of the Twitch connector: the signed-in account's user id (empty while there
// is none) and the chat sending with its checks.
struct BotChatLink {
    std::function<std::string()> own_user_id;
    std::function<Task<Result<Json>>(std::string message)> send;
};

// The connector's own: its status's user id and `send_twitch_chat`.
BotChatLink twitch_chat_link(std::shared_ptr<TwitchService> twitch);

class BotResponder {
public:
    // The context gives the store, the bus, the clocks and the cooldown map ("bot:{trigger}" keys).
    BotResponder(CoreContext ctx, BotChatLink link);

    // Answers one event when it is a command the bot handles now, and gives the status it recorded
    // and published ("success" or "error"); none for anything it leaves alone. One event at a time.
    Task<std::optional<std::string>> handle(const Event& event);

private:
    // Drops the window's instants 60 s old or more; true while fewer than 20 remain.
    bool window_has_room(SteadyInstant now);

    CoreContext ctx_;
    BotChatLink link_;
    std::mutex window_mutex_;
    std::deque<SteadyInstant> sent_;  // the instants of the replies of the last 60 s
};

// Subscribes one bus reader now (nothing published after the call is missed) and starts the task
// that hands every decoded event to a BotResponder. It never fails; it holds a sender of the bus
// through its context, so it lives as long as the process.
void spawn_bot_responder(Executor ex, CoreContext ctx, BotChatLink link);
void spawn_bot_responder(Executor ex, CoreContext ctx, std::shared_ptr<TwitchService> twitch);

}  // namespace vornalith
