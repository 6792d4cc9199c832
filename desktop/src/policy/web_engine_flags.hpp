#pragma once
// The web engine's command-line flags this program starts its engine with.
#include <string>
#include <string_view>

namespace vornalith {

// The flags for QTWEBENGINE_CHROMIUM_FLAGS: the program's own memory settings first, then the
// flags the environment already gives (the engine takes the last of a repeated flag, so a given
// one wins over ours), then --no-zygote when the sandbox is off: without it the zygote processes
// only pre-load renderers faster, which one page never needs (about 9 MB).
std::string web_engine_flags(std::string_view given, bool sandbox_disabled);

}  // namespace vornalith
