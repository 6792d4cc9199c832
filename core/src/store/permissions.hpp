#pragma once
// The capabilities the streamer grants; a capability without a row is not granted.
#include <array>
#include <string_view>

namespace vornalith {

inline constexpr std::array<std::string_view, 7> kCapabilities = {
    "obs.write", "obs.record", "automation.obs", "automation.audio", "chat.send", "velmora.read", "velmora.effects"};

bool is_capability(std::string_view name);  // exact, case-sensitive

}  // namespace vornalith
