// Twitch: "twitch.authorize", "twitch.resume", "twitch.disconnect", "twitch.send", "twitch.query".
// The connector (core/src/twitch) owns the logic; these bodies read the inputs and end the call.
#include "ops/op_table.hpp"

#include "app/core_runtime.hpp"
#include "ops/inputs.hpp"
#include "twitch/eventsub_session.hpp"
#include "twitch/helix.hpp"
#include "twitch/twitch_authorize.hpp"
#include "twitch/twitch_tokens.hpp"

namespace vornalith {

namespace {

// The page sends the Client ID its field shows; when it differs from the stored one it is stored
// first, so the field and the recovery never disagree. The features of an earlier sign-in stay;
// without one the session starts from none (the stream's start and end only).
Status keep_shown_client_id(TwitchService& twitch, const Json& input) {
    if (input_field(input, "client_id").is_null()) return {};
    VORNALITH_TRY(std::string_view shown, input_text(input, "client_id"));
    if (shown.empty()) return {};
    VORNALITH_TRY(auto stored, twitch.store()->get_setting_text(kTwitchConfigKey));
    TwitchConfig config;
    if (stored) {
        VORNALITH_TRY(config, twitch_config_from_json(*stored));
        if (config.client_id == shown) return {};
    }
    config.client_id = std::string(shown);
    VORNALITH_TRY_STATUS(twitch_scopes_for(config));
    return twitch.store()->set_setting_text(kTwitchConfigKey, twitch_config_to_json(config));
}

Result<Json> twitch_resume_operation(const std::shared_ptr<TwitchService>& twitch, const Json& input,
                                     const EventBus& bus) {
    VORNALITH_TRY_STATUS(keep_shown_client_id(*twitch, input));
    VORNALITH_TRY_STATUS(twitch_resume(twitch));
    return common_ending(bus);
}

Task<Result<Json>> twitch_disconnect_operation(std::shared_ptr<TwitchService> twitch, const EventBus& bus) {
    Status done = co_await twitch_disconnect(*twitch);
    if (!done) co_return done.failure();
    Result<Json> ending = common_ending(bus);
    co_return ending;
}

Task<Result<Json>> twitch_send_operation(std::shared_ptr<TwitchService> twitch, Json input) {
    auto message = input_text(input, "message");
    if (!message) co_return message.failure();
    std::string text(*message);
    Result<Json> reply = co_await send_twitch_chat(*twitch, std::move(text));
    co_return reply;
}

Task<Result<Json>> twitch_query_operation(std::shared_ptr<TwitchService> twitch, Json input) {
    auto resource = input_text(input, "resource");
    if (!resource) co_return resource.failure();
    std::string name(*resource);
    Result<Json> reply = co_await twitch_query(*twitch, std::move(name));
    co_return reply;
}

}  // namespace

std::span<const OpEntry> twitch_operations() {
    static constexpr OpEntry entries[] = {
        {"twitch.authorize",
         [](CoreRuntime& core, Json input) {
             return twitch_authorize(core.platform<TwitchService>(), std::move(input));
         }},
        {"twitch.resume",
         sync_op<[](CoreRuntime& core, const Json& input) {
             return twitch_resume_operation(core.platform<TwitchService>(), input, core.events());
         }>},
        {"twitch.disconnect",
         [](CoreRuntime& core, Json) {
             return twitch_disconnect_operation(core.platform<TwitchService>(), core.events());
         }},
        {"twitch.send",
         [](CoreRuntime& core, Json input) {
             return twitch_send_operation(core.platform<TwitchService>(), std::move(input));
         }},
        {"twitch.query",
         [](CoreRuntime& core, Json input) {
             return twitch_query_operation(core.platform<TwitchService>(), std::move(input));
         }},
    };
    return entries;
}

}  // namespace vornalith
