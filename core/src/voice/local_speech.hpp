#pragma once
// The engine-independent part of the local voice: choosing the voice, the audio checks and the
// result object of a synthesis, and the voice catalogue. Both jobs block and run on the blocking
// pool.
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "json/value.hpp"
#include "voice/speech_platform.hpp"

namespace vornalith {

// The local engine is espeak-ng: the texts name it, and the system's own package manager for voices.
namespace voice_text {
inline constexpr std::string_view kEngineStart = "No se pudo iniciar el motor de voz espeak-ng";
inline constexpr std::string_view kNoVoices =
    "espeak-ng no tiene voces instaladas. Instala el paquete espeak-ng-data con el gestor de paquetes del sistema y "
    "reinicia vornalith.";
inline constexpr std::string_view kNoVoiceFits =
    "La voz o el idioma elegido no están instalados. Selecciona una voz de espeak-ng disponible o el motor Bot Voice online.";
inline constexpr std::string_view kSynthesisFailed = "espeak-ng no pudo generar el audio de la lectura";
inline constexpr std::string_view kAudioLimits = "El audio de voz supera los límites";
inline constexpr std::string_view kBadWavFormat = "espeak-ng devolvió un formato de voz no compatible";
inline constexpr std::string_view kLocalTimeout = "espeak-ng tardó demasiado en generar la voz. Comprueba Idioma y voz.";
}  // namespace voice_text

// Sizes a synthesised WAV file may have, both ends included.
inline constexpr std::size_t kLocalClipMinBytes = 45;
inline constexpr std::size_t kLocalClipMaxBytes = 8u * 1024 * 1024;

// A non-empty voice_id picks the first voice with exactly that id (no other rule is tried);
// otherwise the first voice whose language equals `lang`, then the first whose primary subtag
// equals lang's, both ignoring ASCII case. Null when none fits: the engine's default voice is
// never used in its place.
const PlatformVoice* select_voice(const std::vector<PlatformVoice>& voices, std::string_view lang,
                                  std::string_view voice_id);

// Speaks `text` and answers {"audio": base64 WAV, "lang", "mime": "audio/wav", "voice"}, with
// the language and name of the voice that spoke; a synthesis that runs past `deadline` fails with
// kLocalTimeout.
Result<Json> synthesize_local_speech(SpeechPlatform& platform, std::string_view text, std::string_view lang,
                                     std::string_view voice_id, SpeechDeadline deadline = SpeechDeadline::max());

// {"native": true, "voices": [{"id", "lang", "name"}, ...]} in the engine's order, unfiltered.
Result<Json> list_installed_voices(SpeechPlatform& platform);

}  // namespace vornalith
