#pragma once
// The start-up migration of the voice settings away from the retired "chatterbox" engine.
#include <string_view>

#include "common/result.hpp"

namespace vornalith {

class Store;

inline constexpr std::string_view kRetiredVoiceKey = "voice.chatterbox.before-retirement";

// When "voice.config" names the engine "chatterbox": keeps the old body under
// "voice.chatterbox.before-retirement" and writes a VoiceConfig made of the defaults plus those
// declared members of the old value that decode on their own, with engine "windows" and
// enabled false, both in one transaction. A missing setting or another engine changes nothing.
Status migrate_voice_config(Store& store);

}  // namespace vornalith
