/*
 * Decodes a render request and checks it field by field, returning the first failure; later code
 * can then rely on the limits.
 */
#include "voice/voice_request.hpp"

#include "json/checks.hpp"

namespace vornalith {

// Judges form only, not whether a voice exists: "es-ES" passes, "es_ES" fails on the underscore.
bool is_voice_lang(std::string_view lang) {
    if (lang.size() < 2 || lang.size() > 35) return false;
    for (char c : lang) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

Result<VoiceRequest> voice_request_from_value(const Json& input) {
    VORNALITH_TRY(VoiceRequest request, json::decode_value<VoiceRequest>(input));
    if (is_blank(request.text) || count_chars(request.text) > 700) return fail(std::string(voice_text::kTextLength));
    if (!is_voice_lang(request.lang)) return fail(std::string(voice_text::kBadLang));
    if (request.engine != kEngineLocal && request.engine != kEngineOnline) return fail(std::string(voice_text::kBadEngine));
    // An empty voice id passes, as does a request that leaves it out.
    if (count_chars(request.voice_id) > 512) return fail(std::string(voice_text::kBadEngine));
    return request;
}

}  // namespace vornalith
