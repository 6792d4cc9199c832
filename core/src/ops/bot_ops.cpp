// The chat bot: "bot.save".
#include "app/core_runtime.hpp"
#include "ops/inputs.hpp"
#include "ops/op_table.hpp"
#include "store/store.hpp"
#include "voice/voice_config_checks.hpp"

namespace vornalith {

namespace {

// Both fields required; the commands pass the shared command rules before anything is stored.
Result<Json> save_bot_operation(Store& store, const EventBus& events, const Json& input) {
    VORNALITH_TRY(BotConfig config, bot_config_from_value(input));
    VORNALITH_TRY_STATUS(validate_bot_commands(config.commands));
    VORNALITH_TRY_STATUS(store.save_bot_config(config));
    return common_ending(events);
}

}  // namespace

std::span<const OpEntry> bot_operations() {
    static constexpr OpEntry entries[] = {
        {"bot.save", sync_op<[](CoreRuntime& core, const Json& input) {
             return save_bot_operation(core.store(), core.events(), input);
         }>},
    };
    return entries;
}

}  // namespace vornalith
