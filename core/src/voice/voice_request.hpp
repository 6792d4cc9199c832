#pragma once
// The input of "voice.render": one text to speak, its language, the engine and the voice.
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/decode.hpp"
#include "json/value.hpp"

namespace vornalith {

inline constexpr std::string_view kEngineLocal = "windows";  // the installed voices of this machine
inline constexpr std::string_view kEngineOnline = "bot_voice";

namespace voice_text {
inline constexpr std::string_view kTextLength = "La lectura debe tener entre 1 y 700 caracteres";
inline constexpr std::string_view kBadLang = "Idioma de voz inválido";
inline constexpr std::string_view kBadEngine = "Motor o voz inválidos";
}  // namespace voice_text

struct VoiceRequest {
    std::string text;
    std::string lang;
    std::string engine{kEngineLocal};
    std::string voice_id;
};

// Decodes the operation's whole input (an object of the four keys, or an array of two to four
// strings) with the decoder's own messages, then checks it: text not blank and at most 700
// characters, lang 2..35 bytes of ASCII letters, digits and "-", a known engine, a voice id of at
// most 512 characters.
Result<VoiceRequest> voice_request_from_value(const Json& input);

// 2 to 35 bytes, each an ASCII letter, an ASCII digit or "-" (the reader settings use it too).
bool is_voice_lang(std::string_view lang);

}  // namespace vornalith

template <>
struct vornalith::json::Record<vornalith::VoiceRequest> {
    static constexpr std::string_view name = "Request";
    static auto fields() {
        using R = vornalith::VoiceRequest;
        return std::make_tuple(required("text", &R::text), required("lang", &R::lang),
                               defaulted("engine", &R::engine, std::string(vornalith::kEngineLocal)),
                               defaulted("voice_id", &R::voice_id, std::string()));
    }
};
