/*
 * Turns text into a JSON object holding base64 WAV audio, and lists the voices, through the
 * SpeechPlatform the caller passes in. A synthesis starts the engine, picks a voice, speaks and
 * checks the clip, and the first failure ends it. No state is kept here between calls.
 */
#include "voice/local_speech.hpp"

#include "json/base64.hpp"
#include "json/checks.hpp"
#include "voice/wav.hpp"

namespace vornalith {

namespace {

// A tag without '-' comes back whole, since find then gives npos: "en-US" gives "en", "eo" stays
// "eo".
std::string_view primary_subtag(std::string_view tag) { return tag.substr(0, tag.find('-')); }

}  // namespace

const PlatformVoice* select_voice(const std::vector<PlatformVoice>& voices, std::string_view lang,
                                  std::string_view voice_id) {
    if (!voice_id.empty()) {
        for (const auto& voice : voices)
            if (voice.id == voice_id) return &voice;
        return nullptr;
    }
    // The exact pass covers the whole list first, so "en-US" picks en-US even when en-GB is listed
    // before it.
    for (const auto& voice : voices)
        if (equals_ignoring_ascii_case(voice.lang, lang)) return &voice;
    for (const auto& voice : voices)
        if (equals_ignoring_ascii_case(primary_subtag(voice.lang), primary_subtag(lang))) return &voice;
    return nullptr;
}

Result<Json> synthesize_local_speech(SpeechPlatform& platform, std::string_view text, std::string_view lang,
                                     std::string_view voice_id, SpeechDeadline deadline) {
    // The engine's own start error is replaced by a fixed text here; list_installed_voices passes
    // it on.
    if (!platform.start()) return fail(std::string(voice_text::kEngineStart));
    VORNALITH_TRY(const auto voices, platform.voices(false));
    if (voices.empty()) return fail(std::string(voice_text::kNoVoices));
    // Points into `voices`, which must stay alive and unchanged until speak returns.
    const PlatformVoice* voice = select_voice(voices, lang, voice_id);
    if (!voice) return fail(std::string(voice_text::kNoVoiceFits));
    VORNALITH_TRY(SpokenClip clip, platform.speak(*voice, text, deadline));
    if (clip.wav.size() < kLocalClipMinBytes || clip.wav.size() > kLocalClipMaxBytes)
        return fail(std::string(voice_text::kAudioLimits));
    if (!has_wav_signature(clip.wav)) return fail(std::string(voice_text::kBadWavFormat));
    Json result = Json::object();
    result["audio"] = base64_encode(clip.wav);
    result["lang"] = std::move(clip.lang);
    result["mime"] = "audio/wav";
    result["voice"] = std::move(clip.name);
    return result;
}

Result<Json> list_installed_voices(SpeechPlatform& platform) {
    VORNALITH_TRY_STATUS(platform.start());
    VORNALITH_TRY(const auto voices, platform.voices(true));
    Json list = Json::array();
    // An empty list is a valid answer here, while a synthesis fails on it.
    for (const auto& voice : voices) list.push_back(Json{{"id", voice.id}, {"lang", voice.lang}, {"name", voice.name}});
    return Json{{"native", true}, {"voices", std::move(list)}};
}

}  // namespace vornalith
