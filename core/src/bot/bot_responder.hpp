#pragma once
// The chat-bot task: one bus reader that takes the "event" messages and hands chat events to the
// bot's command handling. It ends when the bus closes.
#include <functional>
#include <memory>

#include "models/event.hpp"
#include "runtime/event_bus.hpp"
#include "runtime/runtime.hpp"

namespace vornalith {

class Store;
class TwitchService;

// What the task does with each decoded event; the bot's command handling plugs in here.
using BotEventHandler = std::function<void(const Event&)>;

void spawn_bot_responder(Executor ex, std::shared_ptr<Store> store, std::shared_ptr<TwitchService> twitch,
                         const EventBus& events, BotEventHandler handler = {});

}  // namespace vornalith
