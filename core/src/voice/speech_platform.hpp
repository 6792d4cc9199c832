#pragma once
// The machine's speech engine as the voice reader sees it: the installed voices in the engine's
// own order, and one text spoken by one of them into a WAV file in memory. Every call blocks its
// thread, so callers make them on the blocking pool. The engine value "windows" of the settings
// names whatever implements this on the machine (espeak-ng here).
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace vornalith {

struct PlatformVoice {
    std::string id;    // stable and unique, what the settings' voice_id names
    std::string name;  // shown to the streamer
    std::string lang;  // a language tag such as es-ES

    bool operator==(const PlatformVoice&) const = default;
};

// When a synthesis must have ended: the engine stops one that runs past it.
using SpeechDeadline = std::chrono::steady_clock::time_point;

struct SpokenClip {
    std::string wav;   // the whole file
    std::string name;  // the voice that spoke, as the engine reports it after selecting it
    std::string lang;
};

class SpeechPlatform {
public:
    virtual ~SpeechPlatform() = default;
    // Readies the engine (once; later calls report the first outcome). The error is the engine's.
    virtual Status start() = 0;
    // The installed voices in enumeration order. `fresh` asks the engine to look again rather than
    // answer from what it found before (the catalogue does; a synthesis may use the last look).
    virtual Result<std::vector<PlatformVoice>> voices(bool fresh) = 0;
    // Speaks plain text (no markup of any kind is interpreted) with `voice`, at the engine's default
    // rate, pitch and volume. A failed synthesis carries its sentence or the engine's text; one
    // still running at `deadline` is stopped and fails with the local time-limit sentence.
    virtual Result<SpokenClip> speak(const PlatformVoice& voice, std::string_view text, SpeechDeadline deadline) = 0;
};

}  // namespace vornalith
