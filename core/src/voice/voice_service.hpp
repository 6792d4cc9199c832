#pragma once
// The voice reader's engines behind the operations "voice.render" and "voice.catalog": the local
// engine (one synthesis at a time in the process, on the blocking pool, at most 15 s) and the
// online voice. Nothing is kept from one call to the next but the local engine's permit and
// the online voice's client.
#include <chrono>
#include <memory>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"
#include "runtime/runtime.hpp"
#include "runtime/semaphore.hpp"
#include "voice/local_speech.hpp"
#include "voice/online_voice.hpp"
#include "voice/speech_platform.hpp"

namespace vornalith {

namespace voice_text {
inline constexpr std::string_view kLocalBusy = "espeak-ng sigue preparando una voz. Reintenta en unos segundos.";
// A blocking job that ended without an answer (a fault inside it).
inline constexpr std::string_view kJobLost = "El motor de voz se detuvo sin terminar la tarea";
}  // namespace voice_text

struct VoiceServiceOptions {
    OnlineVoice::Options online;
    std::chrono::milliseconds local_limit{std::chrono::seconds(15)};  // the wait for a local synthesis
};

// The options of the running application: the public endpoint, and in a build without
// VORNALITH_RELEASE the origin in VORNALITH_TTS_ORIGIN and the CA file in VORNALITH_TLS_CA_FILE.
VoiceServiceOptions voice_options_with_development_settings(VoiceServiceOptions base = {});

class VoiceService {
public:
    // `blocking` is the runtime's pool for blocking jobs; it must outlive every job started here.
    VoiceService(asio::thread_pool& blocking, std::shared_ptr<SpeechPlatform> platform,
                 VoiceServiceOptions options = {});

    // "voice.render": the whole input as the voice request; a VoiceRenderResult or one text.
    Task<Result<Json>> render(Json input);
    // "voice.catalog": the installed voices, listed on the blocking pool (no permit, no limit).
    Task<Result<Json>> catalog();

    // The local engine alone, for a request already checked.
    Task<Result<Json>> render_local(std::string text, std::string lang, std::string voice_id);

private:
    // True on one of the blocking pool's threads.
    bool on_blocking_pool() const;

    asio::thread_pool& blocking_;
    std::shared_ptr<SpeechPlatform> platform_;
    VoiceServiceOptions options_;
    Semaphore local_permit_{1};
    OnlineVoice online_;
};

}  // namespace vornalith
