#include "bot/bot_responder.hpp"

namespace vornalith {

void spawn_bot_responder(Executor ex, std::shared_ptr<Store> store, std::shared_ptr<TwitchService> twitch,
                         const EventBus& events, BotEventHandler handler) {
    // Subscribe now, before start-up returns, so no event published afterwards is missed.
    auto reader = std::make_shared<BusReceiver>(events.subscribe());
    spawn(ex, "bot responder",
          [reader, store = std::move(store), twitch = std::move(twitch), handler = std::move(handler)]() -> Task<void> {
              for (;;) {
                  BusRead read = co_await reader->recv();
                  if (read.is_closed()) co_return;
                  if (!read.is_message() || bus::type_of(read.message()) != bus::kEvent) continue;
                  const auto& message = read.message();
                  if (!message.contains("event")) continue;
                  auto event = event_from_value(message["event"]);
                  if (!event || !handler) continue;  // a message that does not decode is skipped
                  handler(*event);
              }
          });
}

}  // namespace vornalith
