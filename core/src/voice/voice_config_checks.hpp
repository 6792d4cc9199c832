#pragma once
// The checks "voice.save" makes on the reader's settings before they are stored, and the rules of
// a command list that the reader's spoken commands and the chat bot's commands share.
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "store/voice_config.hpp"

namespace vornalith {

namespace voice_text {
inline constexpr std::string_view kBadVoiceConfig = "Configuración de voz inválida";
inline constexpr std::string_view kBadVoiceFilters = "Filtros o eventos de voz inválidos";
inline constexpr std::string_view kTooManyCommands = "Máximo 20 comandos de bot";
inline constexpr std::string_view kBadTrigger = "Los comandos deben comenzar con ! y usar letras, números o _";
inline constexpr std::string_view kDuplicateCommand = "Comando duplicado";
inline constexpr std::string_view kBadResponse = "Respuesta o cooldown no válido";
}  // namespace voice_text

// At most 20 commands; each trigger 2..32 bytes, "!" then only ASCII letters, digits and "_", not
// equal to an earlier one once both are lower-cased; each response not blank and at most 400
// characters, each cooldown 5..3600 s. The first failure decides.
Status validate_bot_commands(const std::vector<BotCommand>& commands);

// The settings' ranges and sizes, then the spoken commands (validate_bot_commands).
Status validate_voice_config(const VoiceConfig& config);

}  // namespace vornalith
