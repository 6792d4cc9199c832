// Voice: "voice.save", "voice.render", "voice.catalog".
#include "app/core_runtime.hpp"
#include "ops/inputs.hpp"
#include "ops/op_table.hpp"
#include "store/store.hpp"
#include "voice/voice_config_checks.hpp"
#include "voice/voice_service.hpp"

namespace vornalith {

namespace {

// Missing members take their defaults; the settings and their spoken commands pass their checks
// before anything is stored.
Result<Json> save_voice_operation(Store& store, const EventBus& events, const Json& input) {
    VORNALITH_TRY(VoiceConfig config, voice_config_from_value(input));
    VORNALITH_TRY_STATUS(validate_voice_config(config));
    VORNALITH_TRY_STATUS(store.save_voice_config(config));
    return common_ending(events);
}

// The whole input is the voice request; the reply is the clip or the engine's text. No bus message.
Task<Result<Json>> render_voice_operation(VoiceService& voice, Json input) { co_return co_await voice.render(std::move(input)); }

Task<Result<Json>> voice_catalog_operation(VoiceService& voice) { co_return co_await voice.catalog(); }

}  // namespace

std::span<const OpEntry> voice_operations() {
    static constexpr OpEntry entries[] = {
        {"voice.save", sync_op<[](CoreRuntime& core, const Json& input) {
             return save_voice_operation(core.store(), core.events(), input);
         }>},
        {"voice.render", [](CoreRuntime& core, Json input) { return render_voice_operation(*core.voice, std::move(input)); }},
        {"voice.catalog", [](CoreRuntime& core, Json) { return voice_catalog_operation(*core.voice); }},
    };
    return entries;
}

}  // namespace vornalith
