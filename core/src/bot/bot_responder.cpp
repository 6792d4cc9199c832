#include "bot/bot_responder.hpp"

#include "automation/alerts.hpp"
#include "json/unicode_case.hpp"
#include "store/store.hpp"
#include "twitch/helix.hpp"
#include "twitch/twitch_service.hpp"

namespace vornalith {

namespace {

Task<Result<Json>> send_as_streamer(std::shared_ptr<TwitchService> twitch, std::string message) {
    co_return co_await send_twitch_chat(*twitch, std::move(message));
}

// The command whose trigger, lower-cased, equals the first word of the trimmed message
// lower-cased.
const BotCommand* matching_command(const BotConfig& config, std::string_view message) {
    std::size_t at = 0;
    const std::string word = to_lower_unicode(next_word(message, at));
    if (word.empty()) return nullptr;
    for (const auto& command : config.commands)
        if (to_lower_unicode(command.trigger) == word) return &command;
    return nullptr;
}

}  // namespace

BotChatLink twitch_chat_link(std::shared_ptr<TwitchService> twitch) {
    return BotChatLink{
        .own_user_id = [twitch] { return twitch_status(*twitch).user_id; },
        .send = [twitch](std::string message) { return send_as_streamer(twitch, std::move(message)); },
    };
}

BotResponder::BotResponder(CoreContext ctx, BotChatLink link) : ctx_(std::move(ctx)), link_(std::move(link)) {}

bool BotResponder::window_has_room(SteadyInstant now) {
    std::lock_guard lock(window_mutex_);
    std::erase_if(sent_, [&](SteadyInstant at) { return at < now && now - at >= kBotReplyWindow; });
    return sent_.size() < kBotReplyLimit;
}

Task<std::optional<std::string>> BotResponder::handle(const Event& event) {
    if (!link_.send || event.source != "twitch" || event.kind != "chat" || event.simulated || event.historical)
        co_return std::nullopt;
    const std::string own = link_.own_user_id ? link_.own_user_id() : std::string();
    if (!own.empty() && event.actor_id == own) co_return std::nullopt;

    // An unreadable setting leaves the bot silent, as a disabled one.
    auto config = ctx_.store->load_bot_config();
    if (!config || !*config || !(*config)->enabled) co_return std::nullopt;
    const BotCommand* command = matching_command(**config, event.message);
    if (!command) co_return std::nullopt;

    // The window is looked at before the command's cooldown is spent, so a reply the window
    // refuses leaves the command ready.
    const SteadyInstant now = ctx_.clock->steady_now();
    if (!window_has_room(now)) co_return std::nullopt;
    if (!cooldown_ready(ctx_, std::string(kBotCooldownPrefix) + to_lower_unicode(command->trigger),
                        command->cooldown_secs))
        co_return std::nullopt;
    {
        std::lock_guard lock(window_mutex_);
        sent_.push_back(now);
    }

    const std::string trigger = command->trigger;
    std::string reply = replace_all(command->response, "{user}", event.user);
    Result<Json> sent = co_await link_.send(std::move(reply));
    const std::string status = sent ? "success" : "error";
    // A log row that cannot be written does not hold the reply back.
    (void)ctx_.store->record_execution(kBotExecutionRule, event.id, status, sent ? trigger : sent.error());
    ctx_.events.publish(bus::bot_execution(status));
    co_return status;
}

void spawn_bot_responder(Executor ex, CoreContext ctx, BotChatLink link) {
    // Subscribe now, before start-up returns, so no event published afterwards is missed.
    auto reader = std::make_shared<BusReceiver>(ctx.events.subscribe());
    auto responder = std::make_shared<BotResponder>(std::move(ctx), std::move(link));
    spawn(ex, "bot responder", [reader, responder]() -> Task<void> {
        for (;;) {
            BusRead read = co_await reader->recv();
            if (read.is_closed()) co_return;
            if (!read.is_message() || bus::type_of(read.message()) != bus::kEvent) continue;
            const auto& message = read.message();
            if (!message.is_object() || !message.contains("event")) continue;
            auto event = event_from_value(message["event"]);
            if (!event) continue;  // a message that does not decode is skipped
            // One failing reply never ends the bot: the next event is answered as usual.
            try {
                (void)co_await responder->handle(*event);
            } catch (const std::exception&) {
            }
        }
    });
}

void spawn_bot_responder(Executor ex, CoreContext ctx, std::shared_ptr<TwitchService> twitch) {
    spawn_bot_responder(std::move(ex), std::move(ctx), twitch_chat_link(std::move(twitch)));
}

}  // namespace vornalith
