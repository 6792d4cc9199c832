/*
 * Converts the voice and bot records to and from JSON by handing them to the generic codec, which
 * is driven by the Record specialisations in the header. A new field therefore has to be listed
 * there as well as in its struct.
 */
#include "store/voice_config.hpp"

namespace vornalith {

VoiceConfig voice_config_default() { return VoiceConfig{}; }

Result<VoiceConfig> voice_config_from_value(const Json& value) { return json::decode_value<VoiceConfig>(value); }
Result<VoiceConfig> voice_config_from_json(std::string_view text) { return json::decode_text<VoiceConfig>(text); }
Result<BotConfig> bot_config_from_value(const Json& value) { return json::decode_value<BotConfig>(value); }
Result<BotConfig> bot_config_from_json(std::string_view text) { return json::decode_text<BotConfig>(text); }
Result<std::vector<BotCommand>> bot_command_from_value(const Json& value) {
    return json::decode_value<std::vector<BotCommand>>(value);
}

// This is the form Store::save_voice_config writes and voice_config_from_json reads back.
std::string voice_config_to_json(const VoiceConfig& config) { return json::encode_text(config); }
std::string bot_config_to_json(const BotConfig& config) { return json::encode_text(config); }
Json voice_config_to_value(const VoiceConfig& config) { return json::encode_value(config); }
Json bot_config_to_value(const BotConfig& config) { return json::encode_value(config); }

}  // namespace vornalith
